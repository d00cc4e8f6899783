// iconv-based GBK conversion (glibc's GBK table covers code page 936).
#include "common/gbk.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace nlp {
namespace {

bool convert(const char* to, const char* from, std::string_view in, std::string& out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1)) return false;
    out.assign(in.size() * 2 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    size_t produced = 0;
    bool ok = true;
    while (srcLeft > 0) {
        char* dst = out.data() + produced;
        size_t dstLeft = out.size() - produced;
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        produced = out.size() - dstLeft;
        if (r == size_t(-1)) {
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
                continue;
            }
            ok = false;
            break;
        }
    }
    iconv_close(cd);
    out.resize(produced);
    return ok;
}

}  // namespace

bool hasLoneEuroByte(std::string_view gbk) {
    for (size_t k = 0; k < gbk.size(); ++k) {
        const unsigned char c = static_cast<unsigned char>(gbk[k]);
        if (c == 0x80) return true;
        if (c > 0x80) ++k;  // a lead byte and its trail byte
    }
    return false;
}

bool utf8ToGbk(std::string_view utf8, std::string& out) {
    return convert("GBK", "UTF-8", utf8, out) && !hasLoneEuroByte(out);
}
bool gbkToUtf8(std::string_view gbk, std::string& out) {
    return !hasLoneEuroByte(gbk) && convert("UTF-8", "GBK", gbk, out);
}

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

}  // namespace nlp
