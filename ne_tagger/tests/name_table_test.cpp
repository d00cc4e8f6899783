// NameTable: the bulk fill the model reader uses (addAll) against names added one at a
// time, and the lookups every caller relies on.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "ne_tagger/maxent/name_table.h"

namespace {

using maxent::NameTable;

// Ids in order of first appearance, worked out without NameTable.
std::unordered_map<std::string, int> firstAppearance(const std::vector<std::string>& names) {
    std::unordered_map<std::string, int> ids;
    for (const std::string& n : names) ids.emplace(n, int(ids.size()));
    return ids;
}

void fillInBulk(NameTable& table, const std::vector<std::string>& names, size_t maxBytes) {
    table.addAll(names.size(), maxBytes, [&](size_t k) { return std::string_view(names[k]); });
}

size_t totalBytes(const std::vector<std::string>& names) {
    size_t bytes = 0;
    for (const std::string& n : names) bytes += n.size();
    return bytes;
}

// Every name has its first-appearance id through find, probe + confirm and nameOf; names
// that were never added are absent both ways.
void expectTable(const NameTable& table, const std::vector<std::string>& names, std::mt19937& rng) {
    const auto ids = firstAppearance(names);
    ASSERT_EQ(table.size(), ids.size());
    auto lookup = [&](const std::string& name) {
        const uint64_t h = NameTable::hash(name);
        const int id = table.find(name);
        EXPECT_EQ(table.confirm(table.probe(h), name, h), id) << name;
        return id;
    };
    for (const auto& [name, id] : ids) {
        ASSERT_EQ(lookup(name), id) << name;
        ASSERT_EQ(table.nameOf(id), name);
    }
    for (int k = 0; k < 2000; ++k) {
        std::string absent = "absent" + std::to_string(rng());
        if (!ids.count(absent)) {
            EXPECT_EQ(lookup(absent), NameTable::kAbsent);
        }
    }
}

std::vector<std::string> randomNames(std::mt19937& rng, size_t count, size_t maxLength) {
    std::uniform_int_distribution<size_t> len(0, maxLength);
    std::vector<std::string> names;
    for (size_t k = 0; k < count; ++k) {
        std::string n(len(rng), '\0');
        for (char& c : n) c = char(rng());
        names.push_back(n);
    }
    return names;
}

TEST(NameTableBulk, SameIdsAsAddingOneAtATime) {
    std::mt19937 rng(5);
    struct Case {
        const char* what;
        std::vector<std::string> names;
    };
    std::vector<Case> cases;
    cases.push_back({"one name", {"a"}});
    cases.push_back({"the empty name, twice", {"", "x", ""}});
    // Lengths 0 to 40, each byte pattern differing from the next in one byte: every tail
    // length of the hash, and names equal but for their length.
    {
        std::vector<std::string> v;
        for (size_t n = 0; n <= 40; ++n) {
            v.push_back(std::string(n, 'a'));
            v.push_back(std::string(n, 'a') + 'b');
            if (n > 0) v.push_back(std::string(n - 1, 'a') + 'c');
        }
        cases.push_back({"names a byte apart", v});
    }
    cases.push_back({"many distinct names", randomNames(rng, 60000, 24)});
    // Repeats early, late, adjacent and of the very last name: each keeps its first id
    // and later names move up, as with add().
    {
        std::vector<std::string> v = randomNames(rng, 20000, 12);
        v.insert(v.begin() + 1, v[0]);
        v.push_back(v[5000]);
        v.push_back(v.back());
        v.insert(v.begin() + 10000, v[9999]);
        for (int k = 0; k < 700; ++k) v.push_back(v[17]);  // more than a bucket of one name
        cases.push_back({"repeated names", v});
    }
    // Longer than the slot's length field: found through the offsets, also as a repeat.
    {
        std::vector<std::string> v = randomNames(rng, 100, 8);
        v.push_back(std::string((1u << 20) + 3, 'L'));
        v.push_back(std::string((1u << 20) + 3, 'M'));
        v.push_back(std::string((1u << 20) + 3, 'L'));
        cases.push_back({"names over a megabyte", v});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NameTable bulk;
        fillInBulk(bulk, c.names, totalBytes(c.names));
        expectTable(bulk, c.names, rng);
        // The same as add() one at a time, id for id.
        NameTable single;
        for (const std::string& n : c.names) single.add(n);
        ASSERT_EQ(bulk.size(), single.size());
        for (size_t id = 0; id < single.size(); ++id) ASSERT_EQ(bulk.nameOf(int(id)), single.nameOf(int(id)));
    }
}

TEST(NameTableBulk, FallbacksKeepTheSameIds) {
    std::mt19937 rng(9);
    std::vector<std::string> names = randomNames(rng, 5000, 16);
    names.push_back(names[3]);
    struct Case {
        const char* what;
        size_t maxBytes;
        size_t filledBefore;  // names added one at a time before addAll
    };
    const Case cases[] = {
        {"room for exactly the names", totalBytes(names), 0},
        {"room for too few names", totalBytes(names) / 2, 0},
        {"no room at all", 0, 0},
        {"into a table already holding names", totalBytes(names), 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NameTable table;
        for (size_t k = 0; k < c.filledBefore; ++k) table.add(names[k]);
        table.addAll(names.size() - c.filledBefore, c.maxBytes,
                     [&](size_t k) { return std::string_view(names[c.filledBefore + k]); });
        expectTable(table, names, rng);
    }
}

TEST(NameTableBulk, ASourceThatThrowsLeavesTheTableEmpty) {
    std::vector<std::string> names = {"a", "b", "c", "d"};
    NameTable table;
    EXPECT_THROW(table.addAll(4, 100,
                              [&](size_t k) {
                                  if (k == 2) throw std::runtime_error("truncated");
                                  return std::string_view(names[k]);
                              }),
                 std::runtime_error);
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.find("a"), NameTable::kAbsent);
    // Still usable.
    EXPECT_EQ(table.add("b"), 0);
    EXPECT_EQ(table.find("b"), 0);
}

// The inline comparison the lookups confirm with: every length up to past its memcmp
// cut-over, a difference at every position.
TEST(NameTableBytes, SameBytesFindsEveryDifference) {
    for (size_t n = 0; n <= 40; ++n) {
        std::string a(n, '\0');
        for (size_t k = 0; k < n; ++k) a[k] = char('a' + k % 26);
        std::string b = a;
        ASSERT_TRUE(common::sameBytes(a.data(), b.data(), n)) << n;
        for (size_t k = 0; k < n; ++k) {
            b[k] = char(b[k] ^ 0x80);
            ASSERT_FALSE(common::sameBytes(a.data(), b.data(), n)) << n << " differing at " << k;
            b[k] = a[k];
        }
    }
}

}  // namespace
