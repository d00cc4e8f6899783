// The one source of the tagger's test resource directories, in two sizes:
// - the small set (writeSmallTaggerResources): two templates, a model that starts a person
//   at every "nh" word, a place at every "ns" word, an organisation at every "ni" word and
//   another name at every "nz" word, and rule files that redraw "nz n" as an organisation
//   when the last word is 公司. make_ner_fixture writes it into the build tree for the
//   programs, the Python package, the orvek_core stand-in and the bridge;
// - the complete set (writeTaggerResources): every kind of rule file, a 23-line
//   "Template.dic" with word, part-of-speech, placeholder, sentence-edge and tag items, and a
//   model over the fifteen tags whose weights favour a few words, parts of speech and tag
//   transitions, so sentences come out with entities of every class (the cycle and thread
//   tests, the fuzz targets).
// Nothing here depends on GoogleTest; a file that cannot be written throws.
#pragma once
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/gbk.h"
#include "training/ner/maxent_writer.h"

namespace ne_tagger_test {

// Writes `utf8` converted to GBK into dir/name.
inline void writeGbkFile(const std::string& dir, const std::string& name, const std::string& utf8) {
    std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::trunc);
    out << common::toGbk(utf8);
    if (!out) throw std::runtime_error("cannot write " + dir + "/" + name);
}

// Writes the small set into `dir` (an existing directory, no trailing separator).
inline void writeSmallTaggerResources(const std::string& dir) {
    writeGbkFile(dir, "Template.dic", "P0\nW0\n");
    maxent::ModelData model;
    // Slot 3 is empty, so every word has the feature "3_NULL": it leans towards "O".
    model.outcomes = {"O", "B-Nh", "B-Ns", "B-Ni", "B-Nz"};
    model.predicates = {"1_nh", "1_ns", "1_ni", "1_nz", "3_NULL"};
    model.outcomeIds = {{1}, {2}, {3}, {4}, {0}};
    model.values = {5.0, 5.0, 5.0, 5.0, 2.0};
    maxent::writeTextModel(dir + "/MEneBIO", model);
    writeGbkFile(dir, "rulefilelist.txt", "/patterns.txt 0\n/ni_end.txt 2\n");
    // The first line's pattern family is never used, hence the placeholder line.
    writeGbkFile(dir, "patterns.txt", "zz zz #1 *1\nnz n #1 *2\n");
    writeGbkFile(dir, "ni_end.txt", "公司\n");
}

// Sentences (UTF-8) that reach every step of the pipeline with the complete set.
inline std::vector<std::string> fixtureSentences() {
    return {
        "李明/nh 说/v 长沙/ns 市/n 的/u 北京大学/ni 在/p 2008年/nt 举办/v 1990/m 年代/n 的/u 活动/n",
        "某※※人/nh 到/v 中国/ns 银行/n 工作/v",
        "京/j 北大/j 东方/nz 杯/n 3/m 个/q 人/n",
        "当时/nt 下午/nt 3点/nt 20分/nt ，/w 一些/m 5/m ./w 6/m 公司/n",
        "长沙/nr 市/n",
        "孤/n",
        "a b/c /d e/",
    };
}

// Writes the complete set into `dir` (an existing directory, no trailing separator). The
// model goes in text form, or in binary form when `binary`.
inline void writeTaggerResources(const std::string& dir, bool binary = false) {
    auto write = [&](const std::string& name, const std::string& utf8) { writeGbkFile(dir, name, utf8); };
    write("rulefilelist.txt",
          "/patterns.txt 0\n/ns_end.txt 1\n/ni_end.txt 2\n/nz_end.txt 3\n/boundary.txt 4\n/nh_cue.txt 5\n"
          "/time_excl.txt 6\n/num_follow.txt 7\n/num_excl.txt 8\n/ni_start.txt 9\n/ni_abbr.txt 10\n"
          "/ns_abbr.txt 11\n");
    write("patterns.txt", "zz zz #1 *1\nnr n #1 *1\nns n #0.5 *1\nnh n n #1 *2\nj n #1 *2\nnz n #2 *3\n");
    write("ns_end.txt", "市\n省\n");
    write("ni_end.txt", "公司\n大学\n银行\n");
    write("nz_end.txt", "杯\n");
    write("boundary.txt", "的\n，\n");
    write("nh_cue.txt", "说\n先生\n");
    write("time_excl.txt", "当时\n");
    write("num_follow.txt", "个\n");
    write("num_excl.txt", "一些\n");
    write("ni_start.txt", "中国\n");
    write("ni_abbr.txt", "北大\n");
    write("ns_abbr.txt", "京\n");
    write("Template.dic",
          "W0\nP0\nW-1\nW1\nP-1\nP1\nW-2\nW2\nP-1/P0\nP0/P1\nW0/P0\nN0\nS0\nE0\nW-1/W0\nW0/W1\nN-1\nN1\n"
          "P-2/P-1\nP1/P2\nT-1\nT-2/T-1\nT-1/W0\n");

    maxent::ModelData model;
    model.outcomes = {"O",    "B-Nh", "I-Nh", "B-Ni", "I-Ni", "B-Ns", "I-Ns", "B-Nz",
                      "I-Nz", "B-Nt", "I-Nt", "B-Nr", "I-Nr", "B-Nm", "I-Nm"};
    auto outcome = [&](const std::string& tag) {
        for (size_t o = 0; o < model.outcomes.size(); ++o)
            if (model.outcomes[o] == tag) return int32_t(o);
        return int32_t(0);
    };
    // feature (UTF-8) -> (tag, weight) pairs
    const std::vector<std::pair<std::string, std::vector<std::pair<std::string, double>>>> weights = {
        {"1_长沙", {{"B-Ns", 3.0}}},
        {"1_市", {{"I-Ns", 2.0}, {"O", 0.5}}},
        {"1_李明", {{"B-Nh", 3.0}}},
        {"1_北京大学", {{"B-Ni", 3.0}}},
        {"1_公司", {{"I-Ni", 2.0}}},
        {"1_银行", {{"I-Ni", 1.0}, {"O", 1.0}}},
        {"1_东方", {{"B-Nz", 1.5}}},
        {"2_nh", {{"B-Nh", 1.0}}},
        {"2_ns", {{"B-Ns", 1.0}}},
        {"2_ni", {{"B-Ni", 1.0}}},
        {"2_nt", {{"B-Nt", 1.0}, {"I-Nt", 0.8}}},
        {"2_m", {{"B-Nm", 1.0}, {"I-Nm", 0.5}}},
        {"2_w", {{"O", 2.0}}},
        {"2_v", {{"O", 1.5}}},
        {"2_n", {{"O", 1.0}, {"I-Ns", 0.3}}},
        {"9_nr/n", {{"I-Ns", 0.7}}},
        {"12_NH", {{"B-Nh", 2.0}}},
        {"13_S", {{"O", 0.1}}},
        {"14_E", {{"O", 0.1}}},
        {"21_B-Ns", {{"I-Ns", 1.5}}},
        {"21_B-Ni", {{"I-Ni", 1.5}}},
        {"21_B-Nh", {{"I-Nh", 1.0}}},
        {"21_B-Nt", {{"I-Nt", 1.0}}},
        {"21_B-Nm", {{"I-Nm", 1.0}}},
        {"21_O", {{"O", 0.5}}},
        {"22_O/O", {{"O", 0.2}}},
        {"23_B-Ns/市", {{"I-Ns", 2.0}}},
    };
    for (const auto& [feature, pairs] : weights) {
        model.predicates.push_back(common::toGbk(feature));
        std::vector<int32_t> ids;
        for (const auto& [tag, weight] : pairs) {
            ids.push_back(outcome(tag));
            model.values.push_back(weight);
        }
        model.outcomeIds.push_back(ids);
    }
    if (binary)
        maxent::writeBinaryModel(dir + "/MEneBIO", model);
    else
        maxent::writeTextModel(dir + "/MEneBIO", model);
}

}  // namespace ne_tagger_test
