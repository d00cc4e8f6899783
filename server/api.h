// The JSON API of orvek-server, apart from HTTP: a request body in, a status and a JSON
// body out. POST /v1/entities and POST /v1/classify take {"text": "..."} or {"texts":
// [...]}; every refusal is {"error": "...", "field": "..."} with status 400, and a failure
// of the work itself (resources damaged meanwhile) 500. Safe from many threads at once: the
// client objects keep per-thread working storage inside.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "client/text_classifier.h"
#include "client/text_tagger.h"

namespace server {

struct Reply {
    int status = 200;
    std::string body;  // JSON, UTF-8
};

// {"error": message} and, when `field` is not empty, "field": field.
Reply errorReply(int status, std::string_view message, std::string_view field = {});

// Classes asked for with "top" when the request does not say, and the most it may ask.
constexpr int kDefaultTop = 3;
constexpr int kMaxTop = 100;

class Api {
public:
    Api(std::unique_ptr<client::TextTagger> tagger, std::unique_ptr<client::TextClassifier> classifier)
        : tagger_(std::move(tagger)), classifier_(std::move(classifier)) {}

    // {"text": T} -> {"entities": [{"start", "end", "text", "class"}, ...]} with offsets in
    // code points of T; {"texts": [T, ...]} -> {"results": [{"entities": [...]}, ...]}.
    Reply entities(std::string_view body) const;
    // {"text": T, "top": K} -> {"class": ..., "top": [{"class", "probability"}, ...]}
    // ("class" a name, a list of two close ones, or null with "reason"; "top" left out for
    // K = 0); {"texts": [...], "top": K} -> {"results": [...]}.
    Reply classify(std::string_view body) const;
    // {"status": "ok", "version": ..., ...}
    Reply health() const;

private:
    std::unique_ptr<client::TextTagger> tagger_;
    std::unique_ptr<client::TextClassifier> classifier_;
};

// The offset of the first byte of `text` that is not part of well-formed UTF-8 (no
// overlong forms, no surrogates, nothing above U+10FFFF), or npos.
size_t firstBadUtf8(std::string_view text);

}  // namespace server
