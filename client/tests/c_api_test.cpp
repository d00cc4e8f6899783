// The C interface of liborvek_client.so, reached through dlopen as a host reaches it: the
// result codes and messages, the size protocol of orvek_tagger_tag, the term scheme calls'
// blocks, and arguments a careless host passes.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/orvek_client.h"
#include "client/orvek_text.h"
#include "common/gbk.h"
#include "doc_classifier/tests/test_support.h"

namespace {

// The library's functions, looked up by name at run time. Members are initialised in the order
// declared, so `handle` has to stay first: the lookups below it use it. The types come from the
// headers through decltype, which calls nothing and needs no linking, so a changed declaration
// changes the pointer type here too. Each test builds its own copy and asserts the handle before
// calling through any pointer.
struct ClientLibrary {
    void* handle = dlopen(ORVEK_CLIENT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    template <typename F>
    F get(const char* name) {
        // A name the library does not export gives a null pointer here, so a lost export shows up
        // only when a test calls it.
        return reinterpret_cast<F>(dlsym(handle, name));
    }
    decltype(&orvek_tagger_open) taggerOpen = get<decltype(&orvek_tagger_open)>("orvek_tagger_open");
    decltype(&orvek_tagger_close) taggerClose = get<decltype(&orvek_tagger_close)>("orvek_tagger_close");
    decltype(&orvek_tagger_tag) tag = get<decltype(&orvek_tagger_tag)>("orvek_tagger_tag");
    decltype(&orvek_classifier_open) classifierOpen = get<decltype(&orvek_classifier_open)>("orvek_classifier_open");
    decltype(&orvek_classifier_close) classifierClose =
        get<decltype(&orvek_classifier_close)>("orvek_classifier_close");
    decltype(&orvek_classify) classify = get<decltype(&orvek_classify)>("orvek_classify");
    decltype(&orvek_term_scheme_parse) schemeParse = get<decltype(&orvek_term_scheme_parse)>("orvek_term_scheme_parse");
    decltype(&orvek_term_scheme_load) schemeLoad = get<decltype(&orvek_term_scheme_load)>("orvek_term_scheme_load");
    decltype(&orvek_term_scheme_text) schemeText = get<decltype(&orvek_term_scheme_text)>("orvek_term_scheme_text");
    decltype(&orvek_term_scheme_terms) schemeTerms = get<decltype(&orvek_term_scheme_terms)>("orvek_term_scheme_terms");
    decltype(&orvek_free) free = get<decltype(&orvek_free)>("orvek_free");
};

// Each of the two directories also serves as the wrong one for the other kind of handle, in the
// tests of failed opens.
const std::string kNer = std::string(BUNDLED_RESOURCES) + "/ner";
const std::string kClassifier = std::string(BUNDLED_RESOURCES) + "/classifier";

TEST(ClientApi, TagWithTheSizeProtocol) {
    ClientLibrary lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    orvek_tagger* tagger = nullptr;
    char message[512];
    ASSERT_EQ(lib.taggerOpen(kNer.c_str(), 1, 1, 1, &tagger, message, sizeof message), ORVEK_OK) << message;
    // The buffer was not initialised, so this shows that success writes an empty message.
    EXPECT_STREQ(message, "");
    const std::string sentence = common::toGbk("李明/nh 到/v 上海/ns 参加/v 会议/n");
    // The expected text ends in a blank, which counts in the length: 43 bytes in GBK.
    const std::string expected = common::toGbk("[李明/nh]Nh 到/v [上海/ns]Ns 参加/v 会议/n ");
    char small[8];
    // The result is the length of the whole text without its NUL, not the number of bytes written.
    // Here 43 comes back although 8 bytes hold only "[李明/n" and the NUL.
    const long length = lib.tag(tagger, sentence.c_str(), ORVEK_FORMAT_BRACKETED, small, sizeof small);
    ASSERT_EQ(length, long(expected.size()));
    EXPECT_EQ(std::string(small), expected.substr(0, sizeof small - 1));                       // cut, NUL-terminated
    EXPECT_EQ(lib.tag(tagger, sentence.c_str(), ORVEK_FORMAT_BRACKETED, nullptr, 0), length);  // size only
    // One byte more than the reported length, for the NUL.
    std::string out(size_t(length) + 1, '\0');
    EXPECT_EQ(lib.tag(tagger, sentence.c_str(), ORVEK_FORMAT_BRACKETED, out.data(), out.size()), length);
    // Compared through c_str() because `out` is one byte longer than the text.
    EXPECT_EQ(out.c_str(), expected);
    EXPECT_EQ(lib.tag(nullptr, sentence.c_str(), 0, out.data(), out.size()), -1);
    EXPECT_EQ(lib.tag(tagger, nullptr, 0, out.data(), out.size()), -1);
    // A null buffer is accepted only with size 0; with a size it is a bad argument.
    EXPECT_EQ(lib.tag(tagger, sentence.c_str(), 0, nullptr, 10), -1);
    lib.taggerClose(tagger);
    // Closing a null handle must do nothing, so a host can close without checking.
    lib.taggerClose(nullptr);
}

TEST(ClientApi, OpenFailuresGiveTheirCodeAndMessage) {
    ClientLibrary lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    // A pointer that is not null, so that the check below proves a failed open sets it to null.
    orvek_tagger* tagger = reinterpret_cast<orvek_tagger*>(1);
    char message[512];
    EXPECT_EQ(lib.taggerOpen("/no/such/dir", 1, 1, 1, &tagger, message, sizeof message), ORVEK_MISSING);
    EXPECT_EQ(tagger, nullptr);
    EXPECT_STREQ(message, "no tagger resources: /no/such/dir is not a directory");
    // A null directory is a wrong call and not a missing resource, hence the other code.
    EXPECT_EQ(lib.taggerOpen(nullptr, 1, 1, 1, &tagger, message, sizeof message), ORVEK_ERROR);
    EXPECT_EQ(lib.taggerOpen(kNer.c_str(), 1, 1, 1, nullptr, message, sizeof message), ORVEK_ERROR);
    // Five bytes take "no t" and the NUL: a message is cut to fit, and the result code stays the
    // same.
    char tiny[5];
    EXPECT_EQ(lib.taggerOpen("/no/such/dir", 1, 1, 1, &tagger, tiny, sizeof tiny), ORVEK_MISSING);
    EXPECT_STREQ(tiny, "no t");
    // A host that wants only the code may pass no message buffer.
    EXPECT_EQ(lib.taggerOpen("/no/such/dir", 1, 1, 1, &tagger, nullptr, 0), ORVEK_MISSING);
    // The classifier resources are no tagger resources.
    EXPECT_EQ(lib.taggerOpen(kClassifier.c_str(), 1, 1, 1, &tagger, message, sizeof message), ORVEK_MISSING);
    orvek_classifier* classifier = nullptr;
    // The directory exists here, so the message lists the files it lacks instead of saying it is
    // no directory.
    EXPECT_EQ(lib.classifierOpen(kNer.c_str(), &classifier, message, sizeof message), ORVEK_MISSING);
    EXPECT_EQ(std::string(message), "no classifier resources in " + kNer + ": missing Source.dat, SVMModel");
}

TEST(ClientApi, Classify) {
    ClientLibrary lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    orvek_classifier* classifier = nullptr;
    char message[512];
    ASSERT_EQ(lib.classifierOpen(kClassifier.c_str(), &classifier, message, sizeof message), ORVEK_OK) << message;
    const std::string words[] = {common::toGbk("球队"), common::toGbk("赢得"), common::toGbk("比赛"),
                                 common::toGbk("冠军")};
    // These point into `words`, which has to outlive the calls.
    const char* pointers[] = {words[0].c_str(), words[1].c_str(), words[2].c_str(), words[3].c_str()};
    char label[256];
    ASSERT_EQ(lib.classify(classifier, pointers, 4, label, sizeof label, message, sizeof message), ORVEK_OK);
    EXPECT_EQ(common::toUtf8(label), "体育");
    // No words is not an error: the call succeeds and the label is a fixed sentence saying that
    // the text is too short or invalid to classify.
    ASSERT_EQ(lib.classify(classifier, pointers, 0, label, sizeof label, message, sizeof message), ORVEK_OK);
    EXPECT_EQ(common::toUtf8(label), "文本内容太短或无效，不能确定类别");
    // The label takes 4 bytes in GBK and a NUL. Unlike messages and tagged text it is not cut to
    // fit: the call fails and leaves an empty string.
    char tiny[3];
    EXPECT_EQ(lib.classify(classifier, pointers, 4, tiny, sizeof tiny, message, sizeof message), ORVEK_ERROR);
    EXPECT_STREQ(tiny, "");
    EXPECT_EQ(lib.classify(classifier, nullptr, 4, label, sizeof label, message, sizeof message), ORVEK_ERROR);
    // The count is signed, so a negative one has to be refused before it is used as a size.
    EXPECT_EQ(lib.classify(classifier, pointers, -1, label, sizeof label, message, sizeof message), ORVEK_ERROR);
    EXPECT_EQ(lib.classify(nullptr, pointers, 4, label, sizeof label, nullptr, 0), ORVEK_ERROR);
    lib.classifierClose(classifier);
}

// The terms of GBK or UTF-8 documents as one string per document: terms joined by '|'.
std::vector<std::string> termsOf(ClientLibrary& lib, const orvek_term_scheme& scheme, int encoding,
                                 const std::vector<std::vector<std::string>>& documents) {
    // The call takes flat arrays: all words run together without separators, the byte length of
    // each word, and the number of words of each document. {"NBA", "球队"} and {} in UTF-8 give 9
    // bytes, lengths 3 and 6, counts 2 and 0.
    std::string words;
    std::vector<size_t> lengths, counts;
    for (const auto& document : documents) {
        counts.push_back(document.size());
        for (const std::string& word : document) {
            words += word;
            lengths.push_back(word.size());
        }
    }
    orvek_terms* terms = reinterpret_cast<orvek_terms*>(1);
    char message[512];
    const int code = lib.schemeTerms(&scheme, encoding, words.data(), words.size(), lengths.data(), lengths.size(),
                                     counts.data(), counts.size(), &terms, message, sizeof message);
    EXPECT_EQ(code, ORVEK_OK) << message;
    std::vector<std::string> out;
    // After a failure there is no block to read or free.
    if (code != ORVEK_OK) return out;
    EXPECT_EQ(terms->documents, documents.size());
    // Both run on across the documents: k through term_lengths, offset through the text.
    // Restarting either for each document would read the first one's terms again.
    size_t k = 0, offset = 0;
    for (size_t d = 0; d < terms->documents; ++d) {
        std::string joined;
        for (size_t j = 0; j < terms->term_counts[d]; ++j, ++k) {
            const std::string term(terms->text + offset, terms->term_lengths[k]);
            EXPECT_EQ(terms->text[offset + term.size()], '\0') << "each term is followed by a NUL";
            // Steps over the NUL, which term_lengths does not count.
            offset += term.size() + 1;
            joined += (j ? "|" : "") + term;
        }
        out.push_back(joined);
    }
    // The documents' counts add up to the block's count, and its length covers the terms with
    // their NULs.
    EXPECT_EQ(k, terms->count);
    EXPECT_EQ(offset, terms->length);
    // One call gives back the whole block; `out` holds copies by now.
    lib.free(terms);
    return out;
}

TEST(ClientApi, TermSchemesParseWriteAndLoad) {
    ClientLibrary lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    char message[512];
    orvek_term_scheme scheme{};
    // An indented line, a tab after the keyword and a CRLF end, which the reader must all accept.
    const std::string text = "# comment\n  words+chars\t1-3 ends 1 length 1,3,6\r\n";
    ASSERT_EQ(lib.schemeParse(text.data(), text.size(), &scheme, message, sizeof message), ORVEK_OK) << message;
    EXPECT_STREQ(message, "");
    EXPECT_EQ(scheme.char_min, 1);
    EXPECT_EQ(scheme.char_max, 3);
    EXPECT_EQ(scheme.ends, 1);
    ASSERT_EQ(scheme.length_count, 3);
    // Puts three divisors in one number: 1, 3 and 6 make 136.
    EXPECT_EQ(scheme.lengths[0] * 100 + scheme.lengths[1] * 10 + scheme.lengths[2], 136);
    char* line = nullptr;
    ASSERT_EQ(lib.schemeText(&scheme, &line, message, sizeof message), ORVEK_OK) << message;
    // The text is written anew from the fields, so the tab and the indentation are gone.
    EXPECT_STREQ(line, "words+chars 1-3 ends 1 length 1,3,6");
    lib.free(line);

    // Refused text: the C++ reader's message, the scheme as it was.
    const orvek_term_scheme before = scheme;
    EXPECT_EQ(lib.schemeParse("words+chars 3-1", 15, &scheme, message, sizeof message), ORVEK_ERROR);
    // rfind with position 0 asks whether the message starts with this text; the list of known
    // schemes after it is left open.
    EXPECT_EQ(std::string(message).rfind("unknown term scheme 'words+chars 3-1' (known:", 0), 0u) << message;
    EXPECT_EQ(std::memcmp(&before, &scheme, sizeof scheme), 0);
    // With length 0 the word is not seen, so the call fails for want of a scheme line.
    EXPECT_EQ(lib.schemeParse("words", 0, &scheme, nullptr, 0), ORVEK_ERROR) << "only `length` bytes are read";
    EXPECT_EQ(lib.schemeParse(nullptr, 0, &scheme, message, sizeof message), ORVEK_ERROR);
    // Null with a length is refused as an argument, before anything is parsed.
    EXPECT_EQ(lib.schemeParse(nullptr, 5, &scheme, message, sizeof message), ORVEK_ERROR);
    EXPECT_STREQ(message, "a bad argument");
    EXPECT_EQ(lib.schemeParse("words", 5, nullptr, message, sizeof message), ORVEK_ERROR);

    // Fields that make no scheme.
    orvek_term_scheme bad{};
    // Ends without character n-grams: the scheme's text would be plain "words", so the call has to
    // check the fields and not just write them.
    bad.ends = 2;
    line = reinterpret_cast<char*>(1);
    EXPECT_EQ(lib.schemeText(&bad, &line, message, sizeof message), ORVEK_ERROR);
    EXPECT_EQ(line, nullptr);
    EXPECT_EQ(std::string(message).rfind("no term scheme has character n-grams 0-0, ends 2", 0), 0u) << message;
    bad = scheme;
    // A count outside 0 to 4 cannot describe the divisors, so it is refused with a message of its
    // own.
    bad.length_count = 5;
    EXPECT_EQ(lib.schemeText(&bad, &line, message, sizeof message), ORVEK_ERROR);
    EXPECT_STREQ(message, "no term scheme has 5 length divisors (0 to 4)");
    bad.length_count = -1;
    EXPECT_EQ(lib.schemeText(&bad, &line, message, sizeof message), ORVEK_ERROR);
    EXPECT_EQ(lib.schemeText(nullptr, &line, message, sizeof message), ORVEK_ERROR);
    EXPECT_EQ(lib.schemeText(&scheme, nullptr, message, sizeof message), ORVEK_ERROR);

    // Directories: absent file, a broken one named, no directory given.
    doc_classifier::testing::TempDir dir;
    // The scheme still holds 1-3 from above, so the zeros below show that an absent file resets it
    // to words only.
    ASSERT_EQ(lib.schemeLoad(dir.path().c_str(), &scheme, message, sizeof message), ORVEK_OK) << message;
    EXPECT_EQ(scheme.char_max, 0);
    EXPECT_EQ(scheme.length_count, 0);
    doc_classifier::testing::writeFile(dir.file("TermScheme.txt"), "words+chars 2-2 ends 4\n");
    ASSERT_EQ(lib.schemeLoad(dir.path().c_str(), &scheme, message, sizeof message), ORVEK_OK) << message;
    // MIN 2, MAX 2 and ends 4 make 224.
    EXPECT_EQ(scheme.char_min * 100 + scheme.char_max * 10 + scheme.ends, 224);
    doc_classifier::testing::writeFile(dir.file("TermScheme.txt"), "letters\n");
    // A file that is there but declares no known scheme gives ORVEK_BROKEN, where a bad argument
    // gives ORVEK_ERROR. The message names the file.
    EXPECT_EQ(lib.schemeLoad(dir.path().c_str(), &scheme, message, sizeof message), ORVEK_BROKEN);
    EXPECT_EQ(std::string(message).rfind(dir.file("TermScheme.txt") + ": unknown term scheme 'letters'", 0), 0u)
        << message;
    EXPECT_EQ(lib.schemeLoad(nullptr, &scheme, message, sizeof message), ORVEK_ERROR);
    EXPECT_STREQ(message, "no resource directory given");
    EXPECT_EQ(lib.schemeLoad(dir.path().c_str(), nullptr, message, sizeof message), ORVEK_ERROR);
}

TEST(ClientApi, TermsOfManyDocumentsInOneBlock) {
    ClientLibrary lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    orvek_term_scheme scheme{};
    char message[512];
    // 31 is the length of the literal and must change with it.
    ASSERT_EQ(lib.schemeParse("words+chars 1-2 ends 1 length 3", 31, &scheme, message, sizeof message), ORVEK_OK);
    // Besides an ordinary document: one without words, one of a single character, and one whose
    // only word is empty.
    const std::vector<std::vector<std::string>> utf8 = {{"NBA", "球队"}, {}, {"胜"}, {""}};
    // "胜" is too short for a pair, so it has no 2-gram, and 1 / 3 rounds down to "#0/3". The last
    // document has one empty term and no length term, so it joins to the same empty string as the
    // document without words.
    const std::vector<std::string> expected = {"NBA|球队|N|B|A|球|队|NB|BA|A球|球队|^N|队$|#1/3", "",
                                               "胜|胜|^胜|胜$|#0/3", ""};
    EXPECT_EQ(termsOf(lib, scheme, ORVEK_TERMS_UTF8, utf8), expected);
    // The same documents in GBK must give the same terms once converted back, though their
    // characters take 2 bytes instead of 3.
    std::vector<std::vector<std::string>> gbk = utf8;
    for (auto& document : gbk)
        for (std::string& word : document) word = common::toGbk(word);
    std::vector<std::string> got = termsOf(lib, scheme, ORVEK_TERMS_GBK, gbk);
    for (std::string& joined : got) joined = common::toUtf8(joined);
    EXPECT_EQ(got, expected);
    // UTF-8 bytes read as GBK are other characters: the encoding matters.
    EXPECT_NE(termsOf(lib, scheme, ORVEK_TERMS_GBK, utf8), expected);
    // No documents: an empty block.
    EXPECT_TRUE(termsOf(lib, scheme, ORVEK_TERMS_UTF8, {}).empty());

    // What is refused, with nothing to free.
    const char* words = "ab";
    const size_t lengths[] = {1, 1};
    const size_t counts[] = {2};
    // Set to a non-null value to show that a refused call resets it.
    orvek_terms* terms = reinterpret_cast<orvek_terms*>(1);
    EXPECT_EQ(lib.schemeTerms(&scheme, 2, words, 2, lengths, 2, counts, 1, &terms, message, sizeof message),
              ORVEK_ERROR);
    EXPECT_EQ(terms, nullptr);
    EXPECT_EQ(std::string(message).rfind("unknown encoding 2", 0), 0u) << message;
    // Claims 3 bytes where the lengths add up to 2. The sums must match exactly, or words would be
    // cut in the wrong places.
    EXPECT_EQ(
        lib.schemeTerms(&scheme, ORVEK_TERMS_UTF8, words, 3, lengths, 2, counts, 1, &terms, message, sizeof message),
        ORVEK_ERROR);
    EXPECT_STREQ(message, "the words' lengths add up to 2 bytes of 3 and the documents' word counts to 2 words of 2");
    // One document of one word leaves the second word without a document.
    const size_t fewer[] = {1};
    EXPECT_EQ(
        lib.schemeTerms(&scheme, ORVEK_TERMS_UTF8, words, 2, lengths, 2, fewer, 1, &terms, message, sizeof message),
        ORVEK_ERROR);
    // SIZE_MAX + 3 wraps round to 2, just the number of bytes given, so comparing the sum alone
    // would accept it; the overflow has to be noticed while adding.
    const size_t huge[] = {SIZE_MAX, 3};
    EXPECT_EQ(lib.schemeTerms(&scheme, ORVEK_TERMS_UTF8, words, 2, huge, 2, counts, 1, &terms, message, sizeof message),
              ORVEK_ERROR);
    EXPECT_NE(std::string(message).find("too much"), std::string::npos) << message;
    orvek_term_scheme bad = scheme;
    // The scheme passed in is checked as well: a MIN of 0 would ask for n-grams of no characters.
    bad.char_min = 0;
    EXPECT_EQ(lib.schemeTerms(&bad, ORVEK_TERMS_UTF8, words, 2, lengths, 2, counts, 1, &terms, message, sizeof message),
              ORVEK_ERROR);
    EXPECT_EQ(std::string(message).rfind("no term scheme has character n-grams 0-2", 0), 0u) << message;
    // From here each pointer in turn is null, and there is no message buffer either, so the
    // refusal must not write a message.
    EXPECT_EQ(lib.schemeTerms(&scheme, ORVEK_TERMS_UTF8, nullptr, 2, lengths, 2, counts, 1, &terms, nullptr, 0),
              ORVEK_ERROR);
    EXPECT_EQ(lib.schemeTerms(&scheme, ORVEK_TERMS_UTF8, words, 2, nullptr, 2, counts, 1, &terms, nullptr, 0),
              ORVEK_ERROR);
    EXPECT_EQ(lib.schemeTerms(&scheme, ORVEK_TERMS_UTF8, words, 2, lengths, 2, nullptr, 1, &terms, nullptr, 0),
              ORVEK_ERROR);
    EXPECT_EQ(lib.schemeTerms(nullptr, ORVEK_TERMS_UTF8, words, 2, lengths, 2, counts, 1, &terms, nullptr, 0),
              ORVEK_ERROR);
    EXPECT_EQ(lib.schemeTerms(&scheme, ORVEK_TERMS_UTF8, words, 2, lengths, 2, counts, 1, nullptr, nullptr, 0),
              ORVEK_ERROR);
    // Freeing null is allowed, as with the C library's free.
    lib.free(nullptr);
}

}  // namespace
