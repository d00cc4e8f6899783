// The model reader: format detection, the text form and the binary form. The whole file is
// read into memory and parsed from there; every count is checked against the bytes that
// remain before anything is sized from it.
#include "ne_tagger/maxent/maxent_model_file.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "common/byte_order.h"
#include "common/file_io.h"
#include "common/lenient_number.h"
#include "common/line_reader.h"
#include "ne_tagger/messages.h"

namespace maxent {
namespace {

// Both the span searched for the format words and the fixed offset at which the binary records
// begin.
constexpr size_t kHeaderSize = 16;
// Limit in bytes for one name record of the binary form; the text form does not apply it.
constexpr size_t kMaxBinaryName = 4096;

// Content the parser refuses. It unwinds the parse only as far as MaxentModelFile::read,
// which turns it into the failed Status every caller sees.
struct Refusal {
    std::string message;
};
[[noreturn]] void malformed(const char* what) { throw Refusal{std::string(messages::kMalformed) + what}; }
// Asking an empty reader for its tables is a mistake of the calling code, not of a file.
[[noreturn]] void noModel() { throw std::logic_error(messages::kNoModel); }

// The weights, in memory for large tables (see large_memory.h).
std::shared_ptr<double[]> largeDoubles(size_t n) {
    // The deleter captures the size because freeLarge needs the same byte count as allocateLarge
    // to choose between the heap and unmapping.
    const size_t bytes = n * sizeof(double);
    return std::shared_ptr<double[]>(static_cast<double*>(allocateLarge(bytes)),
                                     [bytes](double* p) { freeLarge(p, bytes); });
}

bool contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

// ---- text form ----

bool isTokenSeparator(char c) { return c == ' ' || c == '\t'; }

// Reads a name count (from `countLine`) and that many name lines.
std::shared_ptr<NameTable> readTextNames(common::LineCursor& cursor, std::string_view countLine, std::string_view bytes,
                                         const char* endsEarly) {
    const int32_t count = common::parseLenientInt(countLine);
    if (count < 0) malformed(messages::kNegativeCount);
    // Every name but the last takes at least its line feed.
    if (size_t(count) > bytes.size() - cursor.position() + 1) malformed(endsEarly);
    auto table = std::make_shared<NameTable>();
    // The names are slices of the bytes still unread, so that number is an upper bound on their
    // total length. A refusal thrown inside the callback leaves through addAll, and the shared
    // pointer releases the partly filled table.
    table->addAll(size_t(count), bytes.size() - cursor.position(), [&](size_t) {
        std::string_view line;
        if (!cursor.next(line)) malformed(endsEarly);
        return line;
    });
    return table;
}

// ---- binary form ----

class ByteCursor {
public:
    explicit ByteCursor(std::string_view bytes, size_t pos) : bytes_(bytes), pos_(pos) {}
    // Needs pos_ <= bytes_.size(), or the subtraction wraps to a huge number. parse checks the
    // header length before building the cursor, and the reads below advance only after their own
    // check.
    size_t remaining() const { return bytes_.size() - pos_; }
    uint32_t u32(const char* endsEarly) {
        if (remaining() < 4) malformed(endsEarly);
        const char* p = bytes_.data() + pos_;
        pos_ += 4;
        return common::decodeLittleU32(p);
    }
    // Returns a view into the file's bytes, not a copy, so it is valid only while that buffer
    // lives.
    std::string_view take(size_t n, const char* endsEarly) {
        if (remaining() < n) malformed(endsEarly);
        std::string_view s = bytes_.substr(pos_, n);
        pos_ += n;
        return s;
    }
    size_t position() const { return pos_; }
    // Unchecked: pass only a position that position() returned earlier.
    void seek(size_t pos) { pos_ = pos; }

private:
    std::string_view bytes_;
    size_t pos_;
};

std::shared_ptr<NameTable> readBinaryNames(ByteCursor& cursor, const char* endsEarly) {
    const uint32_t count = cursor.u32(endsEarly);
    // Each record takes at least its 4-byte length.
    if (count > cursor.remaining() / 4) malformed(endsEarly);
    auto table = std::make_shared<NameTable>();
    // Each call consumes one record, the length and then that many bytes, so the cursor ends just
    // behind the last name, where the next section starts.
    table->addAll(count, cursor.remaining(), [&](size_t) {
        const uint32_t length = cursor.u32(endsEarly);
        if (length > kMaxBinaryName) malformed(messages::kNameTooLong);
        return cursor.take(length, endsEarly);
    });
    return table;
}

double readLittleEndianDouble(const char* p) {
    unsigned char b[8];
    // Copied bytewise because a value's place in the file depends on the names and lists before it
    // and need not be aligned for a double.
    std::memcpy(b, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    for (int i = 0; i < 4; ++i) std::swap(b[i], b[7 - i]);
#endif
    double v;
    std::memcpy(&v, b, 8);
    return v;
}

}  // namespace

// On failure `format` may be half written, since the form is stored before the kind is known; use
// it only after success. The words may stand anywhere in the header, and when two compete the one
// tested first wins: txt over bin, randomfield over maxent.
common::Status detectModelFormatFromBytes(std::string_view first16, ModelFormat& format) {
    std::string_view header = first16.substr(0, kHeaderSize);
    header = header.substr(0, header.find('\0'));  // npos keeps it whole
    if (contains(header, "txt"))
        format.form = ModelForm::Text;
    else if (contains(header, "bin"))
        format.form = ModelForm::Binary;
    else
        return common::Status::failure(messages::kUnknownFormat);
    if (contains(header, "randomfield"))
        format.kind = ModelKind::RandomField;
    else if (contains(header, "maxent"))
        format.kind = ModelKind::Maxent;
    else
        return common::Status::failure(messages::kUnknownFormat);
    return common::Status();
}

common::Status detectModelFormat(const std::string& path, ModelFormat& format) {
    common::FileHandle file = common::openFile(path, "rb");
    if (!file) return common::Status::failure(messages::kOpenToRead);
    char header[kHeaderSize];
    // A file shorter than the header is not an error here: the bytes that were read are searched,
    // and an empty file comes out as an unknown format.
    const size_t got = std::fread(header, 1, sizeof header, file.get());
    return detectModelFormatFromBytes(std::string_view(header, got), format);
}

common::Status MaxentModelFile::load(const std::string& path) {
    ModelFormat format{};
    // Looking at the header first refuses an unknown or random-field file before all of it is read
    // into memory.
    if (common::Status detected = detectModelFormat(path, format); !detected) return detected;
    if (format.kind == ModelKind::RandomField) return common::Status::failure(messages::kRandomField);
    LargeVector<char> file;
    if (!common::readWholeFile(path, file))
        return common::Status::failure(format.form == ModelForm::Text ? messages::kTextOpen : messages::kBinaryOpen);
    // The file may have changed between the two opens; the content read is what counts.
    return loadFromMemory(std::string_view(file.data(), file.size()));
}

common::Status MaxentModelFile::loadFromMemory(std::string_view bytes) {
    ModelFormat format{};
    if (common::Status detected = detectModelFormatFromBytes(bytes, format); !detected) return detected;
    if (format.kind == ModelKind::RandomField) return common::Status::failure(messages::kRandomField);
    return read(bytes, format.form);
}

common::Status MaxentModelFile::read(std::string_view bytes, ModelForm form) {
    try {
        // Only Refusal becomes a Status. Other exceptions, such as std::bad_alloc from the tables,
        // pass on to the caller, and the members are still untouched because parse assigns them
        // last.
        parse(bytes, form);
    } catch (const Refusal& refusal) {
        return common::Status::failure(refusal.message);
    }
    return common::Status();
}

void MaxentModelFile::parse(std::string_view bytes, ModelForm form) {
    std::shared_ptr<NameTable> predicates, outcomes;
    auto params = std::make_shared<ParamLists>();
    std::shared_ptr<double[]> values;
    int32_t count = 0;

    if (form == ModelForm::Text) {
        common::LineCursor cursor(bytes);
        std::string_view line;
        // Header and comment lines come only before the predicate count.
        bool found = false;
        while (cursor.next(line)) {
            // The cursor starts at byte 0, so the header line is skipped by this test too and must
            // begin with '#'. From the count onwards nothing is skipped: an empty line or one
            // starting with '#' is then data.
            if (!line.empty() && line[0] != '#') {
                found = true;
                break;
            }
        }
        if (!found) malformed(messages::kNoPredicateCount);
        predicates = readTextNames(cursor, line, bytes, messages::kEndsInPredicates);
        if (!cursor.next(line)) malformed(messages::kEndsInOutcomes);
        outcomes = readTextNames(cursor, line, bytes, messages::kEndsInOutcomes);

        const int32_t outcomeCount = int32_t(outcomes->size());
        params->offsets.reserve(predicates->size() + 1);
        // Runs across all lists, so the pair at position k uses weight k. MaxentModel relies on
        // this when it takes a list's offset as the start of its weights.
        int32_t next = 0;
        for (size_t p = 0; p < predicates->size(); ++p) {
            if (!cursor.next(line)) malformed(messages::kEndsInParameters);
            size_t i = 0;
            bool first = true;
            while (true) {
                while (i < line.size() && isTokenSeparator(line[i])) ++i;
                if (i == line.size()) break;
                size_t end = i;
                while (end < line.size() && !isTokenSeparator(line[end])) ++end;
                // The first token is the number of ids on the line; the ids themselves count.
                if (!first) {
                    // A line "2 0 1" gives the pairs (0, next) and (1, next + 1). The leading 2 is
                    // not compared with the number of ids that follow.
                    const int32_t outcome = common::parseLenientInt(line.substr(i, end - i));
                    if (outcome < 0 || outcome >= outcomeCount) malformed(messages::kOutcomeOutOfRange);
                    // Tested before next++, which would otherwise overflow a signed integer.
                    if (next == std::numeric_limits<int32_t>::max()) malformed(messages::kTooLarge);
                    params->pairs.push_back(ParamPair{outcome, next++});
                }
                first = false;
                i = end;
            }
            // Stores the end of list p, which is also the start of list p + 1. Lists of two, zero
            // and one ids store 2, 2, 3, so an empty line makes an empty list.
            params->offsets.push_back(uint32_t(params->pairs.size()));
        }
        params->markFullLists(uint32_t(outcomes->size()));

        if (!cursor.next(line)) malformed(messages::kEndsBeforeValueCount);
        count = common::parseLenientInt(line);
        if (count < 0) malformed(messages::kNegativeCount);
        // Every pair's index must have a value behind it; values beyond the last pair are
        // accepted.
        if (size_t(next) > size_t(count)) malformed(messages::kTooManyPairs);
        if (size_t(count) > bytes.size() - cursor.position() + 1) malformed(messages::kTooFewValues);
        values = largeDoubles(size_t(count));
        for (int32_t k = 0; k < count; ++k) {
            if (!cursor.next(line)) malformed(messages::kTooFewValues);
            const double v = common::parseLenientDouble(line);
            if (!std::isfinite(v)) malformed(messages::kValueNotFinite);
            values[size_t(k)] = v;
        }
    } else {
        // Detection can succeed on fewer than 16 bytes, so the length is checked before the cursor
        // is placed behind the header.
        if (bytes.size() < kHeaderSize) malformed(messages::kNoPredicateCount);
        ByteCursor cursor(bytes, kHeaderSize);
        predicates = readBinaryNames(cursor, messages::kEndsInPredicates);
        outcomes = readBinaryNames(cursor, messages::kEndsInOutcomes);

        // First walk the parameter records to learn the number of pairs, so the pair
        // array is sized once and only from counts the file backs with bytes.
        const size_t listsStart = cursor.position();
        size_t pairCount = 0;
        for (size_t p = 0; p < predicates->size(); ++p) {
            const uint32_t k = cursor.u32(messages::kEndsInParameters);
            // Dividing the bytes left, rather than multiplying k, keeps a huge count from
            // overflowing the comparison. With 10 bytes left, at most 2 ids fit.
            if (k > cursor.remaining() / 4) malformed(messages::kEndsInParameters);
            cursor.take(size_t(k) * 4, messages::kEndsInParameters);
            pairCount += k;
        }
        // Pair indices are int32_t, so this check is what lets next++ below run without overflow.
        if (pairCount > size_t(std::numeric_limits<int32_t>::max())) malformed(messages::kTooLarge);
        // The second walk reads the same records again, this time storing pairs.
        cursor.seek(listsStart);
        params->pairs.resize(pairCount);
        params->offsets.resize(predicates->size() + 1);
        const uint32_t outcomeCount = uint32_t(outcomes->size());
        ParamPair* out = params->pairs.data();
        int32_t next = 0;
        params->outcomes = outcomeCount;
        // One bit per predicate, rounded up to whole 64-bit words: 64 predicates take 1 word, 65
        // take 2.
        params->full.assign((predicates->size() + 63) / 64, 0);
        for (size_t p = 0; p < predicates->size(); ++p) {
            const uint32_t k = cursor.u32(messages::kEndsInParameters);
            const char* ids = cursor.take(size_t(k) * 4, messages::kEndsInParameters).data();
            // Without k > 0, a model with no outcomes would have its empty lists marked full.
            bool identity = k == outcomeCount && k > 0;  // the list is 0, 1, ..., outcomes - 1
            for (uint32_t n = 0; n < k; ++n) {
                const uint32_t outcome = common::decodeLittleU32(ids + 4 * n);
                if (outcome >= outcomeCount) malformed(messages::kOutcomeOutOfRange);
                identity = identity && outcome == n;
                *out++ = ParamPair{int32_t(outcome), next++};
            }
            // Predicate 70 is bit 6 of word 1. addPredicate reads a marked list's weights as one
            // run in outcome order, so a wrongly set bit would add weights to the wrong outcomes.
            if (identity) params->full[p / 64] |= uint64_t(1) << (p % 64);
            params->offsets[p + 1] = uint32_t(next);
        }

        const uint32_t n = cursor.u32(messages::kEndsBeforeValueCount);
        // Checked before the cast to int32_t below, which could otherwise turn the count negative.
        if (n > uint32_t(std::numeric_limits<int32_t>::max())) malformed(messages::kTooLarge);
        if (size_t(n) > cursor.remaining() / 8) malformed(messages::kTooFewValues);
        if (pairCount > n) malformed(messages::kTooManyPairs);
        count = int32_t(n);
        const char* raw = cursor.take(size_t(n) * 8, messages::kTooFewValues).data();
        values = largeDoubles(n);
        for (uint32_t k = 0; k < n; ++k) {
            const double v = readLittleEndianDouble(raw + 8 * size_t(k));
            // Refusing infinities and NaN here means that evaluation starts from finite weights
            // only.
            if (!std::isfinite(v)) malformed(messages::kValueNotFinite);
            values[k] = v;
        }
    }

    // Everything read: only now replace the tables held before.
    count_ = count;
    // Moving shared pointers does not throw, so the four members cannot end up mixed from two
    // models.
    params_ = std::move(params);
    values_ = std::move(values);
    predicates_ = std::move(predicates);
    outcomes_ = std::move(outcomes);
}

std::shared_ptr<const NameTable> MaxentModelFile::predicateTable() const {
    if (!predicates_) noModel();
    return predicates_;
}

std::shared_ptr<const NameTable> MaxentModelFile::outcomeTable() const {
    if (!outcomes_) noModel();
    return outcomes_;
}

// Hands out lists, count and values of the same load. If nothing was loaded it throws
// std::logic_error before writing to the arguments.
void MaxentModelFile::parameters(std::shared_ptr<const ParamLists>& lists, int32_t& count,
                                 std::shared_ptr<const double[]>& values) const {
    if (!params_) noModel();
    lists = params_;
    count = count_;
    values = values_;
}

// Gives the text form the marks that the binary branch sets while reading. The offsets must be
// complete, because list p is measured from offsets[p] to offsets[p + 1].
void ParamLists::markFullLists(uint32_t outcomeCount) {
    outcomes = outcomeCount;
    full.assign((size() + 63) / 64, 0);
    // With no outcomes every empty list would pass the length test below and be marked.
    if (outcomeCount == 0) return;
    for (size_t p = 0; p < size(); ++p) {
        if (offsets[p + 1] - offsets[p] != outcomeCount) continue;
        const ParamPair* list = pairs.data() + offsets[p];
        bool identity = true;
        // Length alone is not enough: with 3 outcomes, the list 1, 0, 2 is long enough, but its
        // weights are not in outcome order, so it stays unmarked and is summed pair by pair.
        for (uint32_t o = 0; o < outcomeCount && identity; ++o) identity = list[o].outcome == int32_t(o);
        if (identity) full[p / 64] |= uint64_t(1) << (p % 64);
    }
}

}  // namespace maxent
