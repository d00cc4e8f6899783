// Shared pieces of the command-line programs; see cli.h.
#include "tools/cli.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "common/gbk.h"
#include "common/line_reader.h"

#ifndef NLP_RESOURCES_FROM_BIN
#define NLP_RESOURCES_FROM_BIN "../share/orvek_nlp/resources"
#endif

namespace cli {

bool Arguments::next() {
    if (pos_ >= argv_.size()) return false;
    const std::string& arg = argv_[pos_++];
    hasInlineValue_ = false;
    if (!optionsEnded_ && arg == "--") {
        optionsEnded_ = true;
        return next();
    }
    isOption_ = !optionsEnded_ && arg.size() > 1 && arg[0] == '-';
    if (!isOption_) {
        name_ = arg;
        return true;
    }
    const size_t eq = arg.find('=');
    if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
        name_ = arg.substr(0, eq);
        inlineValue_ = arg.substr(eq + 1);
        hasInlineValue_ = true;
    } else {
        name_ = arg;
    }
    return true;
}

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

namespace {
// True while a progress line stands unfinished on the terminal: a message then starts on
// a line of its own, and the next update writes a fresh progress line below it.
bool gProgressLineOpen = false;
}  // namespace

void complain(const char* program, const std::string& message) {
    std::fflush(stdout);
    if (gProgressLineOpen) {
        std::fputc('\n', stderr);
        gProgressLineOpen = false;
    }
    std::fprintf(stderr, "%s: %s\n", program, message.c_str());
    std::fflush(stderr);
}

bool parseEncoding(const std::string& text, Encoding& out) {
    if (text == "utf8" || text == "utf-8" || text == "UTF-8") {
        out = Encoding::Utf8;
        return true;
    }
    if (text == "gbk" || text == "GBK") {
        out = Encoding::Gbk;
        return true;
    }
    return false;
}

std::string applyEncoding(const std::string& value, Encoding& out) {
    return parseEncoding(value, out) ? std::string() : "unknown encoding '" + value + "' (utf8 or gbk)";
}

const char* invalidTextProblem(Encoding encoding) {
    return encoding == Encoding::Utf8 ? "not valid UTF-8" : "not valid GBK text";
}

const char* textProblem(Encoding encoding, std::string_view text) {
    if (encoding == Encoding::Utf8 && nlp::isValidUtf8(text)) return "has characters with no GBK form";
    return invalidTextProblem(encoding);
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
    return executableDir() + "/" NLP_RESOURCES_FROM_BIN "/" + name;
}

bool isDirectory(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isFile(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string absolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    std::string cwd(PATH_MAX, '\0');
    if (!::getcwd(cwd.data(), cwd.size())) return path;
    cwd.resize(std::strlen(cwd.c_str()));
    return cwd + "/" + path;
}

Converter::Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}

Converter::~Converter() {
    if (cd_ != iconv_t(-1)) iconv_close(cd_);
}

bool Converter::convert(std::string_view in, std::string& out) {
    if (cd_ == iconv_t(-1)) return false;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    out.resize(in.size() * 2 + 16);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    size_t produced = 0;
    while (srcLeft > 0) {
        char* dst = out.data() + produced;
        size_t dstLeft = out.size() - produced;
        const size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
        produced = out.size() - dstLeft;
        if (r == size_t(-1)) {
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
                continue;
            }
            out.resize(produced);
            return false;
        }
    }
    out.resize(produced);
    return true;
}

EdgeCodec::EdgeCodec(Encoding outside)
    : outside_(outside),
      in_(outside == Encoding::Utf8 ? "GBK" : "UTF-8", outside == Encoding::Utf8 ? "UTF-8" : "GBK"),
      out_("UTF-8", "GBK") {}

bool EdgeCodec::toGbk(std::string_view in, std::string& out) {
    // The euro sign (0x80 in code page 936) is no GBK character: the libraries would read
    // it as the lead byte of the next character. Look-alikes of GBK characters (the
    // katakana middle dot of 比尔・盖茨) become those characters.
    if (outside_ == Encoding::Utf8) {
        folded_.assign(in);
        nlp::foldGbkLookAlikes(folded_);
        return in_.convert(folded_, out) && !nlp::hasLoneEuroByte(out);
    }
    // GBK outside: the text goes in as it is, but only when it is valid GBK.
    std::string scratch;
    if (nlp::hasLoneEuroByte(in) || !in_.convert(in, scratch)) return false;
    out.assign(in);
    return true;
}

bool EdgeCodec::fromGbk(std::string_view in, std::string& out) {
    if (outside_ == Encoding::Gbk) {
        out.assign(in);
        return true;
    }
    return out_.convert(in, out);
}

InputLines::InputLines(const char* program, std::vector<std::string> files)
    : program_(program), files_(std::move(files)) {
    if (files_.empty()) files_.push_back("-");
}

InputLines::~InputLines() {
    if (current_ && current_ != stdin) std::fclose(current_);
}

bool InputLines::open() {
    while (nextFile_ < files_.size()) {
        currentName_ = files_[nextFile_++];
        lineNumber_ = 0;
        if (currentName_ == "-") {
            current_ = stdin;
            currentName_ = "standard input";
            return true;
        }
        current_ = std::fopen(currentName_.c_str(), "rb");
        struct stat info;
        if (current_ && ::fstat(::fileno(current_), &info) == 0 && S_ISDIR(info.st_mode)) {
            std::fclose(current_);
            current_ = nullptr;
            errno = EISDIR;
        }
        if (current_) return true;
        complain(program_, "cannot read " + currentName_ + ": " + std::strerror(errno));
        failed_ = true;
    }
    return false;
}

bool InputLines::next(std::string& line, size_t& number) {
    for (;;) {
        if (!current_ && !open()) return false;
        errno = 0;
        size_t length = 0;
        // Three bytes more than the limit, for a byte-order mark that does not count.
        if (nlp::readLineBounded(current_, line, maxLineBytes_ ? maxLineBytes_ + 3 : 0, length)) {
            number = ++lineNumber_;
            // The UTF-8 byte-order mark (U+FEFF), EF BB BF.
            if (number == 1 && skipUtf8Bom_ && line.compare(0, 3, "\xEF\xBB\xBF") == 0) {
                line.erase(0, 3);
                length -= 3;
            }
            problem_.clear();
            dropped_ = false;
            const size_t nul = line.find('\0');
            if (maxLineBytes_ > 0 && length > maxLineBytes_) {
                problem_ = std::to_string(length) + " bytes long, over the limit of " + std::to_string(maxLineBytes_) +
                           " bytes";
                dropped_ = true;
                line.clear();
            } else if (nul != std::string::npos)
                problem_ = "holds a NUL byte (at byte " + std::to_string(nul + 1) + ")";
            return true;
        }
        if (std::ferror(current_)) {
            const int error = errno;
            complain(program_,
                     "error while reading " + currentName_ + (error ? std::string(": ") + std::strerror(error) : ""));
            failed_ = true;
        }
        if (current_ != stdin) std::fclose(current_);
        current_ = nullptr;
    }
}

bool InputLines::interactive() const {
    for (const std::string& name : files_)
        if (name == "-" && ::isatty(0)) return true;
    return false;
}

Progress::Progress(const char* program) : program_(program), enabled_(::isatty(2) == 1) {}

void Progress::advance(size_t lines) {
    lines_ += lines;
    if (!enabled_ || lines_ < nextReport_) return;
    while (nextReport_ <= lines_) nextReport_ += kStep;
    std::fprintf(stderr, "\r%s: %zu lines", program_, lines_);
    std::fflush(stderr);
    shown_ = true;
    gProgressLineOpen = true;
}

void Progress::finish() {
    if (!shown_) return;
    std::fprintf(stderr, "\r%s: %zu lines, done\n", program_, lines_);
    std::fflush(stderr);
    shown_ = false;
    gProgressLineOpen = false;
}

}  // namespace cli
