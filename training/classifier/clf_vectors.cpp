// clf-vectors: the classifier's training side of doc_classifier's own code.
//
//   clf-vectors source TABLES OUT      write OUT (a Source.dat) from a table text file
//   clf-vectors vectors DIR/ DOCS OUT  LIBSVM lines for segmented documents, computed with
//                                      the Source.dat in DIR exactly as classification does,
//                                      on the terms of DIR's term scheme (TermScheme.txt)
//   clf-vectors terms DIR/ DOCS OUT    the terms of DIR's term scheme for each document, one
//                                      document a line, separated by spaces
//   clf-vectors dump DIR/              print the tables the loader reads from DIR/Source.dat
//
// All texts are GBK bytes passed through unchanged. TABLES has one tab-separated record a
// line, in file order:
//   average<TAB>X          the average document length
//   label<TAB>NAME         the next label record (class 0, 1, ...)
//   term<TAB>T<TAB>W       the next vocabulary term with weight W and no merge record
//   term<TAB>T<TAB>W<TAB>K the same with the merge record T -> K (K may be empty)
// DOCS has one document a line: an integer label, a tab, the words separated by spaces.
// Every text keeps room for its NUL: terms at most 29 bytes, keys and labels at most 9.
// Numbers are read with strtod, so a shortest round-trip decimal gives the exact double.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/line_reader.h"
#include "doc_classifier/classifier_source.h"
#include "client/term_scheme.h"
#include "doc_classifier/term_weighting.h"

namespace {

std::vector<std::string_view> split(std::string_view line, char separator) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        size_t end = line.find(separator, start);
        fields.push_back(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return fields;
        start = end + 1;
    }
}

bool parseDouble(std::string_view text, double& value) {
    std::string copy(text);
    char* end = nullptr;
    errno = 0;
    value = std::strtod(copy.c_str(), &end);
    return !copy.empty() && end == copy.c_str() + copy.size() && errno == 0;
}

bool parseInt(std::string_view text, int& value) {
    std::string copy(text);
    char* end = nullptr;
    errno = 0;
    long parsed = std::strtol(copy.c_str(), &end, 10);
    if (copy.empty() || end != copy.c_str() + copy.size() || errno != 0 || parsed < -2147483647L ||
        parsed > 2147483647L)
        return false;
    value = int(parsed);
    return true;
}

// Longest text of each kind: its field less the terminating NUL.
constexpr size_t kTermBytes = doc_classifier::kVocabularyRecord - 1;
constexpr size_t kKeyBytes = doc_classifier::kMergeKeyField - 1;
constexpr size_t kLabelBytes = doc_classifier::kLabelRecord - 1;

int fail(const std::string& message) {
    std::fprintf(stderr, "clf-vectors: %s\n", message.c_str());
    return 1;
}

// Reads the table text into the writer's file-order form.
bool readTables(const std::string& path, doc_classifier::SourceFileData& data, std::string& error) {
    std::string text;
    if (!common::readWholeFile(path, text)) {
        error = "cannot read " + path;
        return false;
    }
    common::LineCursor lines(text);
    std::string_view line;
    bool haveAverage = false;
    for (int number = 1; lines.next(line); ++number) {
        if (line.empty()) continue;
        const auto fields = split(line, '\t');
        const std::string where = path + ":" + std::to_string(number) + ": ";
        if (fields[0] == "average" && fields.size() == 2) {
            if (!parseDouble(fields[1], data.averageLength)) {
                error = where + "bad average";
                return false;
            }
            haveAverage = true;
        } else if (fields[0] == "label" && fields.size() == 2) {
            if (fields[1].size() > kLabelBytes) {
                error = where + "label name longer than " + std::to_string(kLabelBytes) + " bytes";
                return false;
            }
            data.labels.emplace_back(fields[1]);
        } else if (fields[0] == "term" && (fields.size() == 3 || fields.size() == 4)) {
            double weight = 0;
            if (fields[1].empty() || !parseDouble(fields[2], weight)) {
                error = where + "bad term record";
                return false;
            }
            if (fields[1].size() > kTermBytes || (fields.size() == 4 && fields[3].size() > kKeyBytes)) {
                error = where + "term longer than " + std::to_string(kTermBytes) + " bytes or key longer than " +
                        std::to_string(kKeyBytes);
                return false;
            }
            data.vocabulary.emplace_back(fields[1]);
            data.weightTable.emplace_back(std::string(fields[1]), weight);
            if (fields.size() == 4) data.mergeTable.emplace_back(std::string(fields[1]), std::string(fields[3]));
        } else {
            error = where + "unknown record";
            return false;
        }
    }
    if (!haveAverage) {
        error = path + ": no average record";
        return false;
    }
    return true;
}

int writeSource(const std::string& tablesPath, const std::string& outPath) {
    doc_classifier::SourceFileData data;
    std::string error;
    if (!readTables(tablesPath, data, error)) return fail(error);
    if (common::Status written = doc_classifier::writeSourceFile(outPath, data); !written)
        return fail(written.message());
    return 0;
}

bool loadDir(doc_classifier::ClassifierSource& source, const std::string& dir) {
    // The loader reports its own problems on standard output; keep that stream for data.
    return doc_classifier::loadSourceFile(source, dir);
}

int writeVectors(const std::string& dir, const std::string& docsPath, const std::string& outPath) {
    doc_classifier::ClassifierSource source;
    if (!loadDir(source, dir)) return fail("cannot load " + dir + "Source.dat");
    client::TermScheme scheme;
    if (common::Status loaded = client::loadTermScheme(dir, scheme); !loaded) return fail(loaded.message());
    std::string text;
    if (!common::readWholeFile(docsPath, text)) return fail("cannot read " + docsPath);
    std::FILE* out = std::fopen(outPath.c_str(), "wb");
    if (!out) return fail("cannot write " + outPath);
    doc_classifier::DocumentVectorizer vectorizer;
    std::vector<std::string> words, terms;
    common::LineCursor lines(text);
    std::string_view line;
    std::string buffer;
    for (int number = 1; lines.next(line); ++number) {
        size_t tab = line.find('\t');
        int label = 0;
        if (tab == std::string_view::npos || !parseInt(line.substr(0, tab), label)) {
            std::fclose(out);
            return fail(docsPath + ":" + std::to_string(number) + ": expected LABEL<TAB>WORDS");
        }
        words.clear();
        for (auto word : split(line.substr(tab + 1), ' '))
            if (!word.empty()) words.emplace_back(word);
        client::buildTerms(scheme, words, terms);
        vectorizer.vectorize(source, terms);
        buffer += vectorizer.libsvmLine(label);
        if (buffer.size() > (1u << 20)) {
            std::fwrite(buffer.data(), 1, buffer.size(), out);
            buffer.clear();
        }
    }
    std::fwrite(buffer.data(), 1, buffer.size(), out);
    if (std::fclose(out) != 0) return fail("cannot write " + outPath);
    return 0;
}

int writeTerms(const std::string& dir, const std::string& docsPath, const std::string& outPath) {
    client::TermScheme scheme;
    std::string text;
    if (common::Status loaded = client::loadTermScheme(dir, scheme); !loaded) return fail(loaded.message());
    if (!common::readWholeFile(docsPath, text)) return fail("cannot read " + docsPath);
    std::string out;
    std::vector<std::string> words, terms;
    common::LineCursor lines(text);
    std::string_view line;
    while (lines.next(line)) {
        const size_t tab = line.find('\t');
        words.clear();
        for (auto word : split(line.substr(tab == std::string_view::npos ? 0 : tab + 1), ' '))
            if (!word.empty()) words.emplace_back(word);
        client::buildTerms(scheme, words, terms);
        for (size_t k = 0; k < terms.size(); ++k) (out += k ? " " : "") += terms[k];
        out += '\n';
    }
    std::FILE* file = std::fopen(outPath.c_str(), "wb");
    if (!file) return fail("cannot write " + outPath);
    std::fwrite(out.data(), 1, out.size(), file);
    return std::fclose(file) == 0 ? 0 : fail("cannot write " + outPath);
}

int dump(const std::string& dir) {
    doc_classifier::ClassifierSource source;
    if (!loadDir(source, dir)) return fail("cannot load " + dir + "Source.dat");
    std::printf("average\t%.17g\n", source.averageLength);
    for (const auto& [term, number] : source.vocabulary) std::printf("vocab\t%s\t%d\n", term.c_str(), int(number));
    for (const auto& [term, key] : source.mergeTable) std::printf("merge\t%s\t%s\n", term.c_str(), key.c_str());
    for (const auto& [term, weight] : source.weightTable) std::printf("weight\t%s\t%.17g\n", term.c_str(), weight);
    for (const auto& [number, name] : source.labelTable) std::printf("label\t%d\t%s\n", int(number), name.c_str());
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "source") return writeSource(args[1], args[2]);
    if (args.size() == 4 && args[0] == "vectors") return writeVectors(args[1], args[2], args[3]);
    if (args.size() == 4 && args[0] == "terms") return writeTerms(args[1], args[2], args[3]);
    if (args.size() == 2 && args[0] == "dump") return dump(args[1]);
    std::fprintf(stderr,
                 "usage: clf-vectors source TABLES OUT\n"
                 "       clf-vectors vectors DIR/ DOCS OUT\n"
                 "       clf-vectors terms DIR/ DOCS OUT\n"
                 "       clf-vectors dump DIR/\n");
    return 2;
}
