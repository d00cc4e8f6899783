// Joining the libraries' collected message lines for a host.
#include "client/library_messages.h"

#include "common/gbk.h"

namespace client {

std::string libraryMessagesAsText(const std::vector<std::string>& lines) {
    std::string joined, utf8;
    for (const std::string& line : lines) {
        // A message made of several lines (a refused model) is one line each here too.
        size_t start = 0;
        while (start <= line.size()) {
            size_t end = line.find('\n', start);
            if (end == std::string::npos) end = line.size();
            const std::string_view part(line.data() + start, end - start);
            if (!part.empty()) {
                if (!joined.empty()) joined += "; ";
                if (common::gbkToUtf8(part, utf8))
                    joined += utf8;
                else
                    joined.append(part);
            }
            start = end + 1;
        }
    }
    return joined;
}

}  // namespace client
