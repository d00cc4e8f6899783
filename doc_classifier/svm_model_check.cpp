// The LIBSVM model check; see svm_model_check.h. The header is read as LIBSVM reads it
// (blank-separated words, line ends count as blanks); the support-vector lines are read
// line by line, and each must split into exactly the fields LIBSVM's reader takes from it.
#include "doc_classifier/svm_model_check.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "common/lenient_number.h"

namespace doc_classifier {
namespace {

// Largest class count whose pair count nr_class * (nr_class - 1) LIBSVM computes in an int.
constexpr int64_t kMaxClasses = 46341;

// Includes the line feed, so header values may be spread over several lines. The vector lines are
// split by their own rule in checkVectorLine.
bool isHeaderBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a whole token as a decimal int with an optional sign. `out` may already be overwritten
// when this returns false.
bool parseInt(std::string_view token, int64_t& out) {
    size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
    // Ten digits at most keep `value` far inside int64_t, so the range test at the end is exact:
    // "2147483648" gets through here and is refused there. Zero padding counts as digits, so an
    // eleven-digit "00000000001" is refused too.
    if (i == token.size() || token.size() - i > 10) return false;
    int64_t value = 0;
    for (; i < token.size(); ++i) {
        if (!isDigit(token[i])) return false;
        value = value * 10 + (token[i] - '0');
    }
    out = negative ? -value : value;
    return out >= std::numeric_limits<int32_t>::min() && out <= std::numeric_limits<int32_t>::max();
}

// A whole token that is a finite decimal number.
bool isFiniteNumber(std::string_view token) {
    // Header words cannot start with a blank, but vector tokens are cut at spaces and tabs alone,
    // so a vertical tab or form feed can still lead one. The prefix must cover the whole token,
    // which refuses trailing text as in "1.5x".
    if (token.empty() || isHeaderBlank(token[0]) || common::lenientDoublePrefix(token) != token.size()) return false;
    // Without an exponent, fewer than 300 digits cannot reach the largest double.
    if (token.size() < 300 && token.find_first_of("eE") == std::string_view::npos) return true;
    // An exponent lets a short token leave the range of a double, as 1e999 does, so here the
    // converted value decides.
    return std::isfinite(common::parseLenientDouble(token));
}

// Makes file content fit for a one-line message: cut to 40 bytes, with "..." when longer, and
// control characters shown as '?', so a damaged file cannot break the line or flood it.
std::string quoted(std::string_view token) {
    std::string shown(token.substr(0, 40));
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20) c = '?';
    return "'" + shown + (token.size() > 40 ? "...'" : "'");
}

// One pass over one model text, in three phases that share `pos_`: readHeader leaves it at the
// first vector line, checkHeader judges the header as a whole, and readVectors goes on from there.
// The phases rely on what earlier ones established, so their order is fixed. The text is viewed,
// not copied, and must outlive the object. Call run() once per object, since nothing is reset.
class Checker {
public:
    explicit Checker(std::string_view text) : text_(text) {}

    // Returns the first problem found, or an empty string when the model passes.
    std::string run() {
        // A C string function stops at a NUL while a string_view runs past it, so the two could
        // see different content. Refusing it first rules that out.
        if (text_.find('\0') != std::string_view::npos) return "the file holds a NUL byte (not a text file)";
        if (!readHeader()) return problem_;
        if (!checkHeader()) return problem_;
        if (!readVectors()) return problem_;
        return {};
    }

private:
    // Counts the line feeds before `offset`, from 1. This scans from the start of the text, which
    // is acceptable because it runs for a failure alone, and a check ends at its first failure.
    size_t lineAt(size_t offset) const {
        size_t line = 1;
        for (size_t i = 0; i < offset && i < text_.size(); ++i) line += text_[i] == '\n';
        return line;
    }

    // Returns false so that a caller can record the problem and leave in one statement.
    bool fail(size_t offset, const std::string& what) {
        problem_ = "line " + std::to_string(lineAt(offset)) + ": " + what;
        return false;
    }

    // The next blank-separated word of the header; false at the end of the text.
    bool word(std::string_view& out) {
        while (pos_ < text_.size() && isHeaderBlank(text_[pos_])) ++pos_;
        if (pos_ >= text_.size()) return false;
        const size_t start = pos_;
        while (pos_ < text_.size() && !isHeaderBlank(text_[pos_])) ++pos_;
        // Kept so that a message about this word can name its line after `pos_` has moved on. At
        // the end of the text it keeps its former value, which is why those failures pass
        // text_.size() instead.
        wordStart_ = start;
        out = text_.substr(start, pos_ - start);
        return true;
    }

    // Reads the value after `key`. Afterwards `wordStart_` is at that value, and callers use it
    // for their own range messages.
    bool intValue(const char* key, int64_t& out) {
        std::string_view token;
        if (!word(token)) return fail(text_.size(), std::string("the file ends before the value of ") + key);
        if (!parseInt(token, out))
            return fail(wordStart_, std::string(key) + " needs an integer, not " + quoted(token));
        return true;
    }

    // Checks the values without keeping them. A list that is too short runs into the next key:
    // with three classes rho needs 3 numbers, and after two of them "label" is read and refused as
    // a number. A list that is too long leaves a number behind, which readHeader then refuses as
    // an unknown word.
    bool numbers(const char* key, int64_t count) {
        for (int64_t i = 0; i < count; ++i) {
            std::string_view token;
            if (!word(token))
                return fail(text_.size(), std::string("the file ends inside ") + key + " (" + std::to_string(count) +
                                              " numbers needed)");
            if (!isFiniteNumber(token))
                return fail(wordStart_, std::string(key) + " needs " + std::to_string(count) + " finite numbers; " +
                                            quoted(token) + " is not one");
        }
        return true;
    }

    // Appends to `out`, which starts empty because readHeader refuses a repeated key.
    bool integers(const char* key, int64_t count, std::vector<int64_t>& out) {
        for (int64_t i = 0; i < count; ++i) {
            int64_t value;
            std::string_view token;
            if (!word(token))
                return fail(text_.size(), std::string("the file ends inside ") + key + " (" + std::to_string(count) +
                                              " integers needed)");
            if (!parseInt(token, value))
                return fail(wordStart_, std::string(key) + " needs " + std::to_string(count) + " integers; " +
                                            quoted(token) + " is not one");
            out.push_back(value);
        }
        return true;
    }

    // Reads key and value groups until "SV". Keys may come in any order, except that those sized
    // by the class count must follow nr_class. Rules that tie several keys together wait for
    // checkHeader.
    bool readHeader() {
        // In LIBSVM's order, so the index is its number.
        static const std::vector<std::string_view> kTypes = {"c_svc", "nu_svc", "one_class", "epsilon_svr", "nu_svr"};
        static const std::vector<std::string_view> kKernels = {"linear", "polynomial", "rbf", "sigmoid"};
        std::set<std::string, std::less<>> seen;
        for (;;) {
            std::string_view key;
            if (!word(key)) return fail(text_.size(), "the file ends before the \"SV\" line (truncated header)");
            const size_t keyStart = wordStart_;
            // Besides catching damage, this keeps nr_class from changing after other lists were
            // sized by it.
            if (!seen.insert(std::string(key)).second) return fail(keyStart, quoted(key) + " appears twice");
            const bool needsClasses =
                key == "rho" || key == "label" || key == "probA" || key == "probB" || key == "nr_sv";
            // `nrClass_` is -1 until nr_class is read, and a value below 2 never gets past that
            // branch, so negative means not read yet.
            if (needsClasses && nrClass_ < 0) return fail(keyStart, std::string(key) + " comes before nr_class");
            // One number per pair of classes: 4 classes give 4 * 3 / 2 = 6. Before nr_class is
            // read the result has no meaning, but the keys that use it were refused just above.
            const int64_t pairs = nrClass_ * (nrClass_ - 1) / 2;
            if (key == "svm_type" || key == "kernel_type") {
                const bool isType = key == "svm_type";
                std::string_view value;
                if (!word(value)) return fail(text_.size(), "the file ends before the value of " + std::string(key));
                int found = -1;
                const auto& names = isType ? kTypes : kKernels;
                for (int i = 0; i < int(names.size()); ++i)
                    if (value == names[i]) found = i;
                if (found < 0) {
                    if (!isType && value == "precomputed")
                        return fail(wordStart_,
                                    "precomputed kernels are not supported (the model does not hold "
                                    "its support vectors)");
                    return fail(wordStart_,
                                std::string(isType ? "unknown svm_type " : "unknown kernel_type ") + quoted(value));
                }
                (isType ? svmType_ : kernel_) = found;
            } else if (key == "degree") {
                // The degree must be an integer, but its value is not limited or kept.
                int64_t ignored;
                if (!intValue("degree", ignored)) return false;
            } else if (key == "gamma" || key == "coef0") {
                if (!numbers(key == "gamma" ? "gamma" : "coef0", 1)) return false;
            } else if (key == "nr_class") {
                if (!intValue("nr_class", nrClass_)) return false;
                // 46341 * 46340 = 2147441940 still fits an int, while 46342 * 46341 does not. The
                // lower limit guarantees at least one pair and one coefficient per support vector.
                if (nrClass_ < 2 || nrClass_ > kMaxClasses)
                    return fail(wordStart_, "nr_class must be between 2 and " + std::to_string(kMaxClasses) + ", not " +
                                                std::to_string(nrClass_));
            } else if (key == "total_sv") {
                if (!intValue("total_sv", totalSv_)) return false;
                if (totalSv_ < 0) return fail(wordStart_, "total_sv must not be negative");
            } else if (key == "rho" || key == "probA" || key == "probB") {
                if (!numbers(std::string(key).c_str(), pairs)) return false;
            } else if (key == "label") {
                if (!integers("label", nrClass_, labels_)) return false;
                // A set drops repeats, so labels 1 2 1 give 2 entries against 3.
                if (std::set<int64_t>(labels_.begin(), labels_.end()).size() != labels_.size())
                    return fail(keyStart, "label names a class twice");
            } else if (key == "nr_sv") {
                if (!integers("nr_sv", nrClass_, nrSv_)) return false;
                // The sum test in checkHeader would miss this: counts of 5 and -2 add up to a
                // plausible 3. Zero is allowed.
                for (int64_t count : nrSv_)
                    if (count < 0) return fail(keyStart, "nr_sv holds a negative count");
            } else if (key == "SV") {
                // LIBSVM skips the rest of this line; it must be blank.
                while (pos_ < text_.size() && text_[pos_] != '\n') {
                    if (!isHeaderBlank(text_[pos_])) return fail(pos_, "text after \"SV\" on its line");
                    ++pos_;
                }
                // Steps over the line feed so that readVectors starts on the first vector line.
                // When the text ends right after "SV" there is nothing to step over.
                if (pos_ < text_.size()) ++pos_;
                // Handed over on success alone, for checkHeader to test which keys were present.
                seen_ = std::move(seen);
                return true;
            } else {
                return fail(keyStart, "unknown header word " + quoted(key));
            }
        }
    }

    bool checkHeader() {
        // `pos_` is just past the line feed of the "SV" line, or at the end of the text, so one
        // step back lies on that line.
        const size_t at = pos_ > 0 ? pos_ - 1 : 0;  // the "SV" line
        for (const char* key : {"svm_type", "kernel_type", "nr_class", "total_sv", "rho"})
            if (!seen_.count(key)) return fail(at, std::string("the header has no ") + key);
        // kernel numbers: linear 0, polynomial 1, rbf 2, sigmoid 3
        if (kernel_ == 1 && !seen_.count("degree")) return fail(at, "a polynomial kernel needs degree");
        if (kernel_ != 0 && !seen_.count("gamma")) return fail(at, "the kernel needs gamma");
        if ((kernel_ == 1 || kernel_ == 3) && !seen_.count("coef0")) return fail(at, "the kernel needs coef0");
        // Types 0 and 1 in kTypes, c_svc and nu_svc.
        const bool classification = svmType_ <= 1;
        if (classification) {
            if (!seen_.count("label")) return fail(at, "a classification model needs label");
            if (!seen_.count("nr_sv")) return fail(at, "a classification model needs nr_sv");
            int64_t sum = 0;
            // Cannot overflow: at most 46341 counts, each within an int, are added in 64 bits.
            for (int64_t count : nrSv_) sum += count;
            if (sum != totalSv_)
                return fail(at,
                            "nr_sv adds up to " + std::to_string(sum) + " but total_sv is " + std::to_string(totalSv_));
        } else if (nrClass_ != 2) {
            // With nr_class 2, rho holds one number and each support vector has one coefficient,
            // as the shared formulas expect.
            return fail(at, "a one-class or regression model has nr_class 2");
        }
        return true;
    }

    // One support-vector line: nr_class-1 coefficients, then index:value pairs, separated
    // by spaces or tabs; a CR may end the line.
    bool checkVectorLine(size_t start, std::string_view line) {
        // CR is not a separator below, so it would otherwise stick to the last token and make it
        // invalid.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        int64_t coefficients = 0;
        // Starting from 0 makes the first index at least 1 through the same test that demands
        // rising ones.
        int64_t lastIndex = 0;
        size_t i = 0;
        for (;;) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
            if (i >= line.size()) break;
            size_t end = i;
            while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
            const std::string_view token = line.substr(i, end - i);
            // Position decides what a token is. With 3 classes, "0.5 -1 1:0.2 4:1" gives two
            // coefficients and then the entries 1 and 4. A missing coefficient shows up as "1:0.2"
            // failing the number test.
            if (coefficients < nrClass_ - 1) {
                if (!isFiniteNumber(token))
                    return fail(start, "coefficient " + quoted(token) + " of a support vector is not a finite number");
                ++coefficients;
            } else {
                const size_t colon = token.find(':');
                int64_t index;
                // parseInt would accept a sign, so the digit test is what refuses "+3:1". A blank
                // after the colon leaves an empty value, which isFiniteNumber refuses, and "1:2:3"
                // fails because "2:3" is not one number.
                if (colon == std::string_view::npos || !parseInt(token.substr(0, colon), index) || !isDigit(token[0]) ||
                    !isFiniteNumber(token.substr(colon + 1)))
                    return fail(start, "support-vector entry " + quoted(token) + " is not index:value");
                // LIBSVM's kernels walk two index lists side by side, relying on rising order, so
                // an entry out of order could be passed over.
                if (index <= lastIndex)
                    return fail(start, "support-vector indices must be positive and rising (" + std::to_string(index) +
                                           " after " + std::to_string(lastIndex) + ")");
                lastIndex = index;
            }
            i = end;
        }
        // Also refuses an empty line among the vectors, since at least one coefficient is needed.
        // A line with coefficients and no entries passes.
        if (coefficients < nrClass_ - 1)
            return fail(start, "a support vector needs " + std::to_string(nrClass_ - 1) + " coefficients, this has " +
                                   std::to_string(coefficients));
        return true;
    }

    bool readVectors() {
        int64_t count = 0;
        while (pos_ < text_.size()) {
            const size_t start = pos_;
            size_t end = text_.find('\n', pos_);
            // The last line may lack its line feed.
            if (end == std::string_view::npos) end = text_.size();
            pos_ = end < text_.size() ? end + 1 : end;
            const std::string_view line = text_.substr(start, end - start);
            // Once the announced vectors are read, the remaining lines may hold nothing but
            // spaces, tabs and CRs.
            if (count == totalSv_) {
                if (line.find_first_not_of(" \t\r") != std::string_view::npos)
                    return fail(start, "more support-vector lines than total_sv (" + std::to_string(totalSv_) + ")");
                continue;
            }
            if (!checkVectorLine(start, line)) return false;
            ++count;
        }
        // Catches a file cut off between lines; a cut inside a line is caught here only if what is
        // left still parses.
        if (count < totalSv_)
            return fail(text_.size(), "total_sv is " + std::to_string(totalSv_) + " but the file holds " +
                                          std::to_string(count) + " support vectors (truncated?)");
        return true;
    }

    // Words and tokens are views into this text, so they stay valid while `pos_` moves on.
    std::string_view text_;
    size_t pos_ = 0;
    size_t wordStart_ = 0;
    std::string problem_;
    std::set<std::string, std::less<>> seen_;
    // Index into kTypes, as `kernel_` is into kKernels; -1 until read. checkHeader makes sure both
    // keys were present before it uses them.
    int svmType_ = -1;
    int kernel_ = -1;
    int64_t nrClass_ = -1;
    int64_t totalSv_ = 0;
    std::vector<int64_t> labels_;
    std::vector<int64_t> nrSv_;
};

}  // namespace

// An empty problem text means success, so a failure must carry a non-empty message.
common::Status checkSvmModelText(std::string_view text) {
    std::string problem = Checker(text).run();
    return problem.empty() ? common::Status() : common::Status::failure(std::move(problem));
}

// `text` is both result and working buffer: after success the caller can load exactly the bytes
// that were checked. It is cleared first because appendAll adds to what is there. After a failure
// it may hold partial or refused content.
common::Status checkSvmModelFile(const char* path, std::string& text) {
    text.clear();
    common::FileHandle file = common::openFile(path, "rb");
    // errno is read at once, before another library call can overwrite it.
    if (!file) return common::Status::failure(std::strerror(errno));
    if (!common::appendAll(file.get(), text))
        return common::Status::failure(std::string("cannot be read: ") + std::strerror(errno));
    return checkSvmModelText(text);
}

}  // namespace doc_classifier
