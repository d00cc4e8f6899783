// A scratch resource directory for rule-file tests: files are written in UTF-8 text given
// by the test and stored as GBK bytes, and the directory is removed again afterwards. The
// damages of common_test::ScratchResources (remove, overwrite, ...) work on it as well.
#pragma once
#include <string>

#include "common/gbk.h"
#include "common/tests/scratch_resources.h"

namespace ne_tagger_test {

class RuleDir : public common_test::ScratchResources {
public:
    // Writes `utf8` converted to GBK under `name` (relative to the directory).
    void write(const std::string& name, const std::string& utf8) const { overwrite(name, common::toGbk(utf8)); }
};

}  // namespace ne_tagger_test
