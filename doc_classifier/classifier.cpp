// The classification chain. A failed step ends the call with the empty text, so a
// result file left by an earlier document is never read as this document's answer; the
// chain says why on standard error, once, through the reporter.
#include "doc_classifier/classifier.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "doc_classifier/hand_off_file.h"
#include "doc_classifier/messages.h"
#include "doc_classifier/predictor.h"
#include "doc_classifier/report.h"
#include "doc_classifier/result_reader.h"

namespace doc_classifier {

namespace {

// An exclusive advisory lock on the test file, held for one whole classification: every
// process classifying against the same resource directory writes and reads the same two
// hand-off files, so their calls take turns on them instead of reading each other's
// results. Taken on the test file itself, so the directory holds no file of its own.
class HandOffLock {
public:
    explicit HandOffLock(const std::string& testFilePath) {
        fd_ = ::open(testFilePath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            error_ = errno;
            return;
        }
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno == EINTR) continue;
            // A file system without locks: go on unlocked, as before.
            break;
        }
    }
    ~HandOffLock() {
        if (fd_ >= 0) ::close(fd_);  // closing the descriptor releases the lock
    }
    HandOffLock(const HandOffLock&) = delete;
    HandOffLock& operator=(const HandOffLock&) = delete;
    // 0, or the errno of the failed open (the directory cannot be written).
    int error() const { return error_; }

private:
    int fd_ = -1;
    int error_ = 0;
};

}  // namespace

std::string classifyDocument(const ClassifierSource& source, const std::vector<std::string>& words,
                             DocumentVectorizer& vectorizer, Predictor& predictor) {
    if (!vectorizer.vectorize(source, words)) return messages::kTooShort;
    const HandOffLock lock(source.testFilePath);
    if (lock.error() != 0) {
        // The prediction step's own line for a test file it cannot open, then why.
        report(common::Status::failure(common::formatMessage(messages::kCantOpenInput, source.testFilePath.c_str()) +
                                       "\n" +
                                       common::formatMessage(messages::kHandOffUnwritable, source.testFilePath.c_str(),
                                                             std::strerror(lock.error()))));
        return std::string();
    }
    // Both hand-off files stay open from their writing to their reading in the next step,
    // which reads them back through the same descriptors instead of opening them again.
    HandOffFile testFile, resultFile;
    if (writeTestFile(vectorizer.vector(), source.testFilePath, testFile) < 0) {
        // The prediction step would read this file next and fail to open it: its message.
        report(common::Status::failure(common::formatMessage(messages::kCantOpenInput, source.testFilePath.c_str())));
        return std::string();
    }
    if (common::Status predicted = predictor.run(1, source.testFilePath.c_str(), source.modelPath.c_str(),
                                                 source.resultFilePath.c_str(), testFile, resultFile);
        !predicted) {
        report(predicted);
        return std::string();
    }
    ResultReader reader;
    if (common::Status read = reader.readResultFile(source.resultFilePath, kCloseRatio, resultFile); !read)
        report(read);
    if (reader.pairs().empty()) return std::string();
    std::string text;
    if (common::Status decided = reader.decideLabel(source.labelTable, text); !decided) report(decided);
    return text;
}

}  // namespace doc_classifier
