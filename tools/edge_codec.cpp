// The conversion at the edges of the programs; see edge_codec.h.
#include "tools/edge_codec.h"

namespace tools {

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
    if (encoding == Encoding::Utf8 && common::isValidUtf8(text)) return "has characters with no GBK form";
    return invalidTextProblem(encoding);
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
        common::foldGbkLookAlikes(folded_);
        return in_.convert(folded_, out) && !common::hasLoneEuroByte(out);
    }
    // GBK outside: the text goes in as it is, but only when it is valid GBK.
    std::string scratch;
    if (common::hasLoneEuroByte(in) || !in_.convert(in, scratch)) return false;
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

}  // namespace tools
