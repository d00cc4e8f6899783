// The stand-in's Orvek functions and main2 as the bridge calls them: building the one
// document from text, files and XML, index bounds, the stages it cannot perform, and
// entity recognition over the tagger's fixture resources.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "common/gbk.h"
#include "common/tests/scratch_resources.h"
#include "orvek_core/core_messages.h"
#include "pybridge/orvek_core.h"

namespace {

namespace fs = std::filesystem;

// A two-paragraph document: sentences (0,0) 李明到上海。 (0,1) 他来了 (1,0) 会议开始
const char kText[] = "李明/nh 到/v 上海/ns 。/wp 他/r 来/v 了/u\n会议/n 开始/v\n";

// The getters return null on failure; turning that into visible text lets a comparison fail with a
// readable message instead of building a string from a null pointer.
std::string utf8(const char* gbk) { return gbk ? common::toUtf8(gbk) : std::string("<null>"); }

// The functions under test share one document in the process, so every test begins by replacing it
// with kText, whatever the test before left there. Files go to a scratch directory that is removed
// afterwards.
class OrvekApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's files.
        dir_ = fs::temp_directory_path() / ("orvek_api_test_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        // A fatal failure here makes the framework skip the test body, which would otherwise run
        // on some other document.
        ASSERT_EQ(Orvek::CreateDOMFromString(common::toGbk(kText).c_str()), 0);
    }
    void TearDown() override {
        // The variables are cleared below as well, because they belong to the process and would
        // redirect the resources of later tests.
        fs::remove_all(dir_);
        ::unsetenv("ORVEK_NER_RESOURCES");
        ::unsetenv("ORVEK_CLASSIFIER_RESOURCES");
    }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    void write(const char* name, const std::string& content) const {
        // Binary mode keeps the GBK bytes and line ends as given. The temporary stream closes at
        // the end of this statement, so the file is complete when write returns.
        std::ofstream(path(name), std::ios::binary) << content;
    }
    // Returns an empty string when the file cannot be opened.
    static std::string read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path dir_;
};

// The sentences hold 4, 3 and 2 words, so they start at document-wide words 0, 4 and 7. One index
// counts through the document, two mean sentence and word, three mean paragraph, sentence and
// word. For the sentence functions two indices mean paragraph and sentence.
TEST_F(OrvekApiTest, CountsAndTextsOfTheDocument) {
    EXPECT_EQ(Orvek::CountParagraphInDocument(), 2);
    EXPECT_EQ(Orvek::CountSentenceInParagraph(0), 2);
    EXPECT_EQ(Orvek::CountSentenceInParagraph(1), 1);
    EXPECT_EQ(Orvek::CountSentenceInDocument(), 3);
    EXPECT_EQ(Orvek::CountWordInSentence(0, 1), 3);
    EXPECT_EQ(Orvek::CountWordInSentence(2), 2);
    EXPECT_EQ(Orvek::CountWordInDocument(), 9);
    EXPECT_EQ(utf8(Orvek::GetParagraph(0)), "李明到上海。他来了");
    EXPECT_EQ(utf8(Orvek::GetSentence(1, 0)), "会议开始");
    EXPECT_EQ(utf8(Orvek::GetSentence(1)), "他来了");
    EXPECT_EQ(utf8(Orvek::GetWord(0, 1, 2)), "了");
    EXPECT_EQ(utf8(Orvek::GetWord(2, 1)), "开始");
    EXPECT_EQ(utf8(Orvek::GetWord(4)), "他");
    EXPECT_EQ(utf8(Orvek::GetPOS(0, 0, 2)), "ns");
    EXPECT_EQ(utf8(Orvek::GetPOS(1, 0)), "r");
    EXPECT_EQ(utf8(Orvek::GetPOS(8)), "v");

    // The lists are sized beforehand to the word counts of the sentences asked for: 3 for (0,1)
    // and 2 for sentence 2.
    Orvek::StringList words(3), tags(2);
    EXPECT_EQ(Orvek::_GetWordsFromSentence(words, 0, 1), 0);
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(utf8(words[0]), "他");
    // Compares addresses, not text: the list borrows pointers into the document, so its entries
    // must not outlive it.
    EXPECT_EQ(words[2], Orvek::GetWord(1, 2));  // the same storage the getters hand out
    EXPECT_EQ(Orvek::_GetPOSsFromSentence(tags, 2), 0);
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(utf8(tags[1]), "v");
}

TEST_F(OrvekApiTest, OutOfRangeIndicesFailWithoutCrashing) {
    // Paragraphs 0..1, sentences 0..2 (2 in paragraph 0), words 0..8 (3 in sentence 1).
    const int kMin = -2147483647 - 1, kMax = 2147483647;
    // The two extremes are there to expose index arithmetic that overflows, which a plain -1 might
    // not.
    for (int bad : {-1, kMin, kMax}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(Orvek::CountSentenceInParagraph(bad), -1);
        EXPECT_EQ(Orvek::CountWordInSentence(bad), -1);
        EXPECT_EQ(Orvek::CountWordInSentence(bad, 0), -1);
        // The bad value takes each index position in turn while the others stay valid, so every
        // position has to be checked on its own.
        EXPECT_EQ(Orvek::CountWordInSentence(0, bad), -1);
        EXPECT_EQ(Orvek::GetParagraph(bad), nullptr);
        EXPECT_EQ(Orvek::GetSentence(bad), nullptr);
        EXPECT_EQ(Orvek::GetSentence(0, bad), nullptr);
        EXPECT_EQ(Orvek::GetWord(bad), nullptr);
        EXPECT_EQ(Orvek::GetWord(bad, 0), nullptr);
        EXPECT_EQ(Orvek::GetWord(0, bad), nullptr);
        EXPECT_EQ(Orvek::GetWord(bad, 0, 0), nullptr);
        EXPECT_EQ(Orvek::GetPOS(0, bad, 0), nullptr);
        EXPECT_EQ(Orvek::GetPOS(0, 0, bad), nullptr);
    }
    // One past the end in every position.
    EXPECT_EQ(Orvek::CountSentenceInParagraph(2), -1);
    EXPECT_EQ(Orvek::CountWordInSentence(3), -1);
    // Paragraph 1 has a sentence 0 but no sentence 1; document-wide sentence 1 exists, so mixing
    // up the two numberings would show here.
    EXPECT_EQ(Orvek::CountWordInSentence(1, 1), -1);
    EXPECT_EQ(Orvek::GetParagraph(2), nullptr);
    EXPECT_EQ(Orvek::GetSentence(3), nullptr);
    EXPECT_EQ(Orvek::GetSentence(0, 2), nullptr);
    EXPECT_EQ(Orvek::GetWord(9), nullptr);
    EXPECT_EQ(Orvek::GetWord(1, 3), nullptr);
    EXPECT_EQ(Orvek::GetWord(0, 0, 4), nullptr);
    EXPECT_EQ(Orvek::GetPOS(2, 2), nullptr);
    // The list functions empty their list when there is no such sentence.
    Orvek::StringList list(2, "x");
    // The list goes in with two entries, so finding it empty proves that the failing call cleared
    // it.
    EXPECT_NE(Orvek::_GetWordsFromSentence(list, 3), 0);
    EXPECT_TRUE(list.empty());
    list.assign(2, "x");
    EXPECT_NE(Orvek::_GetPOSsFromSentence(list, 1, 1), 0);
    EXPECT_TRUE(list.empty());
}

TEST_F(OrvekApiTest, StagesItCannotPerformFailAndTheirGettersFailCleanly) {
    // Splitting and tagging succeed because the text came in already split and tagged.
    EXPECT_EQ(Orvek::SplitSentence(), 0);
    EXPECT_EQ(Orvek::LexTag(), 0);
    for (auto stage : {&Orvek::WSD, &Orvek::Parser, &Orvek::SRL, &Orvek::SDS, &Orvek::CR}) EXPECT_EQ(stage(), -1);
    // The marker values show whether a failing getter writes to its output: single results must
    // stay as they were, while the list functions below empty theirs.
    Orvek::SensePair sense{"keep", "keep"};
    EXPECT_NE(Orvek::GetWSD(sense, 0, 0, 0), 0);
    EXPECT_NE(Orvek::GetWSD(sense, 0), 0);
    EXPECT_STREQ(sense.first, "keep");
    Orvek::ParsePair parse{7, "keep"};
    EXPECT_NE(Orvek::GetParse(parse, 1, 0), 0);
    EXPECT_EQ(parse.first, 7);
    Orvek::StringList list(4, "x");
    EXPECT_NE(Orvek::_GetWSDsFromSentence(list, 0), 0);
    EXPECT_TRUE(list.empty());
    // Filled again before each call, since the previous one emptied it and the check would prove
    // nothing.
    list.assign(4, "x");
    EXPECT_NE(Orvek::_GetWSDExplainsFromSentence(list, 0, 0), 0);
    EXPECT_TRUE(list.empty());
    Orvek::ParseList parses(4);
    EXPECT_NE(Orvek::_GetParsesFromSentence(parses, 0), 0);
    EXPECT_TRUE(parses.empty());
    Orvek::SpanList spans(2);
    list.assign(2, "x");
    EXPECT_NE(Orvek::_GetPredArgToWord(list, spans, 0, 0, 0), 0);
    EXPECT_TRUE(list.empty() && spans.empty());
    // Counts fail with -1, so a caller can tell a stage that has not run from a real count of 0.
    EXPECT_EQ(Orvek::CountPredArgToWord(0), -1);
    EXPECT_EQ(Orvek::CountEntity(), -1);
    EXPECT_EQ(Orvek::CountMentionInEntity(0), -1);
    spans.resize(3);
    EXPECT_NE(Orvek::GetMentionOfEntity(spans, 0), 0);
    EXPECT_EQ(Orvek::GetTextSummary(), nullptr);
    EXPECT_EQ(Orvek::GetTextClass(), nullptr);
    // No entity tags before recognition has run.
    EXPECT_EQ(Orvek::GetNE(0), nullptr);
    list.assign(4, "x");
    EXPECT_NE(Orvek::_GetNEsFromSentence(list, 0), 0);
    EXPECT_TRUE(list.empty());
}

// The file replaces the nine words of the set-up text by two, and the later count of 2 shows that
// none of the failed loads touched the document.
TEST_F(OrvekApiTest, DocumentsFromFilesAndFailedLoadsKeepTheDocument) {
    write("doc.txt", common::toGbk("甲/n 乙/n\n"));
    ASSERT_EQ(Orvek::CreateDOMFromTxt(path("doc.txt").c_str()), 0);
    EXPECT_EQ(Orvek::CountWordInDocument(), 2);
    EXPECT_EQ(Orvek::CreateDOMFromTxt(path("missing.txt").c_str()), -1);
    // On Linux a directory can be opened for reading and fails only when it is read, so checking
    // the open alone would not catch this.
    EXPECT_EQ(Orvek::CreateDOMFromTxt(dir_.string().c_str()), -1);  // a directory
    EXPECT_EQ(Orvek::CreateDOMFromTxt(nullptr), -1);
    EXPECT_EQ(Orvek::CreateDOMFromString(nullptr), -1);
    EXPECT_EQ(Orvek::CountWordInDocument(), 2);
    EXPECT_EQ(Orvek::ClearDOM(), 0);
    // A cleared document is a valid empty one: the count is 0, not the -1 of a failure.
    EXPECT_EQ(Orvek::CountParagraphInDocument(), 0);
    EXPECT_EQ(Orvek::GetWord(0), nullptr);
}

TEST_F(OrvekApiTest, SavedXmlReadsBackAndMalformedXmlIsRefused) {
    ASSERT_EQ(Orvek::SaveDOM(path("doc.xml").c_str()), 0);
    std::string xml = read(path("doc.xml"));
    // Cleared first, so that what the getters return next can come only from the file.
    ASSERT_EQ(Orvek::ClearDOM(), 0);
    ASSERT_EQ(Orvek::CreateDOMFromXml(path("doc.xml").c_str()), 0);
    EXPECT_EQ(Orvek::CountSentenceInDocument(), 3);
    EXPECT_EQ(utf8(Orvek::GetSentence(0)), "李明到上海。");
    EXPECT_EQ(utf8(Orvek::GetPOS(0, 1, 0)), "r");

    // Cutting eight bytes off the end leaves the document unclosed.
    write("bad.xml", xml.substr(0, xml.size() - 8));
    EXPECT_EQ(Orvek::CreateDOMFromXml(path("bad.xml").c_str()), -1);
    EXPECT_EQ(Orvek::CreateDOMFromXml(path("missing.xml").c_str()), -1);
    EXPECT_EQ(Orvek::CountSentenceInDocument(), 3);  // still the document read before
    // The parent directories do not exist, and saving does not create them.
    EXPECT_EQ(Orvek::SaveDOM((dir_ / "no" / "such" / "dir.xml").string().c_str()), -1);
    EXPECT_EQ(Orvek::SaveDOM(nullptr), -1);
}

// A save that cannot be completed (a full disk, a size limit) fails with its reason and
// leaves the file saved before as it was, never half a document.
TEST_F(OrvekApiTest, AFailedSaveKeepsTheEarlierFileAndSaysWhy) {
    // Seven bytes, well below the limit of 64 set later, so the old content can still be compared.
    write("doc.xml", "earlier");
    const std::string target = path("doc.xml");
    // Runs in the child process of EXPECT_EXIT, so the quiet flag, the ignored signal and the size
    // limit end with that process and do not reach the other tests.
    auto saveUnderALimit = [&] {
        OrvekCoreSetQuiet(1);
        // By default this signal kills a process that writes past its file size limit. Once it is
        // ignored, the write fails with EFBIG instead, the "File too large" expected in the
        // message.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit;
        // 64 bytes are too few for the XML of nine words, so the save has to fail.
        limit.rlim_cur = limit.rlim_max = 64;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const bool failed = Orvek::SaveDOM(target.c_str()) == -1;
        // Copied at once, because the returned pointer refers to the thread's own string, which
        // the next report or clear changes.
        const std::string message = OrvekCoreLastMessage();
        const bool said = message == "orvek_core: cannot save the document to " + target + ": File too large";
        // The exit code is all the parent sees, so it joins the three conditions: the save failed,
        // the reason was given, and the old file is intact.
        std::exit(failed && said && read(target) == "earlier" ? 0 : 1);
    };
    EXPECT_EXIT(saveUnderALimit(), testing::ExitedWithCode(0), "");
    // On Linux every write to this device fails with ENOSPC, which stands for a full disk. Systems
    // without it skip this part.
    if (::access("/dev/full", W_OK) == 0) {
        OrvekCoreSetQuiet(1);
        EXPECT_EQ(Orvek::SaveDOM("/dev/full"), -1);
        EXPECT_STREQ(OrvekCoreLastMessage(),
                     "orvek_core: cannot save the document to /dev/full: No space left on device");
        // The flag holds for the whole process; left on, it would silence the lines that later
        // tests capture from standard error.
        OrvekCoreSetQuiet(0);
    }
}

TEST_F(OrvekApiTest, RecognitionWithoutResourcesFailsAndTagsNothing) {
    ::setenv("ORVEK_NER_RESOURCES", path("nothing-here").c_str(), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Orvek::NER(), -1);
    // engineFor reports the directory along with the reason, so the path shows which resources
    // were asked for.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("nothing-here"), std::string::npos);
    EXPECT_EQ(Orvek::GetNE(0), nullptr);
}

TEST_F(OrvekApiTest, Main2SavesTheStagesItRan) {
    write("in.txt", common::toGbk(kText));
    // An empty stage list is accepted, and the document is still saved.
    EXPECT_EQ(main2(path("in.txt").c_str(), path("out.xml").c_str(), ""), 0);
    ASSERT_EQ(Orvek::CreateDOMFromXml(path("out.xml").c_str()), 0);
    EXPECT_EQ(Orvek::CountWordInDocument(), 9);
    // Blanks around the stage names are ignored.
    EXPECT_EQ(main2(path("in.txt").c_str(), path("split.xml").c_str(), " split , lex "), 0);

    testing::internal::CaptureStderr();
    // One unknown name makes the whole call fail, though split is valid, and the message names the
    // culprit.
    EXPECT_EQ(main2(path("in.txt").c_str(), path("x.xml").c_str(), "split,bogus"), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("bogus"), std::string::npos);
    EXPECT_EQ(main2(path("in.txt").c_str(), path("y.xml").c_str(), "wsd"), -1);
    EXPECT_EQ(main2(path("missing.txt").c_str(), path("z.xml").c_str(), ""), -1);
    EXPECT_EQ(main2(nullptr, path("z.xml").c_str(), ""), -1);
    // None of the failed calls may leave an output file, which a caller could take for a result.
    for (const char* name : {"x.xml", "y.xml", "z.xml"}) EXPECT_FALSE(fs::exists(path(name))) << name;
}

// Classification over a copy of the classifier's fixture (three categories 体育/经济/科技);
// the copy takes the hand-off files the classifier writes next to its resources.
TEST_F(OrvekApiTest, ClassificationStoresTheCategory) {
    const common_test::ScratchResources classifier(ORVEK_TEST_CLASSIFIER_FIXTURE);
    // Given without the trailing separator the classifier needs.
    ::setenv("ORVEK_CLASSIFIER_RESOURCES", classifier.path().c_str(), 1);
    ASSERT_EQ(Orvek::CreateDOMFromString(common::toGbk("比赛/n 球队/n 冠军/n 。/wp\n进球/v 教练/n 联赛/n\n").c_str()),
              0);
    ASSERT_EQ(Orvek::TextClassify(), 0);
    EXPECT_EQ(utf8(Orvek::GetTextClass()), "体育");
    ASSERT_EQ(Orvek::SaveDOM(path("class.xml").c_str()), 0);
    ASSERT_EQ(Orvek::ClearDOM(), 0);
    // The category goes with the document, so the one read below must come from the saved file.
    EXPECT_EQ(Orvek::GetTextClass(), nullptr);
    ASSERT_EQ(Orvek::CreateDOMFromXml(path("class.xml").c_str()), 0);
    EXPECT_EQ(utf8(Orvek::GetTextClass()), "体育");

    // No known word: the classifier's own answer, still a result.
    ASSERT_EQ(Orvek::CreateDOMFromString(common::toGbk("未知/n\n").c_str()), 0);
    // classifyDocument fails only on an error status or an empty label. This answer is a non-empty
    // sentence, so it is stored like a category.
    ASSERT_EQ(Orvek::TextClassify(), 0);
    EXPECT_EQ(utf8(Orvek::GetTextClass()), "文本内容太短或无效，不能确定类别");

    // Resources that cannot be loaded: -1 and no category.
    ::setenv("ORVEK_CLASSIFIER_RESOURCES", path("missing").c_str(), 1);
    // Engines are kept per directory, so the one loaded above does not serve the new path and a
    // load is really tried.
    ASSERT_EQ(Orvek::CreateDOMFromString(common::toGbk("比赛/n\n").c_str()), 0);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(Orvek::TextClassify(), -1);
    testing::internal::GetCapturedStdout();
    // The variable was set without a final slash; finding one here shows that
    // classifierResourceDir added it.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("missing/"), std::string::npos);
    EXPECT_EQ(Orvek::GetTextClass(), nullptr);
    write("in.txt", common::toGbk("比赛/n\n"));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The same failure through main2: the stage fails after the text was read, and no file is
    // written.
    EXPECT_EQ(main2(path("in.txt").c_str(), path("none.xml").c_str(), "class"), -1);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(fs::exists(path("none.xml")));
}

// Entity recognition over the tagger's small generated test resources
// (ne_tagger/tests/tagger_fixture.h), which tag 李明/nh 到/v 上海/ns 参加/v 会议/n as a person and a place.
TEST_F(OrvekApiTest, RecognitionStoresOneTagPerWord) {
    ::setenv("ORVEK_NER_RESOURCES", ORVEK_TEST_NER_FIXTURE, 1);
    // Two equal lines make two paragraphs of one sentence each. Equal tags for both show that the
    // second sentence is tagged without influence from the first.
    ASSERT_EQ(Orvek::CreateDOMFromString(common::toGbk("李明/nh 到/v 上海/ns 参加/v 会议/n\n"
                                                       "李明/nh 到/v 上海/ns 参加/v 会议/n\n")
                                             .c_str()),
              0);
    ASSERT_EQ(Orvek::NER(), 0);
    const char* expected[] = {"S-Nh", "O", "S-Ns", "O", "O"};
    for (int s = 0; s < 2; ++s) {
        Orvek::StringList tags(5);
        ASSERT_EQ(Orvek::_GetNEsFromSentence(tags, s), 0);
        ASSERT_EQ(tags.size(), 5u);
        for (int w = 0; w < 5; ++w) {
            EXPECT_STREQ(tags[w], expected[w]) << s << "," << w;
            // Sentence s of the document is also sentence 0 of paragraph s here, so both calls
            // must give the same tag.
            EXPECT_STREQ(Orvek::GetNE(s, 0, w), expected[w]);
        }
    }
    // The tags survive the XML round trip.
    ASSERT_EQ(Orvek::SaveDOM(path("ner.xml").c_str()), 0);
    ASSERT_EQ(Orvek::ClearDOM(), 0);
    ASSERT_EQ(Orvek::CreateDOMFromXml(path("ner.xml").c_str()), 0);
    // Word 7 is the third word of the second sentence, 5 + 2, which is 上海 again.
    EXPECT_STREQ(Orvek::GetNE(7), "S-Ns");
}

}  // namespace
