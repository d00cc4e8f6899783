// Bounded output copying for the *N exports.
#include "common/text_output.h"

#include <climits>
#include <cstring>

namespace common {

int copyBounded(std::string_view text, char* out, size_t outSize) {
    if (out && outSize > 0) {
        size_t n = text.size() < outSize - 1 ? text.size() : outSize - 1;
        std::memcpy(out, text.data(), n);
        out[n] = '\0';
    }
    return text.size() > size_t(INT_MAX) ? INT_MAX : int(text.size());
}

}  // namespace common
