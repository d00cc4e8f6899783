// What ner-tag and doc-classify share: option reading, the bundled resource directory,
// encoding conversion at the edges (the libraries work on GBK only), capture of what a
// library prints while it loads, input lines with their numbers, and the progress line.
#pragma once
#include <cstdio>
#include <exception>
#include <functional>
#include <iconv.h>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// Exit statuses of both programs.
constexpr int kExitOk = 0;
constexpr int kExitInput = 1;  // an input file could not be read; the others were processed
constexpr int kExitUsage = 2;  // bad options, or missing or broken resources

enum class Encoding { Utf8, Gbk };

// The command line, read by the caller option by option: "--name value", "--name=value"
// and plain arguments (files; "-" is standard input; "--" ends the options).
class Arguments {
public:
    Arguments(int argc, char** argv) : argv_(argv + 1, argv + argc) {}
    // Moves to the next argument; false at the end.
    bool next();
    bool isOption() const { return isOption_; }
    const std::string& name() const { return name_; }  // the option name or the plain argument
    // The option's value; false (with a message) when it has none.
    bool value(std::string& out);

private:
    std::vector<std::string> argv_;
    size_t pos_ = 0;
    bool optionsEnded_ = false;
    bool isOption_ = false;
    std::string name_;
    bool hasInlineValue_ = false;
    std::string inlineValue_;
};

// Writes "PROGRAM: message" and a line end to standard error.
void complain(const char* program, const std::string& message);

bool parseEncoding(const std::string& text, Encoding& out);
// parseEncoding for an option value: "" when it is known, else the usage message.
std::string applyEncoding(const std::string& value, Encoding& out);
// Why a line cannot be converted: "not valid UTF-8", "not valid GBK text".
const char* invalidTextProblem(Encoding encoding);
// The same for the line `text` that EdgeCodec::toGbk refused: "has characters with no GBK
// form" for well-formed UTF-8.
const char* textProblem(Encoding encoding, std::string_view text);

// The option outline both programs share. Plain arguments are files; --help and -h print
// the help; every other option must be one of `valued` and have a value, which `apply`
// takes, returning "" or the usage message. Returns -1 to go on, else the exit status
// (kExitOk after the help; kExitUsage after "PROGRAM: message" and the hint to --help).
using ApplyOption = std::function<std::string(const std::string& name, const std::string& value)>;
int readOptions(int argc, char** argv, const char* program, void (*printHelp)(), const std::vector<std::string>& valued,
                std::vector<std::string>& files, const ApplyOption& apply);

// The bundled resource directory `name` ("ner", "classifier"): <executable dir>/
// NLP_RESOURCES_FROM_BIN/name. The build tree mirrors the installed layout, so the same
// relative path serves both.
std::string bundledResources(const std::string& name);

bool isDirectory(const std::string& path);
bool isFile(const std::string& path);
std::string absolutePath(const std::string& path);

// One direction of conversion with a kept iconv descriptor; not shared between threads.
class Converter {
public:
    Converter(const char* to, const char* from);
    ~Converter();
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    // False when `in` is not valid in the source encoding or has no form in the target.
    bool convert(std::string_view in, std::string& out);

private:
    iconv_t cd_;
};

// Converts between the user's encoding and GBK. With GBK on the outside, input is only
// checked to be valid GBK and output is passed as it is.
class EdgeCodec {
public:
    explicit EdgeCodec(Encoding outside);
    bool toGbk(std::string_view in, std::string& out);
    bool fromGbk(std::string_view in, std::string& out);

private:
    Encoding outside_;
    Converter in_;
    Converter out_;
    std::string folded_;
};

// Input lines from the named files in turn (standard input when there are none or for
// "-"). Line ends are LF, with a CR before it dropped. Counts lines across files. A file
// that cannot be opened or read (a directory, say) is reported with the reason and skipped.
class InputLines {
public:
    InputLines(const char* program, std::vector<std::string> files);
    ~InputLines();
    // Skip a UTF-8 byte-order mark at the start of each file (for UTF-8 input only: in GBK
    // those three bytes are text).
    void setSkipUtf8Bom(bool skip) { skipUtf8Bom_ = skip; }
    // Lines longer than this many bytes get a problem() and are not kept (dropped() is
    // true, the line given back is empty): reading one takes bounded memory however long
    // it is. 0 sets no limit.
    void setMaxLineBytes(size_t bytes) { maxLineBytes_ = bytes; }
    // Next line and its number within its file; false when all input is read.
    bool next(std::string& line, size_t& number);
    // Why the line just read cannot go to a library as it is, or empty: a NUL byte (the
    // libraries take C strings, so they would see only the text before it) or a length
    // over the limit. The caller reports it and passes the line through, or, when it was
    // dropped, writes an empty line in its place.
    const std::string& problem() const { return problem_; }
    bool dropped() const { return dropped_; }
    const std::string& currentName() const { return currentName_; }
    bool failed() const { return failed_; }  // a file could not be opened or read
    bool interactive() const;                // reading from a terminal

private:
    bool open();
    const char* program_;
    std::vector<std::string> files_;
    size_t nextFile_ = 0;
    std::FILE* current_ = nullptr;
    std::string currentName_;
    size_t lineNumber_ = 0;
    bool failed_ = false;
    bool skipUtf8Bom_ = false;
    size_t maxLineBytes_ = 0;
    std::string problem_;
    bool dropped_ = false;
};

// "PROGRAM: N lines" on standard error, rewritten in place, only when standard error is a
// terminal; updated every kStep lines; finish() ends the line.
class Progress {
public:
    static constexpr size_t kStep = 1000;
    explicit Progress(const char* program);
    void advance(size_t lines);
    void finish();

private:
    const char* program_;
    bool enabled_;
    bool shown_ = false;
    size_t lines_ = 0;
    size_t nextReport_ = kStep;
};

// The body of a program's main: reads the options into a fresh Options (a status >= 0
// from parseOptions ends the program with it), then runs. No exception leaves: it is
// reported as the program's message and exit status kExitUsage.
template <class Options, class Parse, class Run>
int guardedMain(const char* program, int argc, char** argv, Parse parseOptions, Run run) {
    try {
        Options options;
        const int status = parseOptions(argc, argv, options);
        if (status >= 0) return status;
        return run(options);
    } catch (const std::exception& e) {
        complain(program, e.what());
    } catch (...) {
        complain(program, "unexpected failure");
    }
    return kExitUsage;
}

}  // namespace cli
