#include "server/api.h"

#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <vector>

#include "client/line_jobs.h"

#ifndef NLP_VERSION
#define NLP_VERSION "unknown"
#endif

namespace server {
namespace {

using Json = nlohmann::json;
// Replies keep their keys in the order written ("start" before "end" ...).
using Out = nlohmann::ordered_json;

// The classifier's answer when no word of a document is known: 文本内容太短或无效，不能确定类别
const char* const kTooShort =
    "\xE6\x96\x87\xE6\x9C\xAC\xE5\x86\x85\xE5\xAE\xB9\xE5\xA4\xAA\xE7\x9F\xAD\xE6\x88\x96\xE6\x97\xA0\xE6\x95\x88"
    "\xEF\xBC\x8C\xE4\xB8\x8D\xE8\x83\xBD\xE7\xA1\xAE\xE5\xAE\x9A\xE7\xB1\xBB\xE5\x88\xAB";

std::string dump(const Out& value) { return value.dump(-1, ' ', false, Out::error_handler_t::replace); }

Reply ok(const Out& value) { return Reply{200, dump(value)}; }

// A refusal carried out of the request readers.
struct Refusal {
    Reply reply;
};

[[noreturn]] void refuse(std::string_view message, std::string_view field = {}) {
    throw Refusal{errorReply(400, message, field)};
}

// The texts of a request: {"text": T} (one, `batch` false) or {"texts": [T, ...]}, each
// with the field name a refusal of it names ("text", "texts[2]").
struct Texts {
    bool batch = false;
    std::vector<const std::string*> items;
    std::string field(size_t k) const { return batch ? "texts[" + std::to_string(k) + "]" : "text"; }
};

// "a string", "an array" ...: what a value is, for the messages.
std::string kind(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return "a boolean";
        case Json::value_t::string: return "a string";
        case Json::value_t::array: return "a list";
        case Json::value_t::object: return "an object";
        case Json::value_t::number_float: return "a fraction";
        default: return "a number";
    }
}

size_t codePointsBefore(const std::string& text, size_t byte) {
    size_t n = 0;
    for (size_t k = 0; k < byte; ++k) n += (static_cast<unsigned char>(text[k]) & 0xC0) != 0x80;
    return n;
}

// Names the field of a body that is not UTF-8. Each bad byte becomes the escape \u0001,
// which is valid only inside a JSON string; when the body then parses, the texts holding
// U+0001 are the ones the bad bytes were in (a text that also holds an escaped U+0001 of
// its own could be named in place of another, for a body that is wrong anyway).
[[noreturn]] void refuseBadUtf8(std::string_view body, size_t firstBad) {
    const std::string where = "(at byte " + std::to_string(firstBad) + " of the body)";
    const std::string at = "(at byte " + std::to_string(firstBad) + ")";
    std::string marked;
    marked.reserve(body.size() + 64);
    for (size_t pos = 0; pos < body.size();) {
        const size_t bad = firstBadUtf8(body.substr(pos));
        if (bad == std::string_view::npos) {
            marked.append(body.substr(pos));
            break;
        }
        marked.append(body.substr(pos, bad));
        marked += "\\u0001";
        pos += bad + 1;
    }
    const Json doc = Json::parse(marked, nullptr, false);
    if (doc.is_object()) {
        auto holdsMark = [](const Json& value) {
            return value.is_string() && value.get_ref<const std::string&>().find('\x01') != std::string::npos;
        };
        if (auto text = doc.find("text"); text != doc.end() && holdsMark(*text))
            refuse("text is not valid UTF-8 " + where, "text");
        if (auto texts = doc.find("texts"); texts != doc.end() && texts->is_array())
            for (size_t k = 0; k < texts->size(); ++k)
                if (holdsMark((*texts)[k]))
                    refuse("texts[" + std::to_string(k) + "] is not valid UTF-8 " + where,
                           "texts[" + std::to_string(k) + "]");
    }
    refuse("the body is not valid UTF-8 " + at);
}

// The body as a JSON object; refuses what is not one.
Json readObject(std::string_view body) {
    if (const size_t bad = firstBadUtf8(body); bad != std::string_view::npos) refuseBadUtf8(body, bad);
    Json doc;
    try {
        doc = Json::parse(body);
    } catch (const Json::parse_error& e) {
        // "[json.exception.parse_error.101] parse error at line 1, column 2: ..." without
        // the bracketed name.
        std::string what = e.what();
        if (const size_t close = what.find("] "); what.compare(0, 1, "[") == 0 && close != std::string::npos)
            what.erase(0, close + 2);
        refuse("the body is not valid JSON: " + what);
    }
    if (!doc.is_object()) refuse("the body must be a JSON object, not " + kind(doc));
    return doc;
}

Texts readTexts(const Json& doc) {
    Texts texts;
    const auto one = doc.find("text");
    const auto many = doc.find("texts");
    if (one != doc.end() && many != doc.end()) refuse("give either text or texts, not both", "texts");
    if (one == doc.end() && many == doc.end())
        refuse("missing: give text (a string) or texts (a list of strings)", "text");
    if (one != doc.end()) {
        if (!one->is_string()) refuse("text must be a string, not " + kind(*one), "text");
        texts.items.push_back(&one->get_ref<const std::string&>());
    } else {
        if (!many->is_array()) refuse("texts must be a list of strings, not " + kind(*many), "texts");
        texts.batch = true;
        for (const Json& item : *many) {
            if (!item.is_string())
                refuse(texts.field(texts.items.size()) + " must be a string, not " + kind(item),
                       texts.field(texts.items.size()));
            texts.items.push_back(&item.get_ref<const std::string&>());
        }
    }
    // The body was UTF-8 and the parser refuses escaped lone surrogates, so the texts are
    // UTF-8; the tagger's C strings cannot carry a NUL, which an escape can make.
    for (size_t k = 0; k < texts.items.size(); ++k)
        if (const size_t nul = texts.items[k]->find('\0'); nul != std::string::npos)
            refuse(texts.field(k) + " holds a NUL character (at character " +
                       std::to_string(codePointsBefore(*texts.items[k], nul)) + ")",
                   texts.field(k));
    return texts;
}

int readTop(const Json& doc) {
    const auto top = doc.find("top");
    if (top == doc.end()) return kDefaultTop;
    const std::string wanted = "top must be a whole number from 0 to " + std::to_string(kMaxTop);
    if (!top->is_number_integer()) refuse(wanted + ", not " + kind(*top), "top");
    const long long k = top->get<long long>();
    if (top->is_number_unsigned() ? top->get<unsigned long long>() > unsigned(kMaxTop) : (k < 0 || k > kMaxTop))
        refuse(wanted + ", not " + top->dump(), "top");
    return int(k);
}

// A failure of the work itself, not of the request: `what` for the client, the library's
// message (which may name the resource directory) for the server's own standard error.
struct Failure {
    const char* what;
    std::string message;
};

void check(const common::Status& status, const char* what) {
    if (!status.ok()) throw Failure{what, status.message()};
}

Out entitiesOf(const client::TextTagger& tagger, const std::string& text) {
    thread_local std::vector<client::TextEntity> found;
    check(tagger.entities(text, found), "the tagger failed");
    Out list = Out::array();
    for (const client::TextEntity& e : found)
        list.push_back(Out{{"start", e.start},
                           {"end", e.end},
                           {"text", text.substr(e.byteStart, e.byteEnd - e.byteStart)},
                           {"class", e.label}});
    return Out{{"entities", std::move(list)}};
}

// round(probability, 6), as the program's json output writes it.
double rounded(double probability) { return std::strtod(client::roundedProbability(probability).c_str(), nullptr); }

Out categoryOf(const client::TextClassifier& classifier, const std::string& text, int top) {
    std::string label;
    std::vector<client::RankedClass> ranked;
    check(classifier.classify(text, top, label, ranked), "the classifier failed");
    Out value = Out::object();
    if (label == kTooShort) {
        value["class"] = nullptr;
        value["reason"] = "no word of the text is known to the classifier";
    } else if (label.empty()) {
        value["class"] = nullptr;
        value["reason"] = "the classifier gave no category";
    } else if (const size_t at = label.find(" or "); at != std::string::npos) {
        value["class"] = Out::array({label.substr(0, at), label.substr(at + 4)});
    } else {
        value["class"] = label;
    }
    if (top > 0) {
        Out list = Out::array();
        for (const client::RankedClass& c : ranked)
            list.push_back(Out{{"class", c.name}, {"probability", rounded(c.probability)}});
        value["top"] = std::move(list);
    }
    return value;
}

// Reads the body, then answers each text with `answer(text)`: one object, or "results".
template <class Answer>
Reply answer(std::string_view body, int* top, Answer answerText) {
    try {
        const Json doc = readObject(body);
        const Texts texts = readTexts(doc);
        if (top) *top = readTop(doc);
        if (!texts.batch) return ok(answerText(*texts.items[0]));
        Out results = Out::array();
        for (const std::string* text : texts.items) results.push_back(answerText(*text));
        return ok(Out{{"results", std::move(results)}});
    } catch (const Refusal& refusal) {
        return refusal.reply;
    } catch (const Failure& failure) {
        std::fprintf(stderr, "orvek-server: %s: %s\n", failure.what, failure.message.c_str());
        return errorReply(500, failure.what);
    }
}

}  // namespace

Reply errorReply(int status, std::string_view message, std::string_view field) {
    Out value{{"error", std::string(message)}};
    if (!field.empty()) value["field"] = std::string(field);
    return Reply{status, dump(value)};
}

Reply Api::entities(std::string_view body) const {
    return answer(body, nullptr, [&](const std::string& text) { return entitiesOf(*tagger_, text); });
}

Reply Api::classify(std::string_view body) const {
    int top = kDefaultTop;
    return answer(body, &top, [&](const std::string& text) { return categoryOf(*classifier_, text, top); });
}

Reply Api::health() const {
    return ok(Out{{"status", "ok"},
                  {"version", NLP_VERSION},
                  {"api", "v1"},
                  {"libraries",
                   {{"cpp-httplib", CPPHTTPLIB_VERSION},
                    {"nlohmann-json", std::to_string(NLOHMANN_JSON_VERSION_MAJOR) + "." +
                                          std::to_string(NLOHMANN_JSON_VERSION_MINOR) + "." +
                                          std::to_string(NLOHMANN_JSON_VERSION_PATCH)}}}});
}

size_t firstBadUtf8(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t k = 0; k < n;) {
        const unsigned char c = s[k];
        if (c < 0x80) {
            ++k;
            continue;
        }
        size_t length;
        unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) low = 0xA0;   // no overlong forms
            if (c == 0xED) high = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;  // nothing above U+10FFFF
        } else {
            return k;
        }
        if (k + length > n || s[k + 1] < low || s[k + 1] > high) return k;
        for (size_t j = 2; j < length; ++j)
            if ((s[k + j] & 0xC0) != 0x80) return k;
        k += length;
    }
    return std::string_view::npos;
}

}  // namespace server
