// Helpers shared by the classifier tests: a scratch directory per test, whole-file
// reading and writing, and a Source.dat built from a few lines of table data.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "doc_classifier/classifier_source.h"

namespace doccls::testing {

// A fresh directory, removed with its contents at the end of the test. `path()` ends
// with '/' because the classifier appends its file names to the directory text.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "doccls-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path() const { return dir_ + "/"; }
    std::string file(const std::string& name) const { return path() + name; }

private:
    std::string dir_;
};

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << path;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string encode(const SourceFileData& data) {
    std::string bytes, error;
    EXPECT_TRUE(encodeSourceFile(data, bytes, error)) << error;
    return bytes;
}

// Directory of the committed fixtures (set by CMake).
inline std::string fixtureDir() { return std::string(DOC_CLASSIFIER_FIXTURES) + "/"; }

}  // namespace doccls::testing
