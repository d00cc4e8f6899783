// ScratchResources: a directory under the system's temporary directory, removed with all
// it holds when the object goes. It starts empty or as a copy of a resource directory (the
// tagger's or the classifier's), and the calls below damage it one file at a time, so a
// test shows how a load meets a missing, cut, rewritten or unreadable file without
// touching the original. Nothing here depends on GoogleTest: a step that fails throws
// std::runtime_error naming the path, which the test reports as its failure.
#pragma once
#include <cstddef>
#include <string>

namespace common_test {

class ScratchResources {
public:
    // An empty directory.
    ScratchResources();
    // A copy of everything in the directory `source` (sub-directories too).
    explicit ScratchResources(const std::string& source);
    ~ScratchResources();
    ScratchResources(const ScratchResources&) = delete;
    ScratchResources& operator=(const ScratchResources&) = delete;

    // The directory, without a trailing separator.
    const std::string& path() const { return path_; }
    // path() with a trailing separator: the form the classifier takes, which appends its file names to it.
    std::string slashed() const { return path_ + "/"; }
    // The path of `name` (relative to the directory).
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // The bytes of `name`.
    std::string contents(const std::string& name) const;
    // Puts the file `name` of the directory `source` here, as it is there.
    void copyIn(const std::string& source, const std::string& name) const;

    // The damages, each on the file `name`:
    // the file is gone (an absent file is no error);
    void remove(const std::string& name) const;
    // the file holds exactly `bytes` (created when absent);
    void overwrite(const std::string& name, const std::string& bytes) const;
    // the file keeps only its first `size` bytes;
    void truncate(const std::string& name, size_t size) const;
    // the first `from` in the file becomes `to` (throws when the file holds no `from`);
    void replace(const std::string& name, const std::string& from, const std::string& to) const;
    // an empty directory takes its place: no bytes to read and no way to write, even for root.
    void replaceWithDirectory(const std::string& name) const;

private:
    std::string path_;
};

}  // namespace common_test
