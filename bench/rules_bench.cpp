// rules_bench: the rule pass of ne_tagger over a 40-word sentence with a full pattern table
// (3570 slots, patterns grouped under 60 keys) and word lists of realistic size, and the
// load of those rule files. Reports heap allocations per pass next to the time.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "common/gbk.h"
#include "ne_tagger/rules/entity_assembler.h"
#include "ne_tagger/rules/rule_base.h"

// Every allocation in the process is counted, so a pass can be checked for allocations.
static std::atomic<long> gAllocations{0};
// Replaces the global allocation function for the whole program, so library code is counted along
// with the rule pass. The relaxed order is enough because the counter is only a number and orders
// no other memory.
void* operator new(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like exhausted memory here, so a zero size asks
    // for one byte.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// Both forms must end in std::free because operator new above takes its memory from malloc; the
// sized form is the one a compiler may call when it knows the size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

// Twelve tags as first and the first five as second give the 60 keys; the `% 12` in the pattern
// loop depends on this count.
const char* const kTags[] = {"n", "ns", "nr", "nz", "v", "a", "j", "q", "m", "nt", "p", "u"};

// Writes the rule files, loads them and parses the sentence once, so the benchmarks share one
// fixture and no setup falls inside a timed loop.
struct RuleData {
    std::string dir = (std::filesystem::temp_directory_path() / "rules_bench").string();

    RuleData() {
        std::filesystem::create_directories(dir);
        // The temporary stream closes at the end of the statement, so each file is complete on
        // disk before loadRules reads it.
        auto write = [&](const std::string& name, const std::string& text) {
            std::ofstream(dir + "/" + name, std::ios::binary) << text;
        };
        // Patterns: 60 keys of two tags, each followed by a run of longer patterns.
        std::string patterns = "zz zz #0 *1\n";
        // Starts at 1 because the "zz zz" line already takes a slot. The loops could give 12 * 5 *
        // 60 = 3600 lines, so the slot limit ends them: with 3570 slots the last key gets 29
        // patterns instead of 60.
        int lines = 1;
        for (int a = 0; a < 12 && lines < ne_tagger::RuleBase::kPatternSlots; ++a) {
            for (int b = 0; b < 5; ++b) {
                for (int k = 0; k < 60 && lines < ne_tagger::RuleBase::kPatternSlots; ++k, ++lines) {
                    std::string p = std::string(kTags[a]) + " " + kTags[b] + " ";
                    // Adds 0 to 5 tags, so patterns have 2 to 7. For a = 0, b = 0, k = 8 the line
                    // is "n n m nt #0.080000 *3".
                    for (int extra = 0; extra < k % 6; ++extra) p += std::string(kTags[(k + extra) % 12]) + " ";
                    patterns += p + "#" + std::to_string(0.01 * k) + " *" + std::to_string(1 + k % 3) + "\n";
                }
            }
        }
        write("patterns.txt", patterns);
        // Word lists: the words the sentence uses plus filler entries.
        auto list = [](const char* utf8Words, int filler, const char* prefix) {
            // Only the real words need converting; the filler entries, such as ns0 to ns1999, are
            // ASCII and have the same bytes in GBK.
            std::string text = common::toGbk(utf8Words);
            for (int k = 0; k < filler; ++k) text += std::string(prefix) + std::to_string(k) + "\n";
            return text;
        };
        write("ns_end.txt", list("市\n省\n县\n", 2000, "ns"));
        write("ni_end.txt", list("公司\n银行\n大学\n", 3000, "ni"));
        write("nz_end.txt", list("杯\n奖\n", 1000, "nz"));
        write("boundary.txt", list("，\n说\n", 500, "bd"));
        write("nh_cue.txt", list("先生\n", 500, "nh"));
        write("time_excl.txt", list("目前\n", 100, "te"));
        write("num_follow.txt", list("多\n", 100, "nf"));
        write("num_excl.txt", list("一些\n", 100, "ne"));
        write("ni_start.txt", list("中国\n", 1000, "st"));
        write("ni_abbr.txt", list("联合国\n", 1000, "na"));
        write("ns_abbr.txt", list("京\n", 1000, "sa"));
        write("rulefilelist.txt",
              "/patterns.txt 0\n/ns_end.txt 1\n/ni_end.txt 2\n/nz_end.txt 3\n/boundary.txt 4\n"
              "/nh_cue.txt 5\n/time_excl.txt 6\n/num_follow.txt 7\n/num_excl.txt 8\n/ni_start.txt 9\n"
              "/ni_abbr.txt 10\n/ns_abbr.txt 11\n");
        // Stops the run, since timings over a rule base that failed to load would mean nothing.
        if (!rules.loadRules(dir)) std::abort();

        ne_tagger::parseSentence(
            common::toGbk("中国/ns 银行/n 在/p 2008年/nt 5月/nt 3日/nt 宣布/v ，/w 与/p 长沙/ns 市/n 东方/nz 大学/n "
                          "合作/v 举办/v 世界/n 杯/n 比赛/n ，/w 李明/nr 先生/n 说/v 1990/m 年代/n 的/u 京/j "
                          "联合国/j 3/m 个/q 项目/n 上午/nt 8点/nt 开始/v 北京/ns 大学/n 和/c 王/nr 东/nr 等/u 人/n"),
            ' ', words);
        // The model's tags, in sentence order.
        const char* modelTags[] = {"B-Ni", "I-Ni", "O",    "O",    "O",    "O",    "O",    "O",    "O", "B-Ns",
                                   "O",    "B-Nz", "I-Nz", "O",    "O",    "B-Nz", "O",    "O",    "O", "B-Nh",
                                   "O",    "O",    "O",    "O",    "O",    "O",    "O",    "O",    "O", "O",
                                   "O",    "O",    "O",    "B-Ns", "I-Ns", "O",    "B-Nh", "I-Nh", "O", "O"};
        // One tag for each of the 40 words, matched by position; a change to the sentence needs
        // the same change here.
        tags.assign(std::begin(modelTags), std::end(modelTags));
    }
    // Runs at program exit, after the benchmarks that still read the directory. The error_code
    // overload keeps a failed removal from throwing out of a destructor.
    ~RuleData() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    ne_tagger::RuleBase rules;
    ne_tagger::Switches switches;
    std::vector<ne_tagger::WordRecord> words;
    std::vector<std::string> tags;
};

// Built on the first call, which each benchmark makes ahead of its timed loop.
RuleData& data() {
    static RuleData instance;
    return instance;
}

void BM_AssembleEntities(benchmark::State& state) {
    RuleData& d = data();
    ne_tagger::EntityAssembler assembler(d.rules, d.switches);
    std::vector<std::string> tags = d.tags;
    assembler.assembleEntities(d.words, tags);  // warm the reused buffers
    // Read after the warm-up pass, so the first growth of the buffers is left out of the count.
    const long before = gAllocations.load();
    for (auto _ : state) {
        // Each pass must start from the same model tags. Assigning these short strings in place
        // reuses their storage, so the reset adds nothing to the allocation count.
        for (size_t k = 0; k < tags.size(); ++k) tags[k] = d.tags[k];
        assembler.assembleEntities(d.words, tags);
        benchmark::DoNotOptimize(tags.data());
    }
    // kAvgIterations divides the difference by the number of iterations: 2000 allocations over
    // 1000 passes show as 2.
    state.counters["allocs/pass"] =
        benchmark::Counter(double(gAllocations.load() - before), benchmark::Counter::kAvgIterations);
    state.counters["words"] = double(d.words.size());
}
BENCHMARK(BM_AssembleEntities);

void BM_LoadRules(benchmark::State& state) {
    RuleData& d = data();
    // A rule base of its own, so the one shared through data() keeps its contents.
    ne_tagger::RuleBase rules;
    for (auto _ : state) {
        // Empties the base so that each load fills it from the start; the time of clearing is part
        // of the result.
        rules.clear();
        benchmark::DoNotOptimize(rules.loadRules(d.dir));
    }
    // Taken from the last load, this shows whether the table was really filled.
    state.counters["patterns"] = double(rules.filledSlots());
}
BENCHMARK(BM_LoadRules)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
