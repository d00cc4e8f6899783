// The libraries' message lines as a host shows them: their GBK texts in UTF-8.
#pragma once
#include <string>
#include <vector>

namespace client {

// The lines joined by "; ", each converted from GBK to UTF-8 (a line that is not valid
// GBK, such as a path in another encoding, is kept as it is). Empty lines are left out.
std::string libraryMessagesAsText(const std::vector<std::string>& lines);

}  // namespace client
