// The model writer: validates a ModelData and lays it out in either file form.
#include "training/ner/maxent_writer.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <unordered_set>

#include "common/file_io.h"
#include "ne_tagger/maxent/maxent_model.h"

namespace maxent {
namespace {

[[noreturn]] void refuse(const std::string& why) { throw std::runtime_error("cannot write model: " + why); }

// Names must be unique within their own list, and an empty name is accepted once. A '\r' is
// refused only as the last character in text form, where it would sit directly before the '\n'
// that ends the name; the binary form stores lengths, so it limits only the size, with 4096 bytes
// still allowed.
void checkNames(const std::vector<std::string>& names, const char* what, bool text) {
    std::unordered_set<std::string> seen;
    for (const std::string& n : names) {
        if (!seen.insert(n).second) refuse(std::string("duplicate ") + what + " name");
        if (text && (n.find('\n') != std::string::npos || (!n.empty() && n.back() == '\r')))
            refuse(std::string(what) + " name holds a line end, which the text form cannot hold");
        if (!text && n.size() > 4096) refuse(std::string(what) + " name longer than 4096 bytes");
    }
}

// Runs before any byte is laid out, so the layout code below can index and cast without testing
// again.
void check(const ModelData& m, bool text) {
    checkNames(m.predicates, "predicate", text);
    checkNames(m.outcomes, "outcome", text);
    if (m.outcomeIds.size() != m.predicates.size()) refuse("one outcome id list per predicate needed");
    size_t pairs = 0;
    for (const auto& ids : m.outcomeIds) {
        // The sign is tested first because a negative id cast to size_t would become a huge
        // number.
        for (int32_t id : ids)
            if (id < 0 || size_t(id) >= m.outcomes.size()) refuse("outcome id out of range");
        pairs += ids.size();
    }
    // Ids {0, 2} and {1} need exactly three values; with any other count, weights would have no
    // pair or pairs no weight.
    if (pairs != m.values.size()) refuse("the number of values differs from the number of outcome ids");
    if (m.values.size() > size_t(INT32_MAX)) refuse("too many values");
    for (double v : m.values)
        if (!std::isfinite(v)) refuse("a value is not finite");
}

// Shifts put the low byte first on any host: 258 becomes 02 01 00 00.
void putU32(std::string& out, uint32_t v) {
    const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
    out.append(b, 4);
}

void putDouble(std::string& out, double v) {
    unsigned char b[8];
    std::memcpy(b, &v, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    // Mirrors the eight bytes in four swaps, so a big-endian host also emits the low byte first.
    for (int i = 0; i < 4; ++i) std::swap(b[i], b[7 - i]);
#endif
    out.append(reinterpret_cast<const char*>(b), 8);
}

void writeFile(const std::string& path, const std::string& bytes) {
    common::FileHandle file = common::openFile(path, "wb");
    if (!file) refuse("cannot open " + path);
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) refuse("cannot write " + path);
    // Buffered bytes may reach the disk only at the close, so its result counts as part of the
    // write. release() gives up ownership first, which keeps the handle from closing the file
    // again.
    if (std::fclose(file.release()) != 0) refuse("cannot write " + path);
}

}  // namespace

std::string textModelBytes(const ModelData& m) {
    check(m, true);
    std::string out = "#txt,maxent\n";
    out += std::to_string(m.predicates.size()) + "\n";
    for (const std::string& n : m.predicates) out += n + "\n";
    out += std::to_string(m.outcomes.size()) + "\n";
    for (const std::string& n : m.outcomes) out += n + "\n";
    for (const auto& ids : m.outcomeIds) {
        out += std::to_string(ids.size());
        for (int32_t id : ids) {
            out += ' ';
            out += std::to_string(id);
        }
        out += '\n';
    }
    out += std::to_string(m.values.size()) + "\n";
    // The longest finite value takes 24 characters, as in -2.2250738585072014e-308; the newline
    // and the final null make 26.
    char buffer[32];
    for (double v : m.values) {
        // 17 significant digits always read back to the same double.
        std::snprintf(buffer, sizeof buffer, "%.17g\n", v);
        out += buffer;
    }
    return out;
}

std::string binaryModelBytes(const ModelData& m) {
    check(m, false);
    std::string out("#bin,maxent", 11);
    // The tag is 11 bytes, so five zero bytes follow and the predicate count starts at offset 16.
    out.resize(16, '\0');  // header filler
    auto names = [&out](const std::vector<std::string>& list) {
        putU32(out, uint32_t(list.size()));
        for (const std::string& n : list) {
            putU32(out, uint32_t(n.size()));
            out += n;
        }
    };
    names(m.predicates);
    names(m.outcomes);
    for (const auto& ids : m.outcomeIds) {
        putU32(out, uint32_t(ids.size()));
        for (int32_t id : ids) putU32(out, uint32_t(id));
    }
    putU32(out, uint32_t(m.values.size()));
    for (double v : m.values) putDouble(out, v);
    return out;
}

// The bytes are built before the file is opened, so a model that fails the check leaves an
// existing file untouched.
void writeTextModel(const std::string& path, const ModelData& model) { writeFile(path, textModelBytes(model)); }
void writeBinaryModel(const std::string& path, const ModelData& model) { writeFile(path, binaryModelBytes(model)); }

ModelData modelData(const MaxentModel& model) {
    ModelData m;
    // An empty model returns empty data before any table pointer is dereferenced.
    if (model.empty()) return m;
    const NameTable& predicates = *model.predicateTable();
    const NameTable& outcomes = *model.outcomeTable();
    const ParamLists& lists = *model.parameterLists();
    const double* theta = model.parameterValues().get();
    for (size_t p = 0; p < predicates.size(); ++p) m.predicates.emplace_back(predicates.nameOf(int(p)));
    for (size_t o = 0; o < outcomes.size(); ++o) m.outcomes.emplace_back(outcomes.nameOf(int(o)));
    // Sized by predicates, so one without parameters still keeps an empty id list, as check()
    // requires.
    m.outcomeIds.resize(predicates.size());
    for (size_t p = 0; p < lists.size(); ++p) {
        for (const ParamPair& pair : lists[p]) {
            m.outcomeIds[p].push_back(pair.outcome);
            // The weight is looked up by the pair's index but appended in visiting order, which
            // restores the predicate-after-predicate order of ModelData.
            m.values.push_back(theta[pair.index]);
        }
    }
    return m;
}

}  // namespace maxent
