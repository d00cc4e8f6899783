// The engines of the client layer against the libraries' exports: the same output for the
// same resources (the tagger in every format, the classifier on a table of documents),
// loads that fail with a message naming the directory and what is wrong while printing
// nothing, and many threads at once giving what one thread gives.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "client/classifier_engine.h"
#include "client/tagger_engine.h"
#include "common/gbk.h"
#include "common/tests/scratch_resources.h"
#include "ne_tagger/tests/tagger_library.h"

namespace {

// The rows are UTF-8 and go through common::toGbk before each call. The last three are edge cases:
// a single ASCII word, an empty sentence, and blanks before a slash with no word.
const char* const kSentences[] = {
    "李明/nh 到/v 上海/ns 参加/v 会议/n",
    "中国/ns 青年/n 志愿者/n 协会/n 今天/nt 在/p 北京/ns 成立/v 。/w",
    "一九九八年/nt 一月/nt 三日/nt 上午/nt 九时/nt ，/w 三百/m 名/q 代表/n 到会/v",
    "国务院/ni 副总理/n 钱其琛/nh 会见/v 了/u 美国/ns 客人/n",
    "x/n",
    "",
    "  /w",
};

std::string bundled(const char* name) { return std::string(BUNDLED_RESOURCES) + "/" + name; }

// Output of the tagger library's export for a GBK sentence.
std::string libraryOutput(ne_tagger_test::TaggerLibrary& lib, void* recogniser, const std::string& gbk, int format) {
    // The fixed 256 bytes keep the buffer usable for very short input, where four times the size
    // gives little or nothing: the 3 bytes of "x/n" get 268, an empty sentence still 256.
    std::vector<char> out(gbk.size() * 4 + 256);
    const int length = lib.tagN(recogniser, gbk.c_str(), out.data(), out.size(), format);
    // A negative length turns into the text "<failed>", so a failing export shows up as a readable
    // mismatch in the caller's comparison. Otherwise the returned length decides where the text
    // ends, not a terminator.
    return length < 0 ? std::string("<failed>") : std::string(out.data(), size_t(length));
}

TEST(TaggerEngine, SameOutputAsTheLibraryInEveryFormat) {
    ne_tagger_test::TaggerLibrary lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    ASSERT_EQ(lib.load(bundled("ner").c_str()), 1);
    void* recogniser = lib.create();
    client::LoadOutcome outcome;
    std::string message;
    auto engine = client::TaggerEngine::open(bundled("ner"), ne_tagger::TagOptions{}, outcome, message);
    ASSERT_TRUE(engine) << message;
    EXPECT_EQ(outcome, client::LoadOutcome::Loaded);
    std::string out;
    for (const char* sentence : kSentences)
        for (client::TagFormat format :
             {client::TagFormat::Tagged, client::TagFormat::Bracketed, client::TagFormat::Merged}) {
            const std::string gbk = common::toGbk(sentence);
            // The string is reused for each sentence and format, so tag() has to replace its
            // content; text left from the call before would fail the comparison.
            engine->tag(gbk, format, out);
            // The cast hands the enumerator's number straight to the library, so the values of
            // client::TagFormat must stay equal to the export's format numbers. Renumbering the
            // enum would compare different formats.
            EXPECT_EQ(out, libraryOutput(lib, recogniser, gbk, int(format))) << sentence << " format " << int(format);
        }
    lib.release(recogniser);
}

// The tags come without the formatted text: those the tagged format writes, word by word,
// also for groups switched off.
TEST(TaggerEngine, TagsAreThoseTheTaggedFormatWrites) {
    for (const ne_tagger::TagOptions groups : {ne_tagger::TagOptions{}, ne_tagger::TagOptions{true, false, false}}) {
        client::LoadOutcome outcome;
        std::string message, out;
        auto engine = client::TaggerEngine::open(bundled("ner"), groups, outcome, message);
        ASSERT_TRUE(engine) << message;
        std::vector<std::string> tags;
        for (const char* sentence : kSentences) {
            const std::string gbk = common::toGbk(sentence);
            engine->tag(gbk, client::TagFormat::Tagged, out);
            engine->tags(gbk, tags);
            std::vector<std::string> written;
            size_t pos = 0;
            // Each token, the last included, must end in a space, since end + 1 is taken as the
            // start of the next. Searching for the bytes ' ' and '#' cannot match inside a GBK
            // character, whose second byte is 0x40 or higher.
            while (pos < out.size()) {
                const size_t end = out.find(' ', pos);
                const std::string token = out.substr(pos, end - pos);
                // The last '#' counts, so one inside the word does not cut in too early: "a#b/n#T"
                // gives "T", not "b/n#T". A token without any '#' adds an empty tag, which keeps
                // one entry per token.
                const size_t hash = token.rfind('#');
                written.push_back(hash == std::string::npos ? "" : token.substr(hash + 1));
                pos = end + 1;
            }
            // When the formatted output is empty, written stays empty too, so tags() must have
            // dropped the entries of the sentence before.
            EXPECT_EQ(tags, written) << sentence;
        }
    }
}

TEST(TaggerEngine, GroupsSwitchedOffMarkNothingOfTheirClasses) {
    client::LoadOutcome outcome;
    std::string message, out;
    auto names =
        client::TaggerEngine::open(bundled("ner"), ne_tagger::TagOptions{true, false, false}, outcome, message);
    ASSERT_TRUE(names) << message;
    // The sentence has a person, a time, a place and a number. The person must still be marked
    // although two groups are off: without that check, an engine that marks nothing at all would
    // pass the two checks for absence.
    names->tag(common::toGbk("李明/nh 今天/nt 到/v 上海/ns ，/w 三百/m 人/n"), client::TagFormat::Bracketed, out);
    // A GBK character may have ']' (0x5D) as its second byte. In UTF-8 an ASCII byte stands only
    // for itself, so the searches below see real brackets.
    const std::string text = common::toUtf8(out);
    EXPECT_NE(text.find("]Nh"), std::string::npos) << text;
    EXPECT_EQ(text.find("]Nt"), std::string::npos) << text;
    EXPECT_EQ(text.find("]Nm"), std::string::npos) << text;
}

// Each case breaks a copy of the generated test resources.
TEST(BrokenTaggerResources, LoadsFailWithTheirMessageAndPrintNothing) {
    using common_test::ScratchResources;
    // breakIt is a plain function pointer, so the lambdas cannot capture anything and get the
    // directory to damage as their argument.
    struct Case {
        const char* what;
        void (*breakIt)(const ScratchResources&);
        client::LoadOutcome outcome;
        std::string message;  // after the directory
    } cases[] = {
        {"intact", [](const ScratchResources&) {}, client::LoadOutcome::Loaded, ""},
        {"no model", [](const ScratchResources& d) { d.remove("MEneBIO"); }, client::LoadOutcome::Missing,
         ": missing MEneBIO"},
        {"no rule list", [](const ScratchResources& d) { d.remove("rulefilelist.txt"); }, client::LoadOutcome::Missing,
         ": missing rulefilelist.txt"},
        // The library says both lines of a bad first kind; the load counts as broken.
        {"bad first rule kind", [](const ScratchResources& d) { d.overwrite("rulefilelist.txt", "/ni_end.txt 12\n"); },
         client::LoadOutcome::Broken, ": 规则文件的编号有误!; 加载规则文件有误!"},
        {"garbage search file", [](const ScratchResources& d) { d.overwrite("Search.txt", "upward\n"); },
         client::LoadOutcome::Broken, ": Search file "},
        {"garbage model", [](const ScratchResources& d) { d.overwrite("MEneBIO", "not a model\n"); },
         client::LoadOutcome::Broken, ": "},
        // A directory where a file belongs: no model for the check, and a rule file whose
        // read fails (not an empty rule file).
        {"model is a directory", [](const ScratchResources& d) { d.replaceWithDirectory("MEneBIO"); },
         client::LoadOutcome::Missing, ": missing MEneBIO"},
        {"rule file is a directory", [](const ScratchResources& d) { d.replaceWithDirectory("patterns.txt"); },
         client::LoadOutcome::Broken, ": rule file "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new copy for each case, so the damage done by one does not carry over into the next.
        const ScratchResources dir(NER_FIXTURE);
        c.breakIt(dir);
        client::LoadOutcome outcome;
        std::string message;
        // Capturing starts after the damage is done, so only output of open() is collected. Both
        // captures end before the outcome is checked, otherwise the report of a failed check would
        // be swallowed with the rest.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // open() gets the slashed() form, while the expected text below is built from path(): the
        // message has to name the directory in that form whichever way it was passed.
        auto engine = client::TaggerEngine::open(dir.slashed(), ne_tagger::TagOptions{}, outcome, message);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(bool(engine), c.outcome == client::LoadOutcome::Loaded);
        if (c.outcome != client::LoadOutcome::Loaded) {
            // For "no model" this gives "no tagger resources in <dir>", and with the case's own
            // text "no tagger resources in <dir>: missing MEneBIO". The first word follows from
            // the outcome: "no" for Missing, "broken" for Broken.
            const std::string head = std::string(c.outcome == client::LoadOutcome::Missing ? "no" : "broken") +
                                     " tagger resources in " + dir.path();
            // Only the beginning is compared, so ": Search file " leaves the details after it
            // open. A message shorter than expected is taken whole and fails as unequal.
            EXPECT_EQ(message.substr(0, head.size() + c.message.size()), head + c.message) << message;
        }
    }
    client::LoadOutcome outcome;
    std::string message;
    EXPECT_FALSE(client::TaggerEngine::open("", ne_tagger::TagOptions{}, outcome, message));
    EXPECT_EQ(message, "no tagger resources: '' is not a directory");
}

TEST(TaggerEngine, ThreadsGiveWhatOneThreadGives) {
    client::LoadOutcome outcome;
    std::string message;
    auto engine = client::TaggerEngine::open(bundled("ner"), ne_tagger::TagOptions{}, outcome, message);
    ASSERT_TRUE(engine) << message;
    // The reference results come from this one thread before any other starts: 20 rounds of 7
    // sentences, so 140 inputs, each with its output at the same index.
    std::vector<std::string> inputs, expected;
    std::string out;
    for (int round = 0; round < 20; ++round)
        for (const char* s : kSentences) {
            inputs.push_back(common::toGbk(s));
            engine->tag(inputs.back(), client::TagFormat::Tagged, out);
            expected.push_back(out);
        }
    // One list per thread, all created before the first thread starts. Each thread appends to its
    // own list only, so the test needs no lock, and the outer vector must not grow while they run.
    std::vector<std::vector<std::string>> got(8);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < got.size(); ++t)
        threads.emplace_back([&, t] {
            // Each thread has its own output string; sharing one would be a data race in the test
            // itself, whatever the engine does.
            std::string result;
            for (const std::string& in : inputs) {
                engine->tag(in, client::TagFormat::Tagged, result);
                got[t].push_back(result);
            }
        });
    // The joins must come before the comparison: they end all writing to got and make the results
    // visible here.
    for (std::thread& thread : threads) thread.join();
    for (const auto& results : got) EXPECT_EQ(results, expected);
}

// The classifier library's exports, through dlopen as a host reaches them.
struct ClassifierLibrary {
    // Must stay the first member: default initialisers run in order of declaration, and those
    // below look their symbols up through this handle. RTLD_LOCAL keeps the library's symbols from
    // serving lookups by other libraries.
    void* handle = dlopen(DOC_CLASSIFIER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    template <typename F>
    F get(const char* name) {
        // dlsym returns an untyped pointer, and null for an unknown name. Nothing checks F against
        // the real export, so a changed signature in the library has to be repeated by hand in the
        // members below.
        return reinterpret_cast<F>(dlsym(handle, name));
    }
    void* (*create)() = get<void* (*)()>("CreateClassifier");
    void (*release)(void*) = get<void (*)(void*)>("releaseClassifier");
    bool (*load)(const char*) = get<bool (*)(const char*)>("LoadSource");
    int (*classify)(void*, const char* const*, int, char*,
                    size_t) = get<int (*)(void*, const char* const*, int, char*, size_t)>("ClassificationN");
};

TEST(ClassifierEngine, SameCategoriesAsTheLibrary) {
    // The library writes its hand-off files beside the resources: a copy of them.
    const common_test::ScratchResources copy(bundled("classifier"));
    ClassifierLibrary lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    ASSERT_TRUE(lib.load(copy.slashed().c_str()));
    void* handle = lib.create();
    client::LoadOutcome outcome;
    std::string message;
    auto engine = client::ClassifierEngine::open(bundled("classifier"), outcome, message);
    ASSERT_TRUE(engine) << message;
    const std::vector<std::vector<const char*>> documents = {
        {"球队", "赢得", "比赛", "冠军"},
        {"股市", "大幅", "上涨"},
        {"新款", "手机", "发布"},
        {"电影", "票房"},
        {"考生", "高考", "志愿"},
        {"房价", "上涨"},
        {"的"},
        {},
        {"无人知晓的词"},
    };
    std::vector<std::string> terms;
    for (const auto& document : documents) {
        std::vector<std::string> words;
        for (const char* w : document) words.push_back(common::toGbk(w));
        std::string label;
        ASSERT_TRUE(engine->classify(words, label).ok());
        // The engine takes words, but the library's export takes finished terms. They are built
        // here under the engine's own scheme, so that both sides classify the same terms.
        client::buildTerms(engine->scheme(), words, terms);
        std::vector<const char*> pointers;
        // These pointers refer into terms and hold only until the next buildTerms call changes it,
        // so the list is made anew for each document.
        for (const std::string& t : terms) pointers.push_back(t.c_str());
        char out[256];
        const int length = lib.classify(handle, pointers.data(), int(pointers.size()), out, sizeof out);
        // This holds for the empty document and the unknown word too: the library must name a
        // category for them, and the engine the same one.
        ASSERT_GT(length, 0);
        EXPECT_EQ(common::toUtf8(label), common::toUtf8(out)) << (document.empty() ? "(empty)" : document[0]);
    }
    lib.release(handle);
}

TEST(ClassifierEngine, LoadsFailWithTheirMessageAndPrintNothing) {
    // In "garbage model" the one-byte source is too short as well, yet the message has to be the
    // one about the model. "nothing" expects both missing files in a single message.
    struct Case {
        const char* what;
        const char* source;  // content of Source.dat, nullptr: none
        const char* model;   // content of SVMModel, nullptr: none
        client::LoadOutcome outcome;
        std::string message;  // after the directory
    } cases[] = {
        {"no model", "x", nullptr, client::LoadOutcome::Missing, ": missing SVMModel"},
        {"nothing", nullptr, nullptr, client::LoadOutcome::Missing, ": missing Source.dat, SVMModel"},
        {"garbage model", "x", "this is no model\n", client::LoadOutcome::Broken, ": damaged model file "},
        {"truncated source", "xy", "", client::LoadOutcome::Broken, ": "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const common_test::ScratchResources dir;
        if (c.source) dir.overwrite("Source.dat", c.source);
        if (c.model) {
            // An empty model string means the bundled SVMModel, not an empty file. "truncated
            // source" therefore has a whole model and fails on Source.dat, whose two bytes are
            // fewer than the 4-byte count it starts with.
            if (*c.model)
                dir.overwrite("SVMModel", c.model);
            else
                dir.copyIn(bundled("classifier"), "SVMModel");
        }
        client::LoadOutcome outcome;
        std::string message;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        auto engine = client::ClassifierEngine::open(dir.path(), outcome, message);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_FALSE(engine);
        EXPECT_EQ(outcome, c.outcome);
        const std::string head = std::string(c.outcome == client::LoadOutcome::Missing ? "no" : "broken") +
                                 " classifier resources in " + dir.path();
        EXPECT_EQ(message.substr(0, head.size() + c.message.size()), head + c.message) << message;
    }
}

// Source.dat of the bundled resources with its label section or its average changed.
std::string changedSource(int labels, char labelByte, double average) {
    std::ifstream in(bundled("classifier") + "/Source.dat", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto count = [&](size_t at) {
        // Copied bytewise because a count can lie at an offset that is not aligned for an int32_t;
        // it is read in the machine's own byte order.
        int32_t n;
        std::memcpy(&n, bytes.data() + at, 4);
        return size_t(n);
    };
    size_t at = 0;
    // Each section is a 4-byte count followed by records of fixed size, so one section's length
    // gives the start of the next. With 2 vocabulary records the first takes 4 + 2 * 30 = 64
    // bytes, and the merge table's count is read at 64.
    for (size_t record : {30, 40, 40}) at += 4 + count(at) * record;  // vocabulary, merge table, weights
    std::string out = bytes.substr(0, at);
    const int32_t n = labels;
    out.append(reinterpret_cast<const char*>(&n), 4);
    for (int k = 0; k < labels; ++k) out += std::string(10, labelByte);
    // Nothing of the original after the weights is kept. Five labels add 4 + 5 * 10 + 8 = 62
    // bytes: the count, the 10-byte records and the average.
    out.append(reinterpret_cast<const char*>(&average), 8);
    return out;
}

TEST(ClassifierEngine, SourceTablesThatWouldGiveWrongAnswersAreRefused) {
    // Records count from 0, so with 5 of them the first one lacking is number 5. The last two
    // cases have 11 labels, enough for the model's 10 classes, and so get past the count to the
    // fault they are about. 0xFF is never the first byte of a GBK character.
    struct Case {
        const char* what;
        std::string source;
        std::string problem;
    } cases[] = {
        {"no labels", changedSource(0, 'x', 9.0), "no label record 0 for the model's 10 classes (0 records)"},
        {"too few labels", changedSource(5, 'x', 9.0), "no label record 5 for the model's 10 classes (5 records)"},
        {"labels of 0xFF bytes", changedSource(11, '\xFF', 9.0), "label record 0 is not GBK text"},
        {"a NaN average", changedSource(11, 'x', std::nan("")), "the average document length is nan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const common_test::ScratchResources dir;
        dir.overwrite("Source.dat", c.source);
        dir.copyIn(bundled("classifier"), "SVMModel");
        client::LoadOutcome outcome;
        std::string message;
        EXPECT_FALSE(client::ClassifierEngine::open(dir.path(), outcome, message));
        EXPECT_EQ(outcome, client::LoadOutcome::Broken);
        // The whole message is compared here. The directory appears twice: once after "resources
        // in", and again in the path of the file at fault.
        EXPECT_EQ(message,
                  "broken classifier resources in " + dir.path() + ": " + dir.path() + "/Source.dat: " + c.problem);
    }
}

TEST(ClassifierEngine, ThreadsGiveWhatOneThreadGives) {
    client::LoadOutcome outcome;
    std::string message;
    auto engine = client::ClassifierEngine::open(bundled("classifier"), outcome, message);
    ASSERT_TRUE(engine) << message;
    const std::vector<std::vector<std::string>> documents = {{common::toGbk("球队"), common::toGbk("冠军")},
                                                             {common::toGbk("股市")},
                                                             {common::toGbk("手机")},
                                                             {common::toGbk("电影")}};
    std::vector<std::string> expected;
    for (const auto& d : documents) {
        std::string label;
        ASSERT_TRUE(engine->classify(d, label).ok());
        expected.push_back(label);
    }
    std::vector<std::thread> threads;
    // One counter per thread, in elements of type int: a vector<bool> packs several flags into one
    // byte, and threads setting neighbouring ones would race.
    std::vector<int> wrong(8, 0);
    for (size_t t = 0; t < wrong.size(); ++t)
        threads.emplace_back([&, t] {
            std::string label;
            for (int round = 0; round < 50; ++round)
                for (size_t k = 0; k < documents.size(); ++k)
                    if (!engine->classify(documents[k], label).ok() || label != expected[k]) ++wrong[t];
        });
    for (std::thread& thread : threads) thread.join();
    // Each thread makes 50 * 4 = 200 calls, and a failed status counts as wrong just like a
    // differing label.
    for (int w : wrong) EXPECT_EQ(w, 0);
}

}  // namespace
