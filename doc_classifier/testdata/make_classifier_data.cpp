// make_classifier_data: writes a generated classifier resource directory (Source.dat and
// SVMModel). "fixture DIR" makes the tiny committed test fixture; "synthetic DIR CLASSES
// DOCS_PER_CLASS VOCABULARY" a larger model for the benchmark.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "doc_classifier/testdata/make_dataset.h"

int main(int argc, char** argv) {
    const std::string mode = argc > 2 ? argv[1] : "";
    doc_classifier::testdata::DatasetRecipe recipe;
    if (mode == "fixture" && argc == 3) {
        recipe = doc_classifier::testdata::fixtureRecipe();
    } else if (mode == "synthetic" && argc == 6) {
        recipe = doc_classifier::testdata::syntheticRecipe(std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    } else {
        std::fprintf(stderr,
                     "usage: %s fixture DIR\n"
                     "       %s synthetic DIR CLASSES DOCS_PER_CLASS VOCABULARY\n",
                     argv[0], argv[0]);
        return 2;
    }
    std::string dir = argv[2];
    if (dir.back() != '/') dir += '/';
    std::string error;
    if (!doc_classifier::testdata::makeResourceDir(recipe, dir, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
