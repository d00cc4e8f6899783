// doc-classify: prints the category of each document through the doc_classifier library.
// One document per line, words separated by spaces. The library writes its two hand-off
// files next to the resource files, so the program works in a private directory of links
// to them: the resources may be read-only and several runs may share them. The terms
// handed to the library are those of the resources' term scheme (TermScheme.txt): the
// words, and character n-grams of the words written together when the model wants them.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "doc_classifier/doc_classifier.h"
#include "doc_classifier/svm_model_check.h"
#include "doc_classifier/term_scheme.h"
#include "tools/cli.h"

namespace {

// Classifies documents one line at a time, after checking the resources under their own paths and
// only then building the private directory that the library loads from. Each line passes from the
// user's encoding to GBK, is split into words, turned into terms, handed to the library as C
// strings and converted back for output. The directory's paths sit in globals, because the exit
// handler and the signal handler must reach them without arguments. Library calls that may print
// run inside an output capture, and captured paths are rewritten to the user's before they are
// shown.
constexpr const char* kProgram = "doc-classify";
constexpr const char* kResourceFiles[] = {"Source.dat", "SVMModel"};
constexpr const char* kHandOffFiles[] = {"SVMTestFile.dat", "resultFile.dat"};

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
        "  --help           show this help and exit\n"
        "\n"
        "A line that is not valid in the input encoding or holds a NUL byte is reported on\n"
        "standard error with its line number and gives an empty output line. A UTF-8\n"
        "byte-order mark at the start of a file is skipped. When standard error is a terminal,\n"
        "a progress line shows the number of lines done.\n"
        "Exit status: 0 success, 1 an input file could not be read, 2 bad options or missing\n"
        "or broken resources.\n",
        cli::bundledResources("classifier").c_str());
}

struct Options {
    cli::Encoding encoding = cli::Encoding::Utf8;
    // Empty stands for the bundled directory, which run() fills in.
    std::string resources;
    std::vector<std::string> files;
};

// Reads the options; returns -1 to go on, else the exit status.
int parseOptions(int argc, char** argv, Options& options) {
    // Only the two names listed here reach the lambda, so whatever is not --encoding is taken as
    // --resources. A new option needs its own test in the lambda as well as a place in the list,
    // or its value would land in resources.
    return cli::readOptions(argc, argv, kProgram, printHelp, {"--encoding", "--resources"}, options.files,
                            [&](const std::string& name, const std::string& value) {
                                if (name == "--encoding") return cli::applyEncoding(value, options.encoding);
                                options.resources = value;
                                return std::string();
                            });
}

// The private working directory: links to the resource files, and the hand-off files the
// library writes. Removed at exit, also on SIGINT/SIGTERM/SIGHUP/SIGPIPE.
char gWorkDir[4096];
// Holds the two hand-off paths first, then the two resource links; a name added to either list
// needs another slot. An empty entry means not yet set. 4200 bytes fit the longest directory
// (4095), a slash and a 15-character name.
char gWorkFiles[4][4200];

// Also runs inside a signal handler, so it uses only plain char arrays, unlink and rmdir, and no
// allocation. unlink on a link removes the link and leaves the user's resource file alone. The
// files must go first, since rmdir fails on a directory that is not empty.
void removeWorkDir() {
    if (!gWorkDir[0]) return;
    for (const char* path : gWorkFiles)
        if (path[0]) ::unlink(path);
    ::rmdir(gWorkDir);
}

// Cleans up first because the default action ends the process without running atexit handlers.
// Raising the signal again lets the parent see death by that signal instead of an ordinary exit
// status.
void onSignal(int signal) {
    removeWorkDir();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

bool makeWorkDir(const std::string& resources) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/doc-classify.XXXXXX";
    // Keeps the strcpy below within gWorkDir: a pattern of 4064 bytes or more falls back to /tmp.
    // The suffix takes 20 bytes, so a TMPDIR of 4043 bytes is still used and one of 4044 is not.
    if (pattern.size() >= sizeof gWorkDir - 32) pattern = "/tmp/doc-classify.XXXXXX";
    std::strcpy(gWorkDir, pattern.c_str());
    if (!::mkdtemp(gWorkDir)) {
        // mkdtemp fills in the X's in place. On failure the empty string tells removeWorkDir and
        // withUserPaths that there is no directory.
        gWorkDir[0] = '\0';
        cli::complain(kProgram, "cannot make a working directory in " + pattern + ": " + std::strerror(errno));
        return false;
    }
    // Registered before any link is made, so a failure halfway through the links still gets
    // cleaned up.
    std::atexit(removeWorkDir);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(s, onSignal);
    int k = 0;
    for (const char* name : kHandOffFiles)
        std::snprintf(gWorkFiles[k++], sizeof gWorkFiles[0], "%s/%s", gWorkDir, name);
    for (const char* name : kResourceFiles) {
        std::snprintf(gWorkFiles[k], sizeof gWorkFiles[0], "%s/%s", gWorkDir, name);
        // A relative link target is resolved from the directory of the link, so "models/SVMModel"
        // would point inside the working directory unless made absolute.
        const std::string target = cli::absolutePath(resources + "/" + name);
        if (::symlink(target.c_str(), gWorkFiles[k]) != 0) {
            cli::complain(kProgram, std::string("cannot link ") + target + ": " + std::strerror(errno));
            return false;
        }
        ++k;
    }
    return true;
}

// A library message with the private working directory's links named by the user's files.
std::string withUserPaths(std::string text, const std::string& dir) {
    const std::string work = std::string(gWorkDir) + "/";
    const std::string user = dir + (dir.empty() || dir.back() == '/' ? "" : "/");
    // With the working directory /tmp/doc-classify.Ab12Cd and dir "models",
    // "/tmp/doc-classify.Ab12Cd/SVMModel" becomes "models/SVMModel". Stepping over the inserted
    // text keeps a match inside it from being replaced again. Without a working directory the
    // search string would be just "/", hence the gWorkDir test.
    for (size_t at = 0; gWorkDir[0] && (at = text.find(work, at)) != std::string::npos; at += user.size())
        text.replace(at, work.size(), user);
    return text;
}

bool loadClassifierResources(const std::string& dir, doccls::TermScheme& scheme) {
    if (!cli::isDirectory(dir)) {
        cli::complain(kProgram, "no classifier resources: " + dir + " is not a directory (use --resources DIR)");
        return false;
    }
    std::string missing;
    // Collects the names so that one message can list both, as "Source.dat, SVMModel".
    for (const char* file : kResourceFiles)
        if (!cli::isFile(dir + "/" + file)) missing += std::string(missing.empty() ? "" : ", ") + file;
    if (!missing.empty()) {
        cli::complain(kProgram, "no classifier resources in " + dir + ": missing " + missing);
        return false;
    }
    // LIBSVM's reader trusts the model file, so the model is checked before it is used, and
    // the message names the user's file.
    std::string model;
    const std::string modelPath = dir + (dir.back() == '/' ? "" : "/") + "SVMModel";
    if (nlp::Status checked = doccls::checkSvmModelFile(modelPath.c_str(), model); !checked) {
        cli::complain(kProgram, "broken classifier resources in " + dir + ": damaged model file " + modelPath + ": " +
                                    checked.message());
        return false;
    }
    model = std::string();
    // The term scheme is read from dir itself; it is not among the linked files.
    if (nlp::Status loaded = doccls::loadTermScheme(dir, scheme); !loaded) {
        cli::complain(kProgram, "broken classifier resources: " + loaded.message());
        return false;
    }
    if (!makeWorkDir(dir)) return false;
    cli::OutputCapture capture;
    capture.begin();
    const bool loaded = LoadSource((std::string(gWorkDir) + "/").c_str());
    // The descriptors must be restored before complain is called, or its message would go into the
    // capture file. On success the printed text is dropped.
    const std::string printed = capture.end();
    if (!loaded) {
        const std::string why = withUserPaths(cli::messagesAsText(printed), dir);
        cli::complain(kProgram, "broken classifier resources in " + dir + (why.empty() ? "" : ": " + why));
        return false;
    }
    return true;
}

// Splits a document into its words (runs of spaces or tabs separate them).
void splitWords(const std::string& text, std::vector<std::string>& words) {
    words.clear();
    size_t pos = 0;
    while (pos < text.size()) {
        // For " ab  c" the first word runs from 1 to 3 and the second from 5 to the end, 6. Blank
        // text gives no words. Searching bytes cannot cut a GBK character, since second bytes
        // start at 0x40, above space and tab.
        const size_t start = text.find_first_not_of(" \t", pos);
        if (start == std::string::npos) break;
        size_t end = text.find_first_of(" \t", start);
        if (end == std::string::npos) end = text.size();
        words.emplace_back(text, start, end - start);
        pos = end;
    }
}

int run(const Options& options) {
    const std::string dir = options.resources.empty() ? cli::bundledResources("classifier") : options.resources;
    doccls::TermScheme scheme;
    if (!loadClassifierResources(dir, scheme)) return cli::kExitUsage;
    void* classifier = CreateClassifier();
    if (!classifier) {
        cli::complain(kProgram, "out of memory");
        return cli::kExitUsage;
    }

    cli::EdgeCodec codec(options.encoding);
    cli::InputLines input(kProgram, options.files);
    input.setSkipUtf8Bom(options.encoding == cli::Encoding::Utf8);
    const bool interactive = input.interactive();
    cli::Progress progress(kProgram);
    cli::OutputCapture capture;  // the library reports prediction failures on its own
    std::string text, gbk, result;
    std::vector<std::string> words, terms;
    std::vector<const char*> pointers;
    char out[256];
    size_t number = 0;
    int status = cli::kExitOk;
    while (input.next(text, number)) {
        // A rejected line leaves this empty and still reaches the write below, which keeps output
        // lines in step with input lines.
        result.clear();
        // No length limit is set on input, so this is the NUL byte case; the terms go out as C
        // strings and would be cut there.
        if (!input.problem().empty()) {
            cli::complain(kProgram, input.currentName() + ", line " + std::to_string(number) + ": " + input.problem() +
                                        "; no category");
        } else if (!codec.toGbk(text, gbk)) {
            cli::complain(kProgram, input.currentName() + ", line " + std::to_string(number) + ": " +
                                        cli::invalidTextProblem(options.encoding) + "; no category");
        } else {
            splitWords(gbk, words);
            doccls::buildTerms(scheme, words, terms);
            pointers.clear();
            // The pointers borrow from terms and hold only until buildTerms next changes it, so
            // they are rebuilt for each document.
            for (const std::string& term : terms) pointers.push_back(term.c_str());
            capture.begin();
            const int length = ClassificationN(classifier, pointers.data(), int(pointers.size()), out, sizeof out);
            const std::string printed = capture.end();
            if (length <= 0) {
                // Only the prediction step fails this way, and then it fails for every document.
                const std::string why = withUserPaths(cli::messagesAsText(printed), dir);
                cli::complain(kProgram, "broken classifier resources in " + dir + ": the model cannot be used" +
                                            (why.empty() ? "" : ": " + why));
                // Leaves the loop before the write, so this document gets no output line. Keeping
                // the status instead of returning lets the release calls and the final flush run.
                status = cli::kExitUsage;
                break;
            }
            codec.fromGbk(std::string_view(out, std::strlen(out)), result);
        }
        std::fwrite(result.data(), 1, result.size(), stdout);
        std::fputc('\n', stdout);
        if (interactive) std::fflush(stdout);
        progress.advance(1);
    }
    progress.finish();
    releaseClassifier(classifier);
    releasesource();
    // Output is buffered, so a full disk may show only at this flush; ferror catches writes that
    // failed earlier. A failed write decides the exit status ahead of a broken model, which in
    // turn comes before an unreadable input file.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        cli::complain(kProgram, "cannot write the output");
        return cli::kExitInput;
    }
    if (status != cli::kExitOk) return status;
    return input.failed() ? cli::kExitInput : cli::kExitOk;
}

}  // namespace

// Returning from main runs the atexit handler, so the working directory also goes after an
// exception that guardedMain has reported.
int main(int argc, char** argv) { return cli::guardedMain<Options>(kProgram, argc, argv, parseOptions, run); }
