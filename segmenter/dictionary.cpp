/*
 * Looks words up in two tries walked side by side: the one of the shared tables and one built from
 * a word list, whose entries win where they have something to say. A walk begins with start() and
 * goes on with next(), carrying one node index per trie, and the accessors then read the nodes it
 * stands on. addWordList() gathers the whole list in a sorted map before it lays the trie out in
 * the flat array user_. Tag names, the total and its logarithm are kept here too, because a word
 * list can change them.
 */
#include "segmenter/dictionary.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "segmenter/unicode_text.h"

namespace segmenter {
namespace {

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\x0b' || c == '\x0c'; }

// "word", " frequency" and " tag" of a word list line: the shortest word after which the
// rest is one of "", " DIGITS", " letters", " DIGITS letters" (lower-case Latin letters).
void splitWordLine(const std::u32string& line, std::u32string& word, std::u32string& freq, std::u32string& tag) {
    // Both helpers need at least one matching character and leave in end the position just past
    // the run.
    auto digits = [](const std::u32string& s, size_t from, size_t& end) {
        end = from;
        while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
        return end > from;
    };
    auto letters = [](const std::u32string& s, size_t from, size_t& end) {
        end = from;
        while (end < s.size() && s[end] >= 'a' && s[end] <= 'z') ++end;
        return end > from;
    };
    // Trying the shortest word first still lets a word contain blanks: "a b 5" fails at length 1,
    // where b is read as a tag and " 5" is left over, and fits at length 3 as the word "a b" with
    // frequency 5.
    for (size_t length = 1; length <= line.size(); ++length) {
        size_t at = length, end = 0;
        // A shorter length that failed may have filled these.
        freq.clear();
        tag.clear();
        if (at < line.size() && line[at] == ' ' && digits(line, at + 1, end)) {
            freq = line.substr(at + 1, end - at - 1);
            at = end;
        }
        if (at < line.size() && line[at] == ' ' && letters(line, at + 1, end)) {
            tag = line.substr(at + 1, end - at - 1);
            at = end;
        }
        if (at == line.size()) {
            word = line.substr(0, length);
            return;
        }
    }
    word = line;  // unreachable: the whole line is always a word
    freq.clear();
    tag.clear();
}

// Narrows each code point to a char, which loses nothing for the letters a to z that splitWordLine
// lets into a tag.
std::string ascii(const std::u32string& s) { return std::string(s.begin(), s.end()); }

}  // namespace

// Members are set in the order the class declares them, so tables_ already holds the pointer when
// the names and the total are read through it.
Dictionary::Dictionary(std::shared_ptr<const SegmenterTables> tables)
    : tables_(std::move(tables)),
      user_(1),
      tagNames_(tables_->tagNames()),
      total_(tables_->total()),
      logTotal_(std::log(double(total_))) {}

// Ids are positions in tagNames_, so names may be appended but never reordered.
uint32_t Dictionary::tagId(const std::string& name) const {
    for (size_t k = 0; k < tagNames_.size(); ++k)
        if (tagNames_[k] == name) return uint32_t(k);
    return kNoTag;
}

// Binary search among the children of node n, which must be contiguous and sorted by code point.
// Node 0 is the root and nobody's child, so 0 can mean that there is no such child.
uint32_t Dictionary::userChild(uint32_t n, char32_t cp) const {
    const UserNode& node = user_[n];
    const auto first = user_.begin() + node.firstChild, last = first + node.childCount;
    const auto found = std::lower_bound(first, last, cp, [](const UserNode& u, char32_t c) { return u.codePoint < c; });
    return found != last && found->codePoint == cp ? uint32_t(found - user_.begin()) : 0;
}

Dictionary::Cursor Dictionary::start(char32_t cp) const {
    Cursor c;
    c.base = tables_->rootChild(cp);
    c.user = user_.size() > 1 ? userChild(0, cp) : 0;
    return c;
}

// Each trie drops out on its own: an index that has become 0 stays 0 while the other may go on.
Dictionary::Cursor Dictionary::next(Cursor at, char32_t cp) const {
    Cursor c;
    c.base = at.base != 0 ? tables_->child(at.base, cp) : 0;
    c.user = at.user != 0 ? userChild(at.user, cp) : 0;
    return c;
}

// A listed word decides even with frequency 0, which is how it hides a word of the tables. A node
// that is only a prefix in the list falls through to the tables.
uint64_t Dictionary::frequency(Cursor at) const {
    if (at.user != 0 && user_[at.user].isWord) return user_[at.user].frequency;
    return at.base != 0 ? tables_->nodes()[at.base].frequency : 0;
}

double Dictionary::logFrequency(Cursor at) const {
    if (at.user != 0 && user_[at.user].isWord) return user_[at.user].logFrequency;
    if (at.base == 0) return 0.0;
    const uint32_t f = tables_->nodes()[at.base].frequency;
    return f != 0 ? std::log(double(f)) : 0.0;
}

// Unlike the frequency, the tag falls back for listed words too: one listed without a tag keeps
// the tag of the tables.
uint32_t Dictionary::tag(Cursor at) const {
    if (at.user != 0 && user_[at.user].tag != kNoTag) return user_[at.user].tag;
    return at.base != 0 ? tables_->nodes()[at.base].tag() : kNoTag;
}

bool Dictionary::forcedSplit(Cursor at) const { return at.user != 0 && user_[at.user].forcedSplit; }

Dictionary::Cursor Dictionary::find(const char32_t* text, size_t n) const {
    if (n == 0) return Cursor();
    Cursor c = start(text[0]);
    for (size_t k = 1; k < n && c.valid(); ++k) c = next(c, text[k]);
    return c;
}

common::Status Dictionary::addWordList(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return common::Status::failure("the segmenter's word list " + path + " is missing");
    struct Entry {
        bool isWord = false, forcedSplit = false;
        uint64_t frequency = 0;
        uint32_t tag = kNoTag;
    };
    // Every entry the list makes, with the prefixes of its words (which defer to the
    // tables where they have them).
    std::map<std::u32string, Entry> entries;
    std::string raw;
    std::vector<char32_t> cps;
    size_t lineNumber = 0;
    // Summed in a local, so that total_ changes only after the whole list has been accepted.
    uint64_t total = total_;
    while (std::getline(in, raw)) {
        ++lineNumber;
        // The file is read as binary, so this also removes the "\r" of a "\r\n" line ending.
        size_t b = 0, e = raw.size();
        while (b < e && isAsciiSpace(raw[b])) ++b;
        while (e > b && isAsciiSpace(raw[e - 1])) --e;
        size_t badAt = 0;
        if (!decodeUtf8(std::string_view(raw).substr(b, e - b), cps, nullptr, badAt))
            return common::Status::failure("the segmenter's word list " + path + " cannot be read: line " +
                                           std::to_string(lineNumber) + " is not UTF-8");
        // Byte order marks at the start of a line are skipped, and a line with nothing else counts
        // as blank.
        size_t first = 0;
        while (first < cps.size() && cps[first] == 0xFEFF) ++first;
        if (first == cps.size()) continue;
        const std::u32string line(cps.begin() + first, cps.end());
        std::u32string word, freq, tag;
        splitWordLine(line, word, freq, tag);
        if (freq.empty())
            return common::Status::failure("the segmenter's word list " + path + ", line " +
                                           std::to_string(lineNumber) + ": a word without a frequency");
        uint64_t f = 0;
        for (char32_t d : freq) {
            // The bound leaves room for any next digit: 1844674407370955160 may still take a 9,
            // while one more is refused before it could wrap.
            if (f > (UINT64_MAX - 9) / 10)
                return common::Status::failure("the segmenter's word list " + path + ", line " +
                                               std::to_string(lineNumber) + ": the frequency is too large");
            f = f * 10 + uint64_t(d - '0');
        }
        if (f > UINT64_MAX - total)
            return common::Status::failure("the segmenter's word list " + path + ": the frequencies are too large");
        total += f;
        // Turns an entry made earlier as a prefix into a word. For a repeated word the last
        // frequency counts, but forcedSplit stays once set, and so does a tag unless a later line
        // names another.
        Entry& entry = entries[word];
        entry.isWord = true;
        entry.frequency = f;
        if (f == 0) entry.forcedSplit = true;
        if (!tag.empty()) {
            const std::string name = ascii(tag);
            uint32_t id = tagId(name);
            if (id == kNoTag) {
                id = uint32_t(tagNames_.size());
                tagNames_.push_back(name);
            }
            entry.tag = id;
        }
        // For "abc" this enters "a" and "ab"; emplace leaves an existing entry alone, so a prefix
        // that is a word itself keeps its data.
        for (size_t k = 1; k < word.size(); ++k) entries.emplace(word.substr(0, k), Entry());
    }
    if (in.bad()) return common::Status::failure("the segmenter's word list " + path + " cannot be read");
    total_ = total;
    logTotal_ = std::log(double(total_));

    // The trie of the entries, breadth first (children contiguous, in code point order);
    // the sorted map lists every node's children together.
    user_.assign(1, UserNode());
    // Runs parallel to user_: order[k] is the string that node k stands for, so both must grow
    // together.
    std::vector<std::u32string> order{std::u32string()};
    std::map<std::u32string, std::vector<std::u32string>> children;
    // Keys are never empty, and since all prefixes were entered above, every entry can be reached
    // from the root.
    for (const auto& [key, _] : entries) children[key.substr(0, key.size() - 1)].push_back(key);
    for (size_t k = 0; k < order.size(); ++k) {
        const auto kids = children.find(order[k]);
        if (kids == children.end()) continue;
        // The children are about to be appended in one go, so their block starts at the present
        // end. The words "ab" and "ac" give root 0, a 1, b 2 and c 3, and node 1 gets firstChild 2
        // and childCount 2.
        user_[k].firstChild = uint32_t(user_.size());
        user_[k].childCount = uint32_t(kids->second.size());
        for (const std::u32string& key : kids->second) {
            const Entry& entry = entries[key];
            UserNode node;
            node.codePoint = key.back();
            node.isWord = entry.isWord;
            node.forcedSplit = entry.forcedSplit;
            node.frequency = entry.frequency;
            node.logFrequency = entry.frequency != 0 ? std::log(double(entry.frequency)) : 0.0;
            node.tag = entry.tag;
            user_.push_back(node);
            order.push_back(key);
        }
    }
    return common::Status();
}

}  // namespace segmenter
