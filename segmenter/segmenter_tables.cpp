// The table file: "ORVSEGT1", then sections of a little-endian u32 id, a u32 0, a u64 byte
// length and the data, padded to 8 bytes. Sections (all required):
//   1 tag names, '\n'-separated ASCII      2 trie nodes (TrieNode)     3 u64 total frequency
//   4 PosState per state                     5 double start per state    6 TransitionEntry
//   7 EmissionEntry by (code point, state)   8 CharStateEntry by code point
//   9 double start of B, E, M, S            10 TransitionEntry (word)   11 EmissionEntry (word)
//  12 u16 GBK code per basic-plane code point
//  13 u8 character classes per basic-plane code point (1: Python's isspace, 2: isdigit)
#include "segmenter/segmenter_tables.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>

namespace segmenter {
namespace {

// The eight bytes are compared as they are, without a terminating NUL; being eight, they also
// leave the first section header on an 8-byte boundary.
constexpr char kMagic[8] = {'O', 'R', 'V', 'S', 'E', 'G', 'T', '1'};
constexpr uint32_t kSectionCount = 13;
constexpr size_t kPlane = 0x10000;

// A view into the mapped file: it owns nothing and lives no longer than the mapping. `present`
// tells an empty section from one that never came, since both have size 0.
struct Section {
    const unsigned char* data = nullptr;
    uint64_t size = 0;
    bool present = false;
};

// Rounds down, so a trailing part of an entry goes unnoticed here; callers test size % sizeof(T)
// themselves.
template <class T>
size_t countOf(const Section& s) {
    return s.size / sizeof(T);
}

// The bit sets are rows of `words` 64-bit words laid end to end. With 4 words to a row, bit 70 of
// row 2 is bit 6 of word 2 * 4 + 1 = 9.
bool setBit(std::vector<uint64_t>& bits, size_t row, size_t words, uint32_t bit) {
    bits[row * words + bit / 64] |= uint64_t(1) << (bit % 64);
    return true;
}

// Fills first[cp] .. first[cp + 1] with the range of entries of each code point of a list
// sorted by code point; false when the list is not sorted or leaves the basic plane.
template <class Entry>
bool indexByCodePoint(const Entry* entries, size_t count, std::vector<uint32_t>& first) {
    // One slot more than there are code points, so that the last one, 0xFFFF, also has an end at
    // first[cp + 1].
    first.assign(kPlane + 1, 0);
    for (size_t k = 0; k < count; ++k) {
        if (entries[k].codePoint >= kPlane) return false;
        if (k > 0 && entries[k].codePoint < entries[k - 1].codePoint) return false;
        // Counts go one slot up, so that the running sum below turns them into starts. Code points
        // 3, 3, 5 give first[4] = 2 and first[6] = 1, and after the sum first[3] = 0, first[4] =
        // first[5] = 2, first[6] = 3: 3 has entries [0, 2), 4 has none, 5 has [2, 3).
        ++first[entries[k].codePoint + 1];
    }
    for (size_t cp = 0; cp < kPlane; ++cp) first[cp + 1] += first[cp];
    return true;
}

}  // namespace

// Also runs when parse() gives up halfway, which is why its error returns after the mapping need
// no clean-up of their own.
SegmenterTables::~SegmenterTables() {
    if (map_ != nullptr) munmap(map_, mapSize_);
}

// `out` is set only once every check has passed; on failure it keeps what it held and the
// half-read tables are destroyed here.
common::Status SegmenterTables::load(const std::string& path, std::shared_ptr<const SegmenterTables>& out) {
    std::shared_ptr<SegmenterTables> tables(new SegmenterTables());
    common::Status status = tables->parse(path);
    if (status.ok()) out = std::move(tables);
    return status;
}

// The lock is held through the load, so threads asking for the same path at once wait for a single
// load instead of each mapping the file. The map keeps its own reference, so loaded tables stay
// until the process ends. The key is the path as written: two spellings of one file are loaded
// twice. A failure is not remembered, and the next call tries again.
common::Status SegmenterTables::shared(const std::string& path, std::shared_ptr<const SegmenterTables>& out) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const SegmenterTables>> loaded;
    std::lock_guard<std::mutex> lock(mutex);
    auto found = loaded.find(path);
    if (found != loaded.end()) {
        out = found->second;
        return common::Status();
    }
    common::Status status = load(path, out);
    if (status.ok()) loaded.emplace(path, out);
    return status;
}

std::string SegmenterTables::defaultPath() {
    if (const char* env = std::getenv("ORVEK_SEGMENTER_TABLES"); env != nullptr && *env != '\0') return env;
    Dl_info info{};
    std::string dir;
    // The address of this very function leads to the library or program that holds it, so a shared
    // library finds its data beside itself and not beside the program that loaded it. realpath
    // follows symbolic links to the real place of the file.
    if (dladdr(reinterpret_cast<void*>(&SegmenterTables::defaultPath), &info) != 0 && info.dli_fname != nullptr) {
        char resolved[4096];
        if (realpath(info.dli_fname, resolved) != nullptr) dir = resolved;
    }
    if (dir.empty()) {
        char self[4096];
        // readlink writes no terminating NUL, hence the length passed to assign.
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n > 0) dir.assign(self, size_t(n));
    }
    const size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? std::string(".") : dir.substr(0, slash);
    // lib/ or bin/ beside share/; a multiarch lib/<triplet>/ one level further down.
    for (const char* up : {"/../share/orvek_nlp/segmenter.tables", "/../../share/orvek_nlp/segmenter.tables"}) {
        // From /opt/x/lib/liba.so, dir is /opt/x/lib and the first candidate leads to
        // /opt/x/share; from /opt/x/lib/triplet/liba.so it takes the second.
        const std::string candidate = dir + up;
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0) return candidate;
    }
    // Nothing was found: the first candidate is returned all the same, so that the error from
    // opening it names a path.
    return dir + "/../share/orvek_nlp/segmenter.tables";
}

// The first step of a walk is a single array read for the basic plane; other code points take the
// binary search. Both give 0 for no child, which is unambiguous because node 0 is the root and
// parse() lets no node have it as a child.
uint32_t SegmenterTables::rootChild(char32_t cp) const {
    if (cp < kPlane) return rootIndex_[cp];
    return child(0, cp);
}

// Finds the first child whose code point is not below cp, then tests it for equality. For children
// 10, 11, 12 with code points 5, 9, 12 and cp 9, the range narrows from [10, 13) to [10, 11) to
// [11, 11), and node 11 matches. For a leaf the range is empty, so its firstChild, which parse()
// does not check, is never followed.
uint32_t SegmenterTables::child(uint32_t n, char32_t cp) const {
    const TrieNode& node = nodes_[n];
    const uint32_t end = node.firstChild + node.childCount();
    uint32_t lo = node.firstChild, hi = end;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (nodes_[mid].codePoint < cp)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < end && nodes_[lo].codePoint == cp ? lo : 0;
}

uint32_t SegmenterTables::tagId(const std::string& name) const {
    for (size_t k = 0; k < tagNames_.size(); ++k)
        if (tagNames_[k] == name) return uint32_t(k);
    return kNoTag;
}

// Scans only the entries of cp, a range built by indexByCodePoint(); should a state occur twice,
// the first entry counts.
double SegmenterTables::posEmission(uint32_t s, char32_t cp) const {
    if (cp >= kPlane) return kMinLogProbability;
    for (uint32_t k = posEmitFirst_[cp], end = posEmitFirst_[cp + 1]; k < end; ++k)
        if (posEmit_[k].state == s) return posEmit_[k].logProbability;
    return kMinLogProbability;
}

// Index 0 means no row, so rows are numbered from 1 and the 1 is taken off here. The pointer leads
// into this object's own storage and is good only while the tables live.
const uint64_t* SegmenterTables::posCharStates(char32_t cp) const {
    if (cp >= kPlane || posCharStateIndex_[cp] == 0) return nullptr;
    return &posCharStateBits_[(posCharStateIndex_[cp] - 1) * posBitWords_];
}

double SegmenterTables::wordEmission(uint32_t s, char32_t cp) const {
    if (cp >= kPlane) return kMinLogProbability;
    for (uint32_t k = wordEmitFirst_[cp], end = wordEmitFirst_[cp + 1]; k < end; ++k)
        if (wordEmit_[k].state == s) return wordEmit_[k].logProbability;
    return kMinLogProbability;
}

// Reads and checks the file in an order that matters: the tag count is needed to check the trie
// and the states, and the state count to check transitions, emissions and character states. The
// lookups index without bounds checks of their own and rely on what is verified here. Large lists
// stay in the mapping and are used in place, so the host must share the file's byte order.
common::Status SegmenterTables::parse(const std::string& path) {
    auto broken = [&](const char* why) {
        return common::Status::failure("the segmenter's tables " + path + " are damaged: " + why);
    };
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return common::Status::failure("cannot open the segmenter's tables " + path + ": " + std::strerror(errno));
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return common::Status::failure("the segmenter's tables " + path + " are no regular file");
    }
    mapSize_ = size_t(st.st_size);
    // Also keeps an empty file from mmap, which refuses a length of 0.
    if (mapSize_ < sizeof kMagic) {
        close(fd);
        return broken("too short");
    }
    map_ = mmap(nullptr, mapSize_, PROT_READ, MAP_PRIVATE, fd, 0);
    // The mapping outlives the descriptor, so it can be closed whether or not mmap succeeded.
    close(fd);
    if (map_ == MAP_FAILED) {
        // MAP_FAILED is not null; without this the destructor would try to unmap it.
        map_ = nullptr;
        return common::Status::failure("cannot map the segmenter's tables " + path);
    }
    const auto* bytes = static_cast<const unsigned char*>(map_);
    if (std::memcmp(bytes, kMagic, sizeof kMagic) != 0) return broken("not a table file");

    // Indexed by section id, so slot 0 stays unused.
    Section sections[kSectionCount + 1];
    size_t at = sizeof kMagic;
    while (at < mapSize_) {
        if (mapSize_ - at < 16) return broken("a section header is cut short");
        uint32_t id;
        uint64_t size;
        std::memcpy(&id, bytes + at, 4);
        std::memcpy(&size, bytes + at + 8, 8);
        at += 16;
        // Compared with what is left rather than added to `at`, since a huge size could wrap the
        // sum round and pass.
        if (size > mapSize_ - at) return broken("a section is cut short");
        // Unknown ids are stepped over, and a repeated id replaces the earlier section.
        if (id >= 1 && id <= kSectionCount) sections[id] = Section{bytes + at, size, true};
        at += size_t(size);
        // Moves up to the next multiple of 8, or not at all if already there: data of 13 bytes
        // from 24 ends at 37, and 3 more give 40. Headers are 16 bytes, so data starts on an
        // 8-byte boundary too, which the casts to structs holding doubles need.
        at += (8 - at % 8) % 8;
    }
    for (uint32_t id = 1; id <= kSectionCount; ++id)
        if (!sections[id].present) return broken("a section is missing");

    // Tag names.
    {
        const char* p = reinterpret_cast<const char*>(sections[1].data);
        std::string all(p, size_t(sections[1].size));
        size_t start = 0;
        // With <= a list ending in '\n' yields one more, empty name, and an empty section yields a
        // single empty name.
        while (start <= all.size()) {
            size_t end = all.find('\n', start);
            if (end == std::string::npos) end = all.size();
            tagNames_.push_back(all.substr(start, end - start));
            start = end + 1;
        }
    }
    const size_t tagCount = tagNames_.size();

    // Trie.
    if (sections[2].size % sizeof(TrieNode) != 0 || countOf<TrieNode>(sections[2]) == 0)
        return broken("the dictionary's size");
    nodes_ = reinterpret_cast<const TrieNode*>(sections[2].data);
    nodeCount_ = countOf<TrieNode>(sections[2]);
    for (size_t k = 0; k < nodeCount_; ++k) {
        const TrieNode& n = nodes_[k];
        // Breadth-first order: children come after their parent, so every walk ends.
        const uint32_t children = n.childCount();
        // The second test must come before the third, whose subtraction would wrap for a
        // firstChild beyond the end.
        if (children > 0 && (n.firstChild <= k || n.firstChild > nodeCount_ || children > nodeCount_ - n.firstChild))
            return broken("a dictionary node's children");
        // A tag is used as an index of tagNames_, so it must name an entry or be the mark for
        // none.
        if (n.tag() != kNoTag && n.tag() >= tagCount) return broken("a dictionary word's tag");
        // Strictly rising code points are what the binary search in child() needs; equal
        // neighbours are refused as well.
        for (uint32_t c = 1; c < children; ++c)
            if (nodes_[n.firstChild + c].codePoint <= nodes_[n.firstChild + c - 1].codePoint)
                return broken("a dictionary node's children are out of order");
    }
    rootIndex_.assign(kPlane, 0);
    // The low byte 0xFF of a node means no tag, which leaves the indices 0 to 254, thus 255 names
    // at most.
    if (tagCount > 0xFF) return broken("more parts of speech than a node can name");
    for (uint32_t c = 0; c < nodes_[0].childCount(); ++c) {
        const uint32_t n = nodes_[0].firstChild + c;
        if (nodes_[n].codePoint < kPlane) rootIndex_[nodes_[n].codePoint] = n;
    }
    if (sections[3].size != 8) return broken("the total frequency");
    std::memcpy(&total_, sections[3].data, 8);
    if (total_ == 0) return broken("the total frequency is 0");

    // Part-of-speech HMM.
    const size_t states = countOf<PosState>(sections[4]);
    // The 0xFFFF limit also bounds the states * states matrix allocated below.
    if (states == 0 || sections[4].size % sizeof(PosState) != 0 || states > 0xFFFF) return broken("the states");
    posStates_.assign(reinterpret_cast<const PosState*>(sections[4].data),
                      reinterpret_cast<const PosState*>(sections[4].data) + states);
    for (const PosState& s : posStates_)
        if (s.tag >= tagCount || (s.place != 'B' && s.place != 'E' && s.place != 'M' && s.place != 'S'))
            return broken("a state");
    if (sections[5].size != states * sizeof(double)) return broken("the start probabilities");
    posStart_.resize(states);
    std::memcpy(posStart_.data(), sections[5].data, states * sizeof(double));
    // Rounded up to whole 64-bit words: 64 states take 1, 65 take 2.
    posBitWords_ = (states + 63) / 64;
    // A full matrix, row by `from`, so a lookup is one multiplication and one read. Missing pairs
    // are -infinity here, unlike the word HMM, which fills its gaps with kMinLogProbability.
    posTrans_.assign(states * states, -std::numeric_limits<double>::infinity());
    posHasSuccessors_.assign(states, 0);
    posSuccessorBits_.assign(states * posBitWords_, 0);
    {
        if (sections[6].size % sizeof(TransitionEntry) != 0) return broken("the transitions");
        const auto* t = reinterpret_cast<const TransitionEntry*>(sections[6].data);
        for (size_t k = 0, n = countOf<TransitionEntry>(sections[6]); k < n; ++k) {
            if (t[k].from >= states || t[k].to >= states) return broken("a transition");
            posTrans_[t[k].from * states + t[k].to] = t[k].logProbability;
            // The flag and the successor bits repeat what the matrix holds, so all three must be
            // filled from the same entries.
            posHasSuccessors_[t[k].from] = 1;
            setBit(posSuccessorBits_, t[k].from, posBitWords_, t[k].to);
        }
    }
    if (sections[7].size % sizeof(EmissionEntry) != 0) return broken("the emissions");
    posEmit_ = reinterpret_cast<const EmissionEntry*>(sections[7].data);
    const size_t emits = countOf<EmissionEntry>(sections[7]);
    for (size_t k = 0; k < emits; ++k)
        if (posEmit_[k].state >= states) return broken("an emission");
    if (!indexByCodePoint(posEmit_, emits, posEmitFirst_)) return broken("the emissions' order");
    {
        if (sections[8].size % sizeof(CharStateEntry) != 0) return broken("the character states");
        const auto* c = reinterpret_cast<const CharStateEntry*>(sections[8].data);
        const size_t n = countOf<CharStateEntry>(sections[8]);
        posCharStateIndex_.assign(kPlane, 0);
        uint32_t rows = 0;
        for (size_t k = 0; k < n; ++k) {
            if (c[k].codePoint >= kPlane || c[k].state >= states) return broken("a character state");
            if (k > 0 && c[k].codePoint < c[k - 1].codePoint) return broken("the character states' order");
            if (posCharStateIndex_[c[k].codePoint] == 0) {
                // A row is added only for a code point that has a list, so the bit sets grow with
                // the characters listed and not with the whole plane. The new row is zeroed by the
                // resize before its first bit is set.
                posCharStateIndex_[c[k].codePoint] = ++rows;
                posCharStateBits_.resize(size_t(rows) * posBitWords_, 0);
            }
            setBit(posCharStateBits_, posCharStateIndex_[c[k].codePoint] - 1, posBitWords_, c[k].state);
        }
    }

    // Word HMM.
    if (sections[9].size != 4 * sizeof(double)) return broken("the word start probabilities");
    std::memcpy(wordStart_, sections[9].data, sizeof wordStart_);
    // Pairs the file does not list keep this floor, which is finite, so a path through them is
    // very unlikely but can still be compared with others.
    for (double& t : wordTrans_) t = kMinLogProbability;
    {
        if (sections[10].size % sizeof(TransitionEntry) != 0) return broken("the word transitions");
        const auto* t = reinterpret_cast<const TransitionEntry*>(sections[10].data);
        for (size_t k = 0, n = countOf<TransitionEntry>(sections[10]); k < n; ++k) {
            if (t[k].from >= 4 || t[k].to >= 4) return broken("a word transition");
            wordTrans_[t[k].from * 4 + t[k].to] = t[k].logProbability;
        }
    }
    if (sections[11].size % sizeof(EmissionEntry) != 0) return broken("the word emissions");
    wordEmit_ = reinterpret_cast<const EmissionEntry*>(sections[11].data);
    const size_t wordEmits = countOf<EmissionEntry>(sections[11]);
    for (size_t k = 0; k < wordEmits; ++k)
        if (wordEmit_[k].state >= 4) return broken("a word emission");
    if (!indexByCodePoint(wordEmit_, wordEmits, wordEmitFirst_)) return broken("the word emissions' order");

    // The exact size lets gbkCode() test only that cp is below 0x10000; the same holds for the
    // classes below.
    if (sections[12].size != kPlane * 2) return broken("the GBK table");
    gbk_ = reinterpret_cast<const uint16_t*>(sections[12].data);
    if (sections[13].size != kPlane) return broken("the character classes");
    classes_ = sections[13].data;
    // The checks above read every page of the file; a text reads only the pages of the
    // words it holds. The pages are clean copies of the file: let them go now, and each
    // comes back from the page cache when a lookup needs it.
    madvise(map_, mapSize_, MADV_DONTNEED);
    return common::Status();
}

}  // namespace segmenter
