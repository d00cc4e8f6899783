// The tagger resource check of the programs; see tagger_resource_check.h. Templates and the
// rule list are read the way the tagger reads them (templates: the first 23 lines, items
// split at '/'; rule list: blank-separated pairs of file name and kind).
#include "client/tagger_resource_check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <sys/stat.h>

#include "common/line_reader.h"
#include "ne_tagger/templates.h"

namespace client {
namespace {

// Lines of Template.dic the tagger reads.
constexpr int kTemplateLines = ne_tagger::kTemplateCount;

// Only these six characters count, whatever the locale; a byte above 0x7F in a file name is part
// of the name.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A code letter, then nothing or a decimal offset with an optional sign.
bool isTemplateItem(std::string_view item) {
    // The empty test comes first because item[0] needs a character; it also refuses the empty item
    // in "W//P".
    if (item.empty() || ne_tagger::kTemplateItemCodes.find(item[0]) == std::string_view::npos) return false;
    std::string_view offset = item.substr(1);
    if (!offset.empty() && (offset[0] == '-' || offset[0] == '+')) offset.remove_prefix(1);
    // A sign needs digits after it: "W-" has two characters but no offset left once the sign is
    // gone, while a bare "W" passes.
    if (item.size() > 1 && offset.empty()) return false;
    for (char c : offset)
        if (c < '0' || c > '9') return false;
    return true;
}

// Quotes file content for a message, at most 40 bytes of it. The unsigned cast matters: as a
// signed char, a byte from 0x80 up would be negative and turn into '?' like a control byte.
std::string shown(std::string_view text) {
    std::string out(text.substr(0, 40));
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20) c = '?';
    return "'" + out + (text.size() > 40 ? "...'" : "'");
}

std::string templateProblem(const std::string& path) {
    std::string text;
    if (!common::readWholeFile(path, text)) return path + " cannot be read: " + std::strerror(errno);
    common::LineCursor lines(text);
    std::string_view line;
    int templates = 0;
    // Blank lines use up the line limit too, and whatever follows the last line read is not
    // checked.
    for (int number = 1; number <= kTemplateLines && lines.next(line); ++number) {
        size_t start = 0;
        // "W-1/P0" gives "W-1" at 0 and "P0" at 4. After a trailing '/' start equals the size, so
        // the loop ends without an empty item; a leading or doubled '/' does give one and is
        // refused.
        while (start < line.size()) {
            size_t end = line.find('/', start);
            if (end == std::string_view::npos) end = line.size();
            const std::string_view item = line.substr(start, end - start);
            if (!isTemplateItem(item))
                return path + " line " + std::to_string(number) + ": " + shown(item) +
                       " is not a template item (an item code such as W, P or L and an optional offset, as in W-1/P0)";
            start = end + 1;
        }
        templates += !line.empty();
    }
    if (templates == 0) return path + " holds no template";
    return {};
}

// Tokens alternate between name and kind, and only names are opened: "/a 1 /b 2" tries dir/a and
// dir/b. The kinds are skipped unchecked.
std::string ruleFileProblem(const std::string& dir) {
    const std::string listPath = dir + "/rulefilelist.txt";
    std::string list;
    if (!common::readWholeFile(listPath, list)) return listPath + " cannot be read: " + std::strerror(errno);
    size_t pos = 0;
    bool isName = true;
    while (pos < list.size()) {
        while (pos < list.size() && isBlank(list[pos])) ++pos;
        // Blanks at the end of the list leave no token; going on would take an empty name and open
        // the directory itself.
        if (pos >= list.size()) break;
        const size_t start = pos;
        while (pos < list.size() && !isBlank(list[pos])) ++pos;
        if (isName) {
            // Names carry their own leading '/', and are appended to the directory as written.
            const std::string path = dir + list.substr(start, pos - start);
            struct stat info;
            std::FILE* file = std::fopen(path.c_str(), "rb");
            // Saved at once, since fstat and fclose may change errno before the message is built.
            const int error = errno;
            // Opening a directory for reading can succeed on Linux, so an open file alone does not
            // prove a readable rule file.
            const bool directory = file && ::fstat(::fileno(file), &info) == 0 && S_ISDIR(info.st_mode);
            if (file) std::fclose(file);
            if (!file || directory)
                return "rule file " + path +
                       " (named in rulefilelist.txt) cannot be read: " + std::strerror(directory ? EISDIR : error);
        }
        isName = !isName;
    }
    return {};
}

}  // namespace

TaggerResourceProblem taggerResourceProblem(const std::string& dir) {
    std::string missing;
    for (const char* file : {"Template.dic", "MEneBIO", "rulefilelist.txt"}) {
        struct stat info;
        // stat follows links, so a link to a regular file passes, while a dangling link or a
        // directory counts as missing.
        if (::stat((dir + "/" + file).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            missing += std::string(missing.empty() ? "" : ", ") + file;
    }
    if (!missing.empty()) return {true, "missing " + missing};
    // Contents are looked at only once all three files exist, and the rule list only when the
    // templates are in order. MEneBIO is not opened here.
    std::string problem = templateProblem(dir + "/Template.dic");
    if (problem.empty()) problem = ruleFileProblem(dir);
    return {false, problem};
}

}  // namespace client
