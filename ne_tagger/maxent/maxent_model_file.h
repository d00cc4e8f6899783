// MaxentModelFile: reads a maximum-entropy model file, text or binary form (told apart by
// the first 16 bytes), into four shared, immutable tables: predicates, outcomes, parameter
// lists and parameter values. Malformed content is refused with a message; a failed load
// leaves the reader as it was.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"
#include "ne_tagger/maxent/large_memory.h"
#include "ne_tagger/maxent/name_table.h"

namespace maxent {

// One (outcome id, parameter index) pair of a predicate's parameter list.
struct ParamPair {
    int32_t outcome;
    int32_t index;
};

// The parameter list of one predicate: a contiguous run of pairs.
class ParamList {
public:
    ParamList(const ParamPair* first, const ParamPair* last) : first_(first), last_(last) {}
    const ParamPair* begin() const { return first_; }
    const ParamPair* end() const { return last_; }
    size_t size() const { return size_t(last_ - first_); }
    bool empty() const { return first_ == last_; }

private:
    const ParamPair* first_;
    const ParamPair* last_;
};

// All parameter lists of a model, in predicate-id order, stored back to back: list p is
// pairs[offsets[p] .. offsets[p+1]).
struct ParamLists {
    LargeVector<ParamPair> pairs;
    LargeVector<uint32_t> offsets{0};
    // One bit per list: set when the list holds every outcome once, in id order (0, 1, ...,
    // outcomes - 1). Its weights are then one run in outcome order, which an evaluation
    // adds as a vector. Filled by markFullLists.
    std::vector<uint64_t> full;
    uint32_t outcomes = 0;

    size_t size() const { return offsets.size() - 1; }
    ParamList operator[](size_t p) const { return ParamList(pairs.data() + offsets[p], pairs.data() + offsets[p + 1]); }
    bool isFull(size_t p) const { return p / 64 < full.size() && (full[p / 64] >> (p % 64) & 1); }
    void markFullLists(uint32_t outcomeCount);
};

enum class ModelForm { Text, Binary };
enum class ModelKind { Maxent, RandomField };

struct ModelFormat {
    ModelForm form;
    ModelKind kind;
};

// Classifies a file by its first 16 bytes (cut at the first zero byte): "txt" before
// "bin" for the form, "randomfield" before "maxent" for the kind. Fails with "Unable to
// open model file to read" or "Unable to detect model file format".
common::Status detectModelFormat(const std::string& path, ModelFormat& format);
// The same decision on header bytes already in memory.
common::Status detectModelFormatFromBytes(std::string_view first16, ModelFormat& format);

class MaxentModelFile {
public:
    // Reads the model at `path`, replacing the tables held before only when the whole file
    // was read. Fails with the reader's message (messages.h); a failed load leaves the
    // tables as they were. Only running out of memory or of table room throws.
    common::Status load(const std::string& path);

    // Reads a model already held in memory (the whole file's bytes).
    common::Status loadFromMemory(std::string_view bytes);

    std::shared_ptr<const NameTable> predicateTable() const;
    std::shared_ptr<const NameTable> outcomeTable() const;
    void parameters(std::shared_ptr<const ParamLists>& lists, int32_t& count,
                    std::shared_ptr<const double[]>& values) const;

private:
    common::Status read(std::string_view bytes, ModelForm form);
    void parse(std::string_view bytes, ModelForm form);  // raises a refusal, caught by read

    int32_t count_ = 0;
    std::shared_ptr<const ParamLists> params_;
    std::shared_ptr<const double[]> values_;
    std::shared_ptr<const NameTable> predicates_;
    std::shared_ptr<const NameTable> outcomes_;
};

}  // namespace maxent
