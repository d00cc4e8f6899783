// The model reader behind a fixed header: every input either loads into tables whose
// outcome ids and parameter indexes stay inside each other, or is refused with a
// std::runtime_error. A loaded model is then evaluated on a few of its own predicates.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "ne_tagger/maxent/maxent_model.h"

namespace fuzz {

inline void checkModel(const maxent::MaxentModel& model) {
    const maxent::NameTable& predicates = *model.predicateTable();
    const maxent::NameTable& outcomes = *model.outcomeTable();
    const maxent::ParamLists& lists = *model.parameterLists();
    if (lists.size() != predicates.size()) __builtin_trap();
    for (size_t p = 0; p < lists.size(); ++p) {
        if (predicates.find(predicates.nameOf(int(p))) != int(p)) __builtin_trap();
        for (const maxent::ParamPair& pair : lists[p]) {
            if (pair.outcome < 0 || size_t(pair.outcome) >= outcomes.size()) __builtin_trap();
            if (pair.index < 0 || pair.index >= model.parameterCount()) __builtin_trap();
        }
    }
    maxent::MaxentModel::Context context;
    for (size_t p = 0; p < predicates.size() && p < 8; ++p) context.emplace_back(predicates.nameOf(int(p)));
    context.emplace_back("not a predicate");
    maxent::MaxentModel::Result result;
    model.evaluate(context, result, true);
    if (result.size() != outcomes.size()) __builtin_trap();
}

inline int fuzzModel(std::string_view header, const uint8_t* data, size_t size) {
    static const std::string path = scratchDir() + "/MEneBIO";
    std::string bytes(header);
    bytes.append(reinterpret_cast<const char*>(data), size);
    writeFile(path, bytes);
    maxent::MaxentModel model;
    if (common::Status read = model.load(path); !read) {
        if (read.message().empty()) __builtin_trap();  // every refusal says why
        return 0;
    }
    checkModel(model);
    return 0;
}

}  // namespace fuzz
