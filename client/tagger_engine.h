// TaggerEngine: one set of tagger resources loaded for a host, and tagging with them from
// any number of threads. It holds resources of its own (not the library's process-wide
// ones), so engines of different directories live side by side, and loading says what
// went wrong as a value: nothing is printed and no descriptor is redirected.
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"
#include "ne_tagger/recogniser.h"
#include "ne_tagger/tagger_resources.h"

namespace client {

// How a load ended: the codes of the C API (orvek_client.h).
enum class LoadOutcome { Loaded = 0, Missing = 1, Broken = 2 };

// Output formats, as the library numbers them.
enum class TagFormat { Tagged = 0, Bracketed = 1, Merged = 3 };

class TaggerEngine {
public:
    // Loads the resources of `dir` with the entity groups switched on or off. Missing:
    // `dir` is no directory or lacks Template.dic, MEneBIO or rulefilelist.txt; Broken: a
    // file is damaged (the check of client/tagger_resource_check.h, then the library's own
    // messages, a failed rule file included). `message` says which and why, naming `dir`.
    static std::unique_ptr<TaggerEngine> open(std::string dir, const ne_tagger::TagOptions& groups,
                                              LoadOutcome& outcome, std::string& message);

    // Tags one GBK sentence ("w/p w/p") into `out` in `format`. Safe from many threads at
    // once: each call borrows working storage of its own from a pool.
    // `shown`: each word's part of speech as written (see NErecoger::ShownPos).
    void tag(std::string_view sentence, TagFormat format, std::string& out,
             ne_tagger::NErecoger::ShownPos shown = nullptr) const;
    // The tag the tagged format writes after each word of the sentence, in sentence order
    // ("S-Nh", "B-Ni", "E-Ni", "O"; "" for a word of a class switched off): the tags
    // without taking the formatted text apart. Safe from many threads, as tag().
    void tags(std::string_view sentence, std::vector<std::string>& tags) const;

    const std::string& directory() const { return dir_; }
    // What the resources say they were trained on ("input ..." in Search.txt).
    ne_tagger::InputKind inputKind() const { return resources_.model.search.input; }
    // What the library said while a successful load went on (a skipped rule entry), as
    // text; empty when it said nothing.
    const std::string& loadNotices() const { return notices_; }

    TaggerEngine(const TaggerEngine&) = delete;
    TaggerEngine& operator=(const TaggerEngine&) = delete;

private:
    TaggerEngine() = default;
    // A recogniser of the pool, given back when the holder ends.
    class Borrowed;

    std::string dir_;
    std::string notices_;
    ne_tagger::TagOptions groups_;
    ne_tagger::TaggerResources resources_;
    mutable std::mutex poolMutex_;
    mutable std::vector<std::unique_ptr<ne_tagger::NErecoger>> idle_;  // recognisers not in use
};

}  // namespace client
