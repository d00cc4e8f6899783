// Shared pieces of the command-line programs; see cli.h.
#include "tools/cli.h"

#include "tools/progress.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#ifndef NLP_RESOURCES_FROM_BIN
#define NLP_RESOURCES_FROM_BIN "../share/orvek_nlp/resources"
#endif

namespace tools {

bool Arguments::next() {
    if (pos_ >= argv_.size()) return false;
    const std::string& arg = argv_[pos_++];
    hasInlineValue_ = false;
    // The first "--" is swallowed and only ends the options; a second one is then a plain
    // argument, so this recursion goes one level deep.
    if (!optionsEnded_ && arg == "--") {
        optionsEnded_ = true;
        return next();
    }
    // The size test keeps a lone "-" a plain argument, which the input reader takes as standard
    // input.
    isOption_ = !optionsEnded_ && arg.size() > 1 && arg[0] == '-';
    if (!isOption_) {
        name_ = arg;
        return true;
    }
    const size_t eq = arg.find('=');
    // Only the first '=' splits: "--resources=a=b" gives the name "--resources" and the value
    // "a=b". With a single dash the '=' stays in the name.
    if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
        name_ = arg.substr(0, eq);
        inlineValue_ = arg.substr(eq + 1);
        hasInlineValue_ = true;
    } else {
        name_ = arg;
    }
    return true;
}

// An inline value wins, even an empty one as in "--resources=". Otherwise the following argument
// is consumed whatever it looks like, a leading dash included.
bool Arguments::value(std::string& out) {
    if (hasInlineValue_) {
        out = inlineValue_;
        hasInlineValue_ = false;
        return true;
    }
    if (pos_ >= argv_.size()) return false;
    out = argv_[pos_++];
    return true;
}

void complain(const char* program, const std::string& message) {
    // Results still buffered go out first, so on a terminal they appear before the message and not
    // after it.
    std::fflush(stdout);
    if (progressLineOpen()) {
        std::fputc('\n', stderr);
        setProgressLineOpen(false);
    }
    std::fprintf(stderr, "%s: %s\n", program, message.c_str());
    std::fflush(stderr);
}

int readOptions(int argc, char** argv, const char* program, void (*printHelp)(), const std::vector<std::string>& valued,
                std::vector<std::string>& files, const ApplyOption& apply) {
    Arguments args(argc, argv);
    auto usage = [program](const std::string& message) {
        complain(program, message + "\nTry '" + program + " --help' for more information.");
        return kExitUsage;
    };
    while (args.next()) {
        if (!args.isOption()) {
            files.push_back(args.name());
            continue;
        }
        const std::string name = args.name();
        if (name == "--help" || name == "-h") {
            printHelp();
            return kExitOk;
        }
        if (name == "--version") {
            std::printf("%s (orvek_nlp) %s\n", program, NLP_VERSION);
            return kExitOk;
        }
        bool known = false;
        for (const std::string& option : valued) known = known || option == name;
        if (!known) return usage("unknown option " + name);
        std::string value;
        if (!args.value(value)) return usage("option " + name + " needs a value");
        const std::string problem = apply(name, value);
        if (!problem.empty()) return usage(problem);
    }
    return -1;
}

namespace {

// readlink writes no terminator, so its count trims the buffer. For a program directly under "/"
// the result is empty, and the "/" the caller adds still makes an absolute path.
std::string executableDir() {
    std::string path(PATH_MAX, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0) return ".";
    path.resize(size_t(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

std::string bundledResources(const std::string& name) {
    // The literals around the macro are joined at compile time, so it must be a string literal.
    // /usr/bin/doc-classify gives /usr/bin/../share/orvek_nlp/resources/classifier by default.
    return executableDir() + "/" NLP_RESOURCES_FROM_BIN "/" + name;
}

}  // namespace tools
