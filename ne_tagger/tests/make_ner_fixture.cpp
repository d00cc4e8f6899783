// Writes the small tagger test resource set (tagger_fixture.h) into a directory, for the
// tests of the programs, the Python package, the orvek_core stand-in and the bridge.
// Usage: make_ner_fixture DIR
#include <cstdio>
#include <exception>
#include <filesystem>

#include "ne_tagger/tests/tagger_fixture.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_ner_fixture DIR\n");
        return 2;
    }
    try {
        std::filesystem::create_directories(argv[1]);
        ne_tagger_test::writeSmallTaggerResources(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_ner_fixture: %s\n", e.what());
        return 1;
    }
    return 0;
}
