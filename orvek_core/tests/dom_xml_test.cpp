// The stand-in's XML form: a document survives the round trip with its tags, entity tags,
// category and special characters, and malformed files are refused whole.
#include <gtest/gtest.h>

#include "common/gbk.h"
#include "orvek_core/dom_xml.h"

namespace {

using orvek_core::Document;

// Builds seven words over two paragraphs. The second line puts the characters that XML must escape
// into words and into a tag: the token <x>/"q' splits into the word <x> and the tag "q', which
// holds both kinds of quote.
Document sample() {
    Document d = orvek_core::parseSegmentedText(common::toGbk("李明/nh 到/v 上海/ns 。/wp\nA&B/nz <x>/\"q' 'c'/n"));
    const char* tags[] = {"S-Nh", "O", "S-Ns", "O", "S-Nz", "O", "O"};
    int k = 0;
    // Walks the words in document order, so tags[k] belongs to word k; the array must keep exactly
    // one entry for each of the seven words.
    for (auto& p : d.paragraphs)
        for (auto& s : p.sentences)
            for (auto& w : s.words) w.ne = tags[k++];
    // No stage runs here, so the flags that mark tags and category as present are set by hand.
    d.neTagged = true;
    d.classified = true;
    d.textClass = common::toGbk("体育 or \"财经\"");
    return d;
}

// Compares two documents field by field. The counts are asserted first because the loops index
// both documents by the counts of a, and a shorter b would return null. A failed ASSERT leaves
// this helper, not the test that called it.
void expectSame(const Document& a, const Document& b) {
    ASSERT_EQ(a.paragraphs.size(), b.paragraphs.size());
    EXPECT_EQ(a.neTagged, b.neTagged);
    EXPECT_EQ(a.classified, b.classified);
    EXPECT_EQ(a.textClass, b.textClass);
    ASSERT_EQ(a.wordCount(), b.wordCount());
    ASSERT_EQ(a.sentenceCount(), b.sentenceCount());
    for (int i = 0; i < a.wordCount(); ++i) {
        EXPECT_EQ(a.word(i)->word, b.word(i)->word) << i;
        EXPECT_EQ(a.word(i)->pos, b.word(i)->pos) << i;
        EXPECT_EQ(a.word(i)->ne, b.word(i)->ne) << i;
    }
    for (int s = 0; s < a.sentenceCount(); ++s) EXPECT_EQ(a.sentence(s)->text, b.sentence(s)->text);
}

TEST(DomXmlTest, RoundTripKeepsEverything) {
    Document original = sample();
    std::string xml = orvek_core::writeDomXml(original);
    EXPECT_NE(xml.find("cont=\"A&amp;B\""), std::string::npos) << xml;
    // Quotes of both kinds are escaped, so a value stays whole whichever quote encloses it.
    EXPECT_NE(xml.find("cont=\"&lt;x&gt;\" pos=\"&quot;q&apos;\""), std::string::npos) << xml;
    Document read;
    ASSERT_TRUE(orvek_core::readDomXml(xml, read)) << xml;
    expectSame(original, read);
}

TEST(DomXmlTest, RoundTripWithoutResults) {
    Document original = orvek_core::parseSegmentedText("a/n b/v\nc/n");
    std::string xml = orvek_core::writeDomXml(original);
    EXPECT_EQ(xml.find("ne="), std::string::npos);
    EXPECT_EQ(xml.find("class="), std::string::npos);
    Document read;
    // Starts with the wrong value on purpose: the file has no entity tags, so reading it must
    // reset the flag to false for expectSame to pass.
    read.neTagged = true;
    ASSERT_TRUE(orvek_core::readDomXml(xml, read));
    expectSame(original, read);

    Document empty;
    empty.finish();
    // The target still holds the three words read above, so an empty result shows that reading
    // replaces the old content.
    ASSERT_TRUE(orvek_core::readDomXml(orvek_core::writeDomXml(empty), read));
    EXPECT_TRUE(read.paragraphs.empty());
}

TEST(DomXmlTest, ControlBytesSurviveAsCharacterReferences) {
    Document d = orvek_core::parseSegmentedText("x/n");
    // The literal is split because a hex escape takes in every hex digit that follows: written in
    // one piece, \x01b would be the single byte 0x1b.
    d.paragraphs[0].sentences[0].words[0].word =
        "a\x01"
        "b";
    // The word was changed after parsing, so the document is finished again before it is written.
    d.finish();
    std::string xml = orvek_core::writeDomXml(d);
    EXPECT_NE(xml.find("a&#1;b"), std::string::npos);
    Document read;
    ASSERT_TRUE(orvek_core::readDomXml(xml, read));
    EXPECT_EQ(read.word(0)->word,
              "a\x01"
              "b");
}

// Covers a comment before the root, either kind of quote, attributes in another order, an unknown
// attribute on a word, and spaces before a closing bracket. The references are hexadecimal 41 and
// decimal 66, the letters A and B.
TEST(DomXmlTest, ToleratesWhatXmlAllows) {
    const char* xml =
        "<!-- saved --><doc class='c' ner=\"1\" >\n"
        "  <para><sent><word  pos='v' ne=\"O\" cont='&#x41;&#66;' extra='ignored' /></sent></para>\n"
        "</doc >\n";
    Document d;
    ASSERT_TRUE(orvek_core::readDomXml(xml, d));
    EXPECT_EQ(d.word(0)->word, "AB");
    EXPECT_EQ(d.textClass, "c");
}

// Each case breaks one rule of the format, and the reader must refuse the whole file instead of
// keeping the part it understood.
TEST(DomXmlTest, MalformedInputIsRefusedAndLeavesTheDocumentAlone) {
    // A valid document from which the truncated and the extended cases are cut, so that the damage
    // is the one reason for refusal.
    const std::string good = orvek_core::writeDomXml(sample());
    const struct {
        const char* label;
        // Text is bytes in GBK, so a reference has to fit in one byte: 20013 is above 255 and is
        // refused. A space in a word is refused too; taggerInput puts single spaces between
        // tokens, so such a word would look like two.
        std::string xml;
    } cases[] = {
        {"empty file", ""},
        {"not xml", "just text"},
        {"truncated", good.substr(0, good.size() / 2)},
        {"missing close of doc", good.substr(0, good.rfind("</doc>"))},
        {"trailing text", good + "junk"},
        {"second root", good + "<doc></doc>"},
        {"unknown element", "<doc><para><sent><w cont='a' pos='n'/></sent></para></doc>"},
        {"word outside a sentence", "<doc><para><word cont='a' pos='n'/></para></doc>"},
        {"missing cont", "<doc><para><sent><word pos='n'/></sent></para></doc>"},
        {"missing ne in a tagged document", "<doc ner='1'><para><sent><word cont='a' pos='n'/></sent></para></doc>"},
        {"empty sentence", "<doc><para><sent></sent></para></doc>"},
        {"empty paragraph", "<doc><para></para></doc>"},
        {"mismatched close", "<doc><para><sent><word cont='a' pos='n'/></para></sent></doc>"},
        {"unquoted attribute", "<doc><para><sent><word cont=a pos='n'/></sent></para></doc>"},
        {"unterminated attribute", "<doc><para><sent><word cont='a pos='n'/></sent></para></doc>"},
        {"duplicate attribute", "<doc><para><sent><word cont='a' cont='b' pos='n'/></sent></para></doc>"},
        {"raw < in a value", "<doc><para><sent><word cont='a<b' pos='n'/></sent></para></doc>"},
        {"unknown entity", "<doc><para><sent><word cont='&nbsp;' pos='n'/></sent></para></doc>"},
        {"unterminated entity", "<doc><para><sent><word cont='&amp' pos='n'/></sent></para></doc>"},
        {"reference beyond one byte", "<doc><para><sent><word cont='&#20013;' pos='n'/></sent></para></doc>"},
        {"NUL reference", "<doc><para><sent><word cont='&#0;' pos='n'/></sent></para></doc>"},
        {"space in a word", "<doc><para><sent><word cont='a b' pos='n'/></sent></para></doc>"},
        {"unclosed comment", "<!-- <doc></doc>"},
        {"unclosed declaration", "<?xml version='1.0' <doc></doc>"},
        {"attribute on para", "<doc><para x='1'><sent><word cont='a' pos='n'/></sent></para></doc>"},
        {"self-closed sentence", "<doc><para><sent/></para></doc>"},
    };
    for (const auto& c : cases) {
        // A fresh document with one known word for each case, so a partial overwrite shows at once
        // and cannot carry over to the next case.
        Document d = orvek_core::parseSegmentedText("keep/n");
        EXPECT_FALSE(orvek_core::readDomXml(c.xml, d)) << c.label;
        ASSERT_EQ(d.wordCount(), 1) << c.label;
        EXPECT_EQ(d.word(0)->word, "keep") << c.label;
    }
}

}  // namespace
