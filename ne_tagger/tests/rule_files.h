// A temporary resource directory for rule-file tests: files are written in UTF-8 text given
// by the test and stored as GBK bytes, and the directory is removed again afterwards.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/gbk.h"

namespace ne_tagger_test {

class RuleDir {
public:
    RuleDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "rules_XXXXXX").string();
        if (!mkdtemp(pattern.data())) ADD_FAILURE() << "cannot create a temporary directory";
        path_ = pattern;
    }
    ~RuleDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    RuleDir(const RuleDir&) = delete;
    RuleDir& operator=(const RuleDir&) = delete;

    const std::string& path() const { return path_; }

    // Writes `utf8` converted to GBK under `name` (relative to the directory).
    void write(const std::string& name, const std::string& utf8) const { writeBytes(name, common::toGbk(utf8)); }
    void writeBytes(const std::string& name, const std::string& bytes) const {
        std::ofstream out(path_ + "/" + name, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    void remove(const std::string& name) const {
        std::error_code ignored;
        std::filesystem::remove(path_ + "/" + name, ignored);
    }

private:
    std::string path_;
};

}  // namespace ne_tagger_test
