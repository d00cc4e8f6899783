// clf-classify DIR/ DOCS OUT: classifies every document of DOCS (one a line: anything up to
// a tab, then the GBK words separated by spaces) through the doc_classifier library's
// Classification export, as a C++ host calls it, and writes one answer a line to OUT.
// DIR holds Source.dat, SVMModel and the term scheme (TermScheme.txt, absent for words
// only), and receives the hand-off files. The library gets the terms of that scheme.
#include <cstdio>
#include <string>
#include <vector>

#include "common/line_reader.h"
#include "doc_classifier/doc_classifier.h"
#include "client/term_scheme.h"
#include "training/classifier/doc_line.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: clf-classify DIR/ DOCS OUT\n");
        return 2;
    }
    client::TermScheme scheme;
    if (common::Status loaded = client::loadTermScheme(argv[1], scheme); !loaded) {
        std::fprintf(stderr, "clf-classify: %s\n", loaded.message().c_str());
        return 1;
    }
    if (!LoadSource(argv[1])) return 1;
    std::FILE* docs = std::fopen(argv[2], "rb");
    std::FILE* out = std::fopen(argv[3], "wb");
    if (!docs || !out) {
        std::fprintf(stderr, "clf-classify: cannot open %s or %s\n", argv[2], argv[3]);
        return 1;
    }
    void* classifier = CreateClassifier();
    std::string line;
    std::vector<std::string> words, terms;
    char answer[64];
    while (common::readLine(docs, line)) {
        training::docWords(line, words);
        client::buildTerms(scheme, words, terms);
        Classification(classifier, terms, answer);
        std::fprintf(out, "%s\n", answer);
    }
    releaseClassifier(classifier);
    releasesource();
    std::fclose(docs);
    return std::fclose(out) == 0 ? 0 : 1;
}
