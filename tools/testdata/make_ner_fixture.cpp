// Writes a small tagger resource directory for the tests of the programs, the Python
// package and the README examples: two templates (the word's part of speech, the word),
// a model that starts a person at every "nh" word, a place at every "ns" word, an
// organisation at every "ni" word and another name at every "nz" word, and rule files
// that redraw "nz n" as an organisation when the last word is 公司.
// Usage: make_ner_fixture DIR
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>
#include <filesystem>

#include "common/gbk.h"
#include "ne_tagger/maxent/maxent_writer.h"

namespace {

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_ner_fixture DIR\n");
        return 2;
    }
    try {
        const std::string dir = argv[1];
        std::filesystem::create_directories(dir);
        writeFile(dir + "/Template.dic", "P0\nW0\n");
        maxent::ModelData model;
        // Slot 3 is empty, so every word has the feature "3_NULL": it leans towards "O".
        model.outcomes = {"O", "B-Nh", "B-Ns", "B-Ni", "B-Nz"};
        model.predicates = {"1_nh", "1_ns", "1_ni", "1_nz", "3_NULL"};
        model.outcomeIds = {{1}, {2}, {3}, {4}, {0}};
        model.values = {5.0, 5.0, 5.0, 5.0, 2.0};
        maxent::writeTextModel(dir + "/MEneBIO", model);
        writeFile(dir + "/rulefilelist.txt", "/patterns.txt 0\n/ni_end.txt 2\n");
        // The first line's pattern family is never used, hence the placeholder line.
        writeFile(dir + "/patterns.txt", "zz zz #1 *1\nnz n #1 *2\n");
        writeFile(dir + "/ni_end.txt", nlp::toGbk("公司\n"));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_ner_fixture: %s\n", e.what());
        return 1;
    }
    return 0;
}
