// The binary form of the model reader (the 16-byte "#bin,maxent" header, then the input).
#include "fuzz/maxent_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::fuzzModel(std::string_view("#bin,maxent\0\0\0\0\0", 16), data, size);
}
