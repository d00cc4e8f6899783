#include "common/tests/scratch_resources.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace common_test {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& what, const std::string& path, const std::error_code& error = {}) {
    throw std::runtime_error("scratch resources: cannot " + what + " " + path +
                             (error ? ": " + error.message() : std::string()));
}

}  // namespace

ScratchResources::ScratchResources() {
    std::string pattern = (fs::temp_directory_path() / "scratch-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        fail("create a directory like", pattern, std::error_code(errno, std::generic_category()));
    path_ = pattern;
}

ScratchResources::ScratchResources(const std::string& source) : ScratchResources() {
    std::error_code error;
    if (!fs::is_directory(source, error)) fail("copy the directory", source, error);
    fs::copy(source, path_, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
    if (error) fail("copy the directory", source, error);
}

ScratchResources::~ScratchResources() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::string ScratchResources::contents(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    if (!in) fail("read", file(name));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void ScratchResources::copyIn(const std::string& source, const std::string& name) const {
    std::error_code error;
    fs::copy_file(fs::path(source) / name, file(name), fs::copy_options::overwrite_existing, error);
    if (error) fail("copy", (fs::path(source) / name).string(), error);
}

void ScratchResources::remove(const std::string& name) const {
    std::error_code error;
    fs::remove(file(name), error);
    if (error) fail("remove", file(name), error);
}

void ScratchResources::overwrite(const std::string& name, const std::string& bytes) const {
    std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    if (!out) fail("write", file(name));
}

void ScratchResources::truncate(const std::string& name, size_t size) const {
    std::error_code error;
    const uintmax_t now = fs::file_size(file(name), error);
    if (error) fail("truncate", file(name), error);
    if (size > now) fail("lengthen by truncating", file(name));
    fs::resize_file(file(name), size, error);
    if (error) fail("truncate", file(name), error);
}

void ScratchResources::replace(const std::string& name, const std::string& from, const std::string& to) const {
    std::string bytes = contents(name);
    const size_t at = bytes.find(from);
    if (at == std::string::npos) fail("find '" + from + "' in", file(name));
    overwrite(name, bytes.replace(at, from.size(), to));
}

void ScratchResources::replaceWithDirectory(const std::string& name) const {
    remove(name);
    std::error_code error;
    fs::create_directory(file(name), error);
    if (error) fail("make a directory of", file(name), error);
}

}  // namespace common_test
