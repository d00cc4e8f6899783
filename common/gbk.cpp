// iconv-based GBK conversion (glibc's GBK table covers code page 936).
#include "common/gbk.h"

#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace common {
namespace {

// The two directions of this file, one descriptor each per thread.
bool toGbkBytes(std::string_view utf8, std::string& out) {
    // Opened on the thread's first call and kept until the thread ends, because a conversion
    // descriptor carries state that two threads must not share. If opening fails, later calls on
    // this thread return false too.
    thread_local GbkConverter converter("GBK", "UTF-8");
    return converter.convert(utf8, out);
}

bool toUtf8Bytes(std::string_view gbk, std::string& out) {
    thread_local GbkConverter converter("UTF-8", "GBK");
    return converter.convert(gbk, out);
}

}  // namespace

// Steps character by character, so 0x80 counts only where a character starts: in 81 80 41 the 0x81
// skips the 0x80, while 35 80 returns true. A lead byte at the very end just ends the loop with
// false.
bool hasLoneEuroByte(std::string_view gbk) {
    for (size_t k = 0; k < gbk.size(); ++k) {
        const unsigned char c = static_cast<unsigned char>(gbk[k]);
        if (c == 0x80) return true;
        if (c > 0x80) ++k;  // a lead byte and its trail byte
    }
    return false;
}

bool foldGbkLookAlikes(std::string& utf8) {
    // Each look-alike and its replacement, both in UTF-8.
    static const struct {
        std::string_view from, to;
    } kLookAlikes[] = {
        {"\xE3\x83\xBB", "\xC2\xB7"},  // U+30FB katakana middle dot
        {"\xEF\xBD\xA5", "\xC2\xB7"},  // U+FF65 halfwidth katakana middle dot
        {"\xE2\x80\xA7", "\xC2\xB7"},  // U+2027 hyphenation point
        {"\xE2\x8B\x85", "\xC2\xB7"},  // U+22C5 dot operator
        {"\xE2\x88\x99", "\xC2\xB7"},  // U+2219 bullet operator
    };
    bool any = false;
    for (const auto& pair : kLookAlikes) {
        // A plain byte search is enough, since a UTF-8 lead byte never occurs inside another
        // character.
        for (size_t at = utf8.find(pair.from); at != std::string::npos; at = utf8.find(pair.from, at)) {
            utf8.replace(at, pair.from.size(), pair.to);
            // Resume after the replacement: in "a・b" the match at 1 shrinks from 3 bytes to 2, so
            // the search goes on at 3, the "b".
            at += pair.to.size();
            any = true;
        }
    }
    return any;
}

bool isValidUtf8(std::string_view utf8) {
    size_t k = 0;
    while (k < utf8.size()) {
        const unsigned char c = static_cast<unsigned char>(utf8[k]);
        size_t n;
        uint32_t cp;
        if (c < 0x80) {
            ++k;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            n = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3;
            cp = c & 0x07;
        } else {
            // A stray continuation byte (0x80 to 0xBF) or 0xF8 and up cannot start a character.
            return false;
        }
        for (size_t m = 1; m <= n; ++m) {
            if (k + m >= utf8.size()) return false;
            const unsigned char t = static_cast<unsigned char>(utf8[k + m]);
            if ((t & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: E6 9D 8E goes 0x6, 0x19D, 0x674E.
            cp = (cp << 6) | (t & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
        if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        k += n + 1;
    }
    return true;
}

// The euro check needs the GBK side, so it runs on the output here and on the input in gbkToUtf8.
bool utf8ToGbk(std::string_view utf8, std::string& out) { return toGbkBytes(utf8, out) && !hasLoneEuroByte(out); }
bool gbkToUtf8(std::string_view gbk, std::string& out) { return !hasLoneEuroByte(gbk) && toUtf8Bytes(gbk, out); }

std::string toGbk(std::string_view utf8) {
    std::string out;
    if (!utf8ToGbk(utf8, out)) throw std::runtime_error("text is not valid UTF-8 convertible to GBK");
    return out;
}

std::string toUtf8(std::string_view gbk) {
    std::string out;
    if (!gbkToUtf8(gbk, out)) throw std::runtime_error("text is not valid GBK");
    return out;
}

GbkConverter::GbkConverter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}

GbkConverter::~GbkConverter() {
    if (cd_ != iconv_t(-1)) iconv_close(cd_);
}

bool GbkConverter::convert(std::string_view in, std::string& out) {
    if (cd_ == iconv_t(-1)) return false;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    // A first guess that E2BIG below can double: the 4 GBK bytes of 上海 get 24 and need 6.
    out.resize(in.size() * 2 + 16);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    size_t produced = 0;
    while (srcLeft > 0) {
        // Recomputed each round, because the resize below may move the buffer; src and srcLeft
        // keep their place, so converted input is not repeated.
        char* dst = out.data() + produced;
        size_t dstLeft = out.size() - produced;
        const size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
        produced = out.size() - dstLeft;
        if (r == size_t(-1)) {
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
                continue;
            }
            // Any other error ends the conversion, and out keeps only what came before it.
            out.resize(produced);
            return false;
        }
    }
    out.resize(produced);
    return true;
}

}  // namespace common
