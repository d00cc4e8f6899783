// The command line of ner-tag and doc-classify: exit statuses, option reading, messages,
// the bundled resource directory and the paths around it. Their input lines are in
// input_lines.h, the conversion at the edges in edge_codec.h, the progress line in
// progress.h.
#pragma once
#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// Exit statuses of both programs.
constexpr int kExitOk = 0;
constexpr int kExitInput = 1;  // an input file could not be read; the others were processed
constexpr int kExitUsage = 2;  // bad options, or missing or broken resources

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

}  // namespace tools
