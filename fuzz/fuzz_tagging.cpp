// Sentences through the NERtesting export with the fixture resources. The first byte
// picks the format code and the switches; the rest is the sentence, tagged into a buffer of
// exactly the documented size, so any write past it is caught. NERtestingN gets a buffer
// whose size comes from the input too.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "ne_tagger/ne_tagger.h"
#include "ne_tagger/tests/tagger_fixture.h"

namespace {

void* recogniser() {
    static void* handle = [] {
        ne_tagger_test::writeTaggerResources(fuzz::scratchDir());
        if (loadResource(fuzz::scratchDir().c_str()) != 1) std::abort();
        return CreateNErecoger();
    }();
    return handle;
}

// The words of the sentence: its non-empty space-separated tokens.
size_t countWords(const char* text) {
    size_t words = 0;
    for (const char* p = text; *p;) {
        while (*p == ' ') ++p;
        if (!*p) break;
        ++words;
        while (*p && *p != ' ') ++p;
    }
    return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    void* r = recogniser();
    const uint8_t control = data[0];
    const int format = control & 3;
    SetNEOption(control & 4 ? 0 : 1, control & 8 ? 0 : 1, control & 16 ? 0 : 1);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);  // cut at a NUL by the export

    const size_t capacity = std::strlen(text.c_str()) + 6 * countWords(text.c_str()) + 1;
    char* out = static_cast<char*>(std::malloc(capacity));
    NERtesting(r, text.c_str(), out, format);
    const size_t length = std::strlen(out);
    std::free(out);

    const size_t bounded = size_t(control >> 5) * 4;
    char* small = static_cast<char*>(std::malloc(bounded > 0 ? bounded : 1));
    const int full = NERtestingN(r, text.c_str(), small, bounded, format);
    if (full < 0 || size_t(full) != length) __builtin_trap();
    std::free(small);
    return 0;
}
