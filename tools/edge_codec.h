// The user's encoding at the edges of the programs: UTF-8 (the default) or GBK outside,
// GBK for the libraries, with the look-alikes and the euro sign that GBK lacks dealt with
// (common/gbk.h).
#pragma once
#include <string>
#include <string_view>

#include "common/gbk.h"

namespace tools {

enum class Encoding { Utf8, Gbk };

bool parseEncoding(const std::string& text, Encoding& out);
// parseEncoding for an option value: "" when it is known, else the usage message.
std::string applyEncoding(const std::string& value, Encoding& out);
// Why a line cannot be converted: "not valid UTF-8", "not valid GBK text".
const char* invalidTextProblem(Encoding encoding);
// The same for the line `text` that EdgeCodec::toGbk refused: "has characters with no GBK
// form" for well-formed UTF-8.
const char* textProblem(Encoding encoding, std::string_view text);

// Converts between the user's encoding and GBK. With GBK on the outside, input is only
// checked to be valid GBK and output is passed as it is.
class EdgeCodec {
public:
    explicit EdgeCodec(Encoding outside);
    bool toGbk(std::string_view in, std::string& out);
    bool fromGbk(std::string_view in, std::string& out);

private:
    Encoding outside_;
    common::GbkConverter in_;
    common::GbkConverter out_;
    std::string folded_;
};

}  // namespace tools
