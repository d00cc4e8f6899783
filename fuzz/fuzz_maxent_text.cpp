// The text form of the model reader ("#txt,maxent" header, then the input).
#include "fuzz/maxent_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::fuzzModel("#txt,maxent\n", data, size);
}
