// doc-classify: prints the category of each document through the client layer's
// classifier engine, which computes it in memory as the doc_classifier library does (no
// hand-off files, so the resources may be read-only and any number of runs may share
// them). One document per line, words separated by spaces; the engine builds the terms of
// the resources' term scheme (TermScheme.txt) from them.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/classifier_engine.h"
#include "common/gbk.h"
#include "tools/cli.h"
#include "tools/edge_codec.h"
#include "tools/input_lines.h"
#include "tools/progress.h"

namespace {

constexpr const char* kProgram = "doc-classify";
// Longest document line classified by default, in bytes: a bound on the memory a line
// without line ends (a binary file, /dev/zero) can take.
constexpr size_t kDefaultMaxLineBytes = 1000000;

// The whole text is a printf format: its %s and %zu take the two arguments at the end in that
// order, and a literal percent sign would have to be doubled.
void printHelp() {
    std::printf(
        "Usage: doc-classify [OPTION]... [FILE]...\n"
        "Prints the category of each document: one document per line, its words separated by\n"
        "spaces, for example\n"
        "  \xE7\x90\x83\xE9\x98\x9F \xE8\xB5\xA2\xE5\xBE\x97 \xE6\xAF\x94\xE8\xB5\x9B\n"
        "Reads the FILEs in turn, or standard input when there are none (\"-\" also means\n"
        "standard input), and writes one category line per input line: one name, two names\n"
        "joined by \" or \" when they are close, or the classifier's message when the document\n"
        "holds no known word.\n"
        "\n"
        "Options:\n"
        "  --encoding E     utf8 (default) or gbk, for input and output\n"
        "  --resources DIR  classifier resource directory (Source.dat, SVMModel and, when the\n"
        "                   model was trained on more than the words, TermScheme.txt); it is\n"
        "                   only read. Default: the bundled resources,\n"
        "                   %s\n"
        "  --max-line-bytes N  longest document line to classify, in bytes (default %zu;\n"
        "                   0: no limit); a longer line is reported, not kept, and gives an\n"
        "                   empty output line\n"
        "  --help           show this help and exit\n"
        "\n"
        "A line that is not valid in the input encoding or holds a NUL byte is reported on\n"
        "standard error with its line number and gives an empty output line. A UTF-8\n"
        "byte-order mark at the start of a file is skipped. When standard error is a terminal,\n"
        "a progress line shows the number of lines done.\n"
        "Exit status: 0 success, 1 an input file could not be read, 2 bad options or missing\n"
        "or broken resources.\n",
        tools::bundledResources("classifier").c_str(), kDefaultMaxLineBytes);
}

// The defaults here are what a run without options uses, since guardedMain starts from a freshly
// built object. An empty file list means standard input.
struct Options {
    tools::Encoding encoding = tools::Encoding::Utf8;
    std::string resources;
    bool resourcesGiven = false;
    size_t maxLineBytes = kDefaultMaxLineBytes;
    std::vector<std::string> files;
};

// Reads the options; returns -1 to go on, else the exit status.
int parseOptions(int argc, char** argv, Options& options) {
    // Capturing options by reference is fine here because readOptions calls the lambda only before
    // it returns. Plain arguments go straight into options.files.
    return tools::readOptions(argc, argv, kProgram, printHelp, {"--encoding", "--resources", "--max-line-bytes"},
                              options.files, [&](const std::string& name, const std::string& value) {
                                  if (name == "--encoding") return tools::applyEncoding(value, options.encoding);
                                  if (name == "--max-line-bytes") {
                                      char* end = nullptr;
                                      const unsigned long long n = std::strtoull(value.c_str(), &end, 10);
                                      // For "12k" the parse stops at the 'k', so *end is not the
                                      // terminator and the value is refused. The empty string
                                      // would pass that test, and strtoull accepts a minus sign
                                      // and wraps the number round, so both are checked
                                      // separately.
                                      if (value.empty() || *end != '\0' || value[0] == '-')
                                          return "--max-line-bytes needs a number of bytes, not '" + value + "'";
                                      // Zero is stored as it is and means no limit to InputLines.
                                      options.maxLineBytes = size_t(n);
                                      return std::string();
                                  }
                                  if (value.empty()) return std::string("--resources needs a directory");
                                  options.resources = value;
                                  // The flag, not the text of the path, decides in run() whether
                                  // the bundled directory is used. When the option is repeated,
                                  // the last directory wins.
                                  options.resourcesGiven = true;
                                  return std::string();
                              });
}

// Splits a document into its words (runs of spaces or tabs separate them).
void splitWords(const std::string& text, std::vector<std::string>& words) {
    // The caller reuses the vector from line to line, so words of the previous document must go
    // first.
    words.clear();
    size_t pos = 0;
    while (pos < text.size()) {
        // Searching byte by byte cannot cut a character: neither UTF-8 nor GBK uses the space or
        // tab byte inside a multi-byte character. For " a  b" the words are "a" and "b"; a text of
        // blanks gives none.
        const size_t start = text.find_first_not_of(" \t", pos);
        if (start == std::string::npos) break;
        size_t end = text.find_first_of(" \t", start);
        if (end == std::string::npos) end = text.size();
        words.emplace_back(text, start, end - start);
        pos = end;
    }
}

// Each line goes through the codec to GBK, is split into words and classified, and the label is
// converted back. Every line that is read yields one output line, empty when it was refused, so
// input and output stay aligned; only a failing classifier ends the loop early.
int run(const Options& options) {
    const std::string dir = options.resourcesGiven ? options.resources : tools::bundledResources("classifier");
    client::LoadOutcome outcome;
    std::string message;
    const std::unique_ptr<client::ClassifierEngine> engine = client::ClassifierEngine::open(dir, outcome, message);
    // A null engine means the resources could not be opened. The hint about --resources is added
    // only when they are missing, as another directory is then the likely cure.
    if (!engine) {
        tools::complain(kProgram, message + (outcome == client::LoadOutcome::Missing ? " (use --resources DIR)" : ""));
        return tools::kExitUsage;
    }

    tools::EdgeCodec codec(options.encoding);
    tools::InputLines input(kProgram, options.files);
    input.setSkipUtf8Bom(options.encoding == tools::Encoding::Utf8);
    input.setMaxLineBytes(options.maxLineBytes);
    const bool interactive = input.interactive();
    tools::Progress progress(kProgram);
    std::string text, gbk, label, result;
    std::vector<std::string> words, utf8Words;
    // Set inside the else-if condition below and read only in the branch after it, so a value left
    // over from an earlier line is never used.
    bool converted = false;
    size_t number = 0;
    int status = tools::kExitOk;
    while (input.next(text, number)) {
        // Clearing here is what makes a refused line come out empty instead of repeating the
        // previous category.
        result.clear();
        // Checked before any conversion: a line over the limit arrives emptied and would otherwise
        // be classified as an empty document.
        if (!input.problem().empty()) {
            tools::complain(kProgram, input.currentName() + ", line " + std::to_string(number) + ": " +
                                          input.problem() + "; no category");
        } else if (!(converted = codec.toGbk(text, gbk)) &&
                   (options.encoding != tools::Encoding::Utf8 || !common::isValidUtf8(text))) {
            // Reached for invalid GBK or malformed UTF-8. A well-formed UTF-8 line that merely has
            // no full GBK form goes on to the next branch.
            tools::complain(kProgram, input.currentName() + ", line " + std::to_string(number) + ": " +
                                          tools::invalidTextProblem(options.encoding) + "; no category");
        } else {
            if (!converted) {
                // Well-formed UTF-8 with characters GBK lacks (U+FFFD, say): the words that
                // have a GBK form are classified, the others left out.
                splitWords(text, utf8Words);
                // From here words holds GBK, as the engine gets it in the other branch too, and
                // gbk serves as scratch for one word at a time. With three words of which one
                // cannot be converted, two are classified and the message says "1 word left out".
                words.clear();
                size_t left = 0;
                for (const std::string& word : utf8Words) {
                    if (codec.toGbk(word, gbk))
                        words.push_back(gbk);
                    else
                        ++left;
                }
                tools::complain(kProgram, input.currentName() + ", line " + std::to_string(number) +
                                              ": has characters with no GBK form; " + std::to_string(left) +
                                              (left == 1 ? " word" : " words") + " left out");
            } else {
                splitWords(gbk, words);
            }
            if (common::Status classified = engine->classify(words, label); !classified) {
                // Only the prediction fails this way, and then it fails for every document.
                tools::complain(kProgram, "broken classifier resources: " + classified.message());
                // The status is kept and the loop left, not the function, so the progress line is
                // still finished and the categories already printed are flushed. The current line
                // gets no output.
                status = tools::kExitUsage;
                break;
            }
            codec.fromGbk(label, result);
        }
        std::fwrite(result.data(), 1, result.size(), stdout);
        std::fputc('\n', stdout);
        // Someone typing lines at a terminal sees each category at once; other runs keep the
        // cheaper buffering.
        if (interactive) std::fflush(stdout);
        progress.advance(1);
    }
    progress.finish();
    // The flush brings out a failure on data still buffered, and ferror one from an earlier write.
    // This check comes first, so a failed write gives status 1 even after a classifier failure.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        tools::complain(kProgram, std::string("cannot write the output: ") + std::strerror(errno));
        return tools::kExitInput;
    }
    // A classifier failure (2) takes precedence over an unreadable input file (1).
    if (status != tools::kExitOk) return status;
    return input.failed() ? tools::kExitInput : tools::kExitOk;
}

}  // namespace

// parseOptions returns -1 to let run start; 0 after --help or 2 after a bad option becomes the
// exit status directly.
int main(int argc, char** argv) { return tools::guardedMain<Options>(kProgram, argc, argv, parseOptions, run); }
