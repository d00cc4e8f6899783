// The tag sets a host may hand the tagger, mapped to the platform's.
#include <gtest/gtest.h>

#include <string>

#include "client/tag_sets.h"
#include "common/gbk.h"

namespace {

TEST(TagSets, MapsEachTokensPartOfSpeech) {
    struct Case {
        client::TagSet set;
        const char* in;
        const char* out;
    } cases[] = {
        // The corpus's persons, organisations and time words; the rest as they are.
        {client::TagSet::Pku, "江泽民/nr 会见/v 了/u 中国科学院/nt 的/u 代表/n 今天/t 。/w",
         "江泽民/nh 会见/v 了/u 中国科学院/ni 的/u 代表/n 今天/nt 。/w"},
        // jieba's finer tags first become the corpus's.
        {client::TagSet::Jieba, "李明/nrfg 到/v 国务院/nt 的/uj NBA/eng ，/x 今天/t",
         "李明/nh 到/v 国务院/ni 的/u NBA/nx ，/w 今天/nt"},
        // The platform's own tags, a token without a slash, a slash inside a word, spaces.
        {client::TagSet::Platform, "李明/nh x a/b/nr  c/t", "李明/nh x a/b/nr  c/t"},
        {client::TagSet::Pku, "x a/b/nr  c/t /nr", "x a/b/nh  c/nt /nh"},
        {client::TagSet::Pku, "", ""},
    };
    std::string out;
    for (const Case& c : cases) {
        client::mapSentenceTags(c.set, common::toGbk(c.in), out);
        EXPECT_EQ(common::toUtf8(out), c.out) << c.in;
    }
    client::TagSet set;
    EXPECT_TRUE(client::tagSetNamed("jieba", set));
    EXPECT_EQ(set, client::TagSet::Jieba);
    EXPECT_FALSE(client::tagSetNamed("ictclas", set));
}

}  // namespace
