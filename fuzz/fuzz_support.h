// Helpers of the fuzz targets: one scratch directory per fuzzing process (removed at
// exit), writing an input to a file there, and splitting one input into several files.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// The directory, created on first use; no trailing separator.
inline const std::string& scratchDir() {
    static const std::string dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "nlp_fuzz_XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        return pattern;
    }();
    static const struct Remover {
        ~Remover() {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    } remover;
    return dir;
}

inline void writeFile(const std::string& path, std::string_view bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// The parts of an input that holds several files, separated by this line.
inline constexpr std::string_view kPartSeparator = "\n----\n";

inline std::vector<std::string_view> splitParts(std::string_view data, size_t maxParts) {
    std::vector<std::string_view> parts;
    while (parts.size() + 1 < maxParts) {
        const size_t at = data.find(kPartSeparator);
        if (at == std::string_view::npos) break;
        parts.push_back(data.substr(0, at));
        data.remove_prefix(at + kPartSeparator.size());
    }
    parts.push_back(data);
    return parts;
}

}  // namespace fuzz
