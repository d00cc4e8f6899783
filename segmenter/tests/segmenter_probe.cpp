// Prints the tokens of each UTF-8 line of standard input, for the equivalence tests:
//   segmenter_probe pos [RESOURCE_DIR]   one line per input line, "start:end:pos" tokens
//                                        with "|" between sentences (the raw-text steps)
//   segmenter_probe words | search       "start:end" of jieba's default / search cut
// A line that is no UTF-8 gives "!utf8"; a failure "!" and the message.
#include <iostream>
#include <string>

#include "segmenter/raw_text_segmenter.h"
#include "segmenter/unicode_text.h"

using namespace segmenter;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: segmenter_probe pos [DIR] | words | search\n";
        return 2;
    }
    const std::string mode = argv[1];
    std::shared_ptr<const SegmenterTables> tables;
    common::Status status = SegmenterTables::shared(SegmenterTables::defaultPath(), tables);
    if (!status.ok()) {
        std::cerr << status.message() << "\n";
        return 1;
    }
    RawTextSettings settings;
    if (argc > 2) status = readRawTextSettings(argv[2], settings);
    std::unique_ptr<RawTextSegmenter> raw;
    if (status.ok()) status = RawTextSegmenter::open(tables, settings, raw);
    if (!status.ok()) {
        std::cerr << status.message() << "\n";
        return 1;
    }
    Dictionary plain(tables);
    WordCutter words(plain);
    RawTextWork work;
    std::vector<RawToken> tokens;
    std::vector<RawSentence> sentences;
    std::vector<Token> cut;
    std::vector<char32_t> cps;
    std::string line, out;
    while (std::getline(std::cin, line)) {
        size_t bad = 0;
        // Lines hold their text with \n written as \x01 (the probe reads by lines).
        for (char& c : line)
            if (c == '\x01') c = '\n';
        if (!decodeUtf8(line, cps, nullptr, bad)) {
            std::cout << "!utf8\n";
            continue;
        }
        out.clear();
        if (mode == "pos") {
            tokens.clear();
            sentences.clear();
            status = raw->segment(cps.data(), cps.size(), work, tokens, sentences);
            if (!status.ok()) {
                std::cout << "!" << status.message() << "\n";
                continue;
            }
            for (size_t s = 0; s < sentences.size(); ++s) {
                if (s > 0) out += " |";
                for (uint32_t k = 0; k < sentences[s].tokenCount; ++k) {
                    const RawToken& t = tokens[sentences[s].firstToken + k];
                    out += " " + std::to_string(t.start) + ":" + std::to_string(t.end) + ":" + raw->posNames()[t.pos];
                }
            }
        } else {
            cut.clear();
            if (mode == "words")
                words.cut(cps.data(), cps.size(), work.cut, cut);
            else
                words.cutForSearch(cps.data(), cps.size(), work.cut, cut);
            for (const Token& t : cut) out += " " + std::to_string(t.start) + ":" + std::to_string(t.end);
        }
        std::cout << out << "\n";
    }
    return 0;
}
