// TermScheme.txt and the terms built under it: every input is read as a scheme file, and
// its bytes, cut at spaces, are built into terms under the scheme read (or words+chars 1-3
// when the file is refused), as GBK and as UTF-8. A scheme read passes the check of fields
// and reads back from its line; the n-grams must cover the text exactly.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client/term_scheme.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    client::TermScheme scheme;
    if (common::Status parsed = client::parseTermScheme(text, scheme); !parsed) {
        if (parsed.message().empty()) __builtin_trap();
        scheme = client::TermScheme();
        scheme.charMin = 1;
        scheme.charMax = 3;
    } else {
        if (scheme.withChars() &&
            (scheme.charMin < 1 || scheme.charMin > scheme.charMax || scheme.charMax > client::kMaxNgramChars))
            __builtin_trap();
        client::TermScheme again;
        if (!client::checkTermScheme(scheme).ok() || !client::parseTermScheme(scheme.text(), again).ok() ||
            again.text() != scheme.text())
            __builtin_trap();
    }
    std::vector<std::string> words, terms;
    std::string joined;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) words.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    for (const std::string& word : words) joined += word;
    for (client::TermEncoding encoding : {client::TermEncoding::Gbk, client::TermEncoding::Utf8}) {
        client::buildTerms(scheme, words, terms, encoding);
        if (terms.size() < words.size()) __builtin_trap();
        for (size_t k = 0; k < words.size(); ++k)
            if (terms[k] != words[k]) __builtin_trap();
        // The n-grams of the smallest length, laid end to end without overlap, spell the text.
        if (scheme.withChars() && scheme.charMin == 1) {
            std::string spelled;
            for (size_t k = words.size(); k < terms.size() && spelled.size() < joined.size(); ++k) spelled += terms[k];
            if (spelled != joined) __builtin_trap();
        }
    }
    return 0;
}
