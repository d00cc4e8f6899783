// Reading and writing "Source.dat". The whole file is read first and checked section by
// section into fresh tables; only a complete file is merged into the live source, so a
// damaged file never leaves half-loaded tables behind.
#include "doc_classifier/classifier_source.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/file_io.h"
#include "doc_classifier/messages.h"
#include "doc_classifier/report.h"

namespace doc_classifier {
namespace {

// Reads the little-endian numbers and fixed-width text fields of the file, remembering
// the first problem met so the caller can report it.
class ByteCursor {
public:
    // The cursor holds a reference, not a copy, so the string passed in must outlive it and stay
    // unchanged while reading.
    explicit ByteCursor(const std::string& bytes) : bytes_(bytes) {}

    size_t remaining() const { return bytes_.size() - pos_; }

    // On false neither the position nor value has changed, so a caller can report the shortage
    // without undoing anything.
    bool readInt32(int32_t& value) {
        if (remaining() < 4) return false;
        uint32_t u = 0;
        // Going from the highest byte down, the bytes 2C 01 00 00 become 0x0000012C = 300 on a
        // host of either byte order. The uint8_t cast keeps a byte of 0x80 or more from being
        // sign-extended into the bits above it.
        for (int i = 3; i >= 0; --i) u = (u << 8) | uint8_t(bytes_[pos_ + size_t(i)]);
        pos_ += 4;
        value = int32_t(u);
        return true;
    }

    bool readDouble(double& value) {
        if (remaining() < 8) return false;
        uint64_t u = 0;
        for (int i = 7; i >= 0; --i) u = (u << 8) | uint8_t(bytes_[pos_ + size_t(i)]);
        pos_ += 8;
        // Copies the bit pattern; a cast would convert the integer's numeric value instead.
        std::memcpy(&value, &u, sizeof value);
        return true;
    }

    // A text field: up to its first NUL, or the whole field when it holds none.
    std::string readText(size_t width) {
        // There is no bounds check here: the caller must know that width bytes remain, which
        // readCount establishes for a whole section. The position moves by the full width even
        // when the text ends early, which keeps the following fields aligned.
        const char* start = bytes_.data() + pos_;
        pos_ += width;
        const void* nul = std::memchr(start, '\0', width);
        return std::string(start, nul ? size_t(static_cast<const char*>(nul) - start) : width);
    }

private:
    const std::string& bytes_;
    size_t pos_ = 0;
};

// Reads a section's count and checks that its records are all present; the failure says
// what is wrong.
common::Status readCount(ByteCursor& in, size_t recordSize, const char* section, int32_t& count) {
    if (!in.readInt32(count))
        return common::Status::failure(std::string("file ends before the count of the ") + section);
    if (count < 0)
        return common::Status::failure(std::string("negative count ") + std::to_string(count) + " in the " + section);
    if (size_t(count) > in.remaining() / recordSize)
        return common::Status::failure(std::string("count ") + std::to_string(count) + " in the " + section +
                                       " exceeds the rest of the file");
    return common::Status();
}

// Parses the five sections into `out` (empty tables). Keys already present keep their
// first value, so a duplicate in the file is dropped but still uses up its position.
common::Status parseSourceFile(const std::string& bytes, ClassifierSource& out) {
    ByteCursor in(bytes);
    int32_t count = 0;

    if (common::Status s = readCount(in, kVocabularyRecord, "vocabulary", count); !s) return s;
    for (int32_t i = 0; i < count; ++i) out.vocabulary.emplace(in.readText(kVocabularyRecord), i + 1);

    if (common::Status s = readCount(in, kMergeTermField + kMergeKeyField, "merge table", count); !s) return s;
    for (int32_t i = 0; i < count; ++i) {
        std::string term = in.readText(kMergeTermField);
        out.mergeTable.emplace(std::move(term), in.readText(kMergeKeyField));
    }

    if (common::Status s = readCount(in, kWeightTermField + 8, "weight table", count); !s) return s;
    for (int32_t i = 0; i < count; ++i) {
        std::string term = in.readText(kWeightTermField);
        double weight = 0;
        in.readDouble(weight);  // present: the count check covered the whole record
        out.weightTable.emplace(std::move(term), weight);
    }

    if (common::Status s = readCount(in, kLabelRecord, "label table", count); !s) return s;
    for (int32_t i = 0; i < count; ++i) out.labelTable.emplace(i, in.readText(kLabelRecord));

    if (!in.readDouble(out.averageLength))
        return common::Status::failure("file ends before the average document length");
    return common::Status();
}

// The text must already have passed fits for this width, otherwise the unsigned subtraction wraps
// to a huge padding length. A text of exactly width bytes gets no padding, which readText accepts.
void appendText(std::string& bytes, const std::string& text, size_t width) {
    bytes.append(text);
    bytes.append(width - text.size(), '\0');
}

void appendInt32(std::string& bytes, int32_t value) {
    uint32_t u = uint32_t(value);
    // Lowest byte first, the mirror of readInt32: 300 goes out as 2C 01 00 00.
    for (int i = 0; i < 4; ++i) bytes.push_back(char((u >> (8 * i)) & 0xFF));
}

void appendDouble(std::string& bytes, double value) {
    uint64_t u;
    std::memcpy(&u, &value, sizeof u);
    for (int i = 0; i < 8; ++i) bytes.push_back(char((u >> (8 * i)) & 0xFF));
}

common::Status fits(const std::string& text, size_t width, const char* what) {
    if (text.size() <= width) return common::Status();
    return common::Status::failure(std::string(what) + " \"" + text + "\" is longer than its " + std::to_string(width) +
                                   "-byte field");
}

}  // namespace

uint64_t nextTableStamp() {
    static std::atomic<uint64_t> last{0};
    // fetch_add returns the old value, so the first stamp is 1 and 0 is not handed out at the
    // start. Relaxed order is enough for distinct numbers, since no other data is published
    // through the counter.
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The result refers to the index inside source, so a later rebuild or release changes what the
// caller sees through it.
const TermIndex& currentTermIndex(const ClassifierSource& source) {
    if (!source.termIndex.builtFrom(source.vocabulary, source.mergeTable, source.weightTable))
        source.termIndex.build(source.vocabulary, source.mergeTable, source.weightTable);
    return source.termIndex;
}

bool loadSourceFile(ClassifierSource& source, const std::string& dir) {
    const std::string path = dir + "Source.dat";
    common::FileHandle file = common::openFile(path, "rb");
    if (!file) {
        report(common::Status::failure(messages::kOpenFileFail), stdout);
        return false;
    }
    std::string bytes;
    common::appendAll(file.get(), bytes);
    ClassifierSource loaded;
    const common::Status parsed =
        std::ferror(file.get()) ? common::Status::failure("read error") : parseSourceFile(bytes, loaded);
    if (!parsed) {
        report(common::Status::failure(
                   common::formatMessage(messages::kSourceDamaged, path.c_str(), parsed.message().c_str())),
               stdout);
        return false;
    }
    // merge() moves only the nodes whose key is absent: first-loaded keys win.
    source.vocabulary.merge(loaded.vocabulary);
    source.mergeTable.merge(loaded.mergeTable);
    source.weightTable.merge(loaded.weightTable);
    source.labelTable.merge(loaded.labelTable);
    source.averageLength = loaded.averageLength;
    source.testFilePath = dir + "SVMTestFile.dat";
    source.resultFilePath = dir + "resultFile.dat";
    source.modelPath = dir + "SVMModel";
    currentTermIndex(source);
    return true;
}

// Because merging keeps existing values, a caller who wants changed values from a new file must
// release the tables before loading it.
void releaseSourceTables(ClassifierSource& source) {
    source.vocabulary.clear();
    source.mergeTable.clear();
    source.weightTable.clear();
    source.labelTable.clear();
    source.termIndex.clear();
}

common::Status encodeSourceFile(const SourceFileData& data, std::string& bytes) {
    bytes.clear();
    appendInt32(bytes, int32_t(data.vocabulary.size()));
    for (const auto& term : data.vocabulary) {
        if (common::Status s = fits(term, kVocabularyRecord, "vocabulary term"); !s) return s;
        appendText(bytes, term, kVocabularyRecord);
    }
    appendInt32(bytes, int32_t(data.mergeTable.size()));
    for (const auto& [term, key] : data.mergeTable) {
        if (common::Status s = fits(term, kMergeTermField, "merge term"); !s) return s;
        if (common::Status s = fits(key, kMergeKeyField, "counting key"); !s) return s;
        appendText(bytes, term, kMergeTermField);
        appendText(bytes, key, kMergeKeyField);
    }
    appendInt32(bytes, int32_t(data.weightTable.size()));
    for (const auto& [term, weight] : data.weightTable) {
        if (common::Status s = fits(term, kWeightTermField, "weighted term"); !s) return s;
        appendText(bytes, term, kWeightTermField);
        appendDouble(bytes, weight);
    }
    appendInt32(bytes, int32_t(data.labels.size()));
    for (const auto& label : data.labels) {
        if (common::Status s = fits(label, kLabelRecord, "label name"); !s) return s;
        appendText(bytes, label, kLabelRecord);
    }
    appendDouble(bytes, data.averageLength);
    return common::Status();
}

common::Status writeSourceFile(const std::string& path, const SourceFileData& data) {
    std::string bytes;
    if (common::Status encoded = encodeSourceFile(data, bytes); !encoded) return encoded;
    common::FileHandle file = common::openFile(path, "wb");
    if (!file) return common::Status::failure("cannot open " + path + " for writing");
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size() || std::fflush(file.get()) != 0)
        return common::Status::failure("cannot write " + path);
    return common::Status();
}

}  // namespace doc_classifier
