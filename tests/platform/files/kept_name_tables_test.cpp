// The tables a folder's names are kept in: every name added and not removed since is found, in any
// letter case, and no other, through many adds and removes that move names about in the table and
// pack its block of names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/files/kept_name_tables.h"

namespace {

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return text;
}

// The names the table finds for the wanted one, in byte order.
std::vector<std::string> matches(const platform::NameTable& table, const std::string& wanted) {
    std::vector<std::string> found;
    table.forEachMatch(wanted, [&](std::string_view name) { found.emplace_back(name); });
    std::sort(found.begin(), found.end());
    return found;
}

TEST(NameTable, FindsWhatWasAddedAndNotRemovedThroughManyChanges) {
    // Names in a few letter cases each, so that names of one folded hash share their run of slots.
    std::vector<std::string> pool;
    for (int i = 0; i < 3000; ++i) {
        const std::string name = "picture" + std::to_string(i) + ".png";
        pool.push_back(name);
        if (i % 3 == 0) pool.push_back(upper(name));
        if (i % 7 == 0) pool.push_back("P" + name.substr(1));
    }
    platform::NameTable table;
    // The names kept, by their letters in upper case (the names are ASCII).
    std::map<std::string, std::set<std::string>> kept;
    std::size_t keptCount = 0;
    std::mt19937 random(91);
    for (int step = 0; step < 40000; ++step) {
        const std::string& name = pool[random() % pool.size()];
        // More adds than removes at first, then more removes, so that the table grows, then packs.
        const bool add = step < 20000 ? random() % 3 != 0 : random() % 3 == 0;
        std::set<std::string>& spellings = kept[upper(name)];
        if (add) {
            const bool added = spellings.insert(name).second;
            keptCount += added;
            EXPECT_EQ(table.add(name), added) << name;
        } else {
            const bool removed = spellings.erase(name) == 1;
            keptCount -= removed;
            EXPECT_EQ(table.remove(name), removed) << name;
        }
        if (step % 5000 != 4999) continue;
        EXPECT_EQ(table.size(), keptCount);
        for (std::size_t i = 0; i < pool.size(); i += 2) {
            const std::set<std::string>& expected = kept[upper(pool[i])];
            ASSERT_EQ(matches(table, pool[i]), std::vector<std::string>(expected.begin(), expected.end()))
                << pool[i] << " at step " << step;
        }
    }
    // A listing's block taken over whole, a name listed twice kept once.
    std::string block;
    std::vector<std::uint32_t> offsets;
    for (const char* name : {"a.txt", "B.txt", "A.TXT", "b.txt", "a.txt"}) {
        offsets.push_back(static_cast<std::uint32_t>(block.size()));
        block.append(name).push_back('\0');
    }
    table.adopt(std::move(block), offsets);
    EXPECT_EQ(table.size(), 4u);
    EXPECT_EQ(matches(table, "A.txt"), (std::vector<std::string>{"A.TXT", "a.txt"}));
    EXPECT_TRUE(table.remove("a.txt"));
    EXPECT_FALSE(table.remove("a.txt"));
    EXPECT_EQ(matches(table, "A.txt"), (std::vector<std::string>{"A.TXT"}));
}

// A table that held many names and lost nearly all gives their memory back (a storm of changes that
// fills a folder and empties it again leaves no big table behind), finds what stays, and grows again.
TEST(NameTable, GivesMemoryBackWhenNamesAreRemoved) {
    platform::NameTable table;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 20000; ++i) ASSERT_TRUE(table.add("storm-file-" + std::to_string(i) + ".tmp"));
        EXPECT_GT(table.bytes(), std::size_t{400000});
        for (int i = 0; i < 20000; ++i) {
            if (i % 2000 != 0) {
                ASSERT_TRUE(table.remove("storm-file-" + std::to_string(i) + ".tmp"));
            }
        }
        EXPECT_EQ(table.size(), 10u);
        EXPECT_LT(table.bytes(), std::size_t{8192}) << "round " << round;
        EXPECT_EQ(matches(table, "STORM-FILE-4000.TMP"), std::vector<std::string>{"storm-file-4000.tmp"});
        EXPECT_TRUE(matches(table, "storm-file-4001.tmp").empty());
        for (int i = 0; i < 20000; i += 2000)
            ASSERT_TRUE(table.remove("storm-file-" + std::to_string(i) + ".tmp"));
    }
}

TEST(HashedNames, FindsEntriesByTheFoldedHashAndTakesOutOnlyWhatItCanTell) {
    std::vector<platform::HashedNames::Entry> entries;
    std::map<std::uint64_t, int> perHash;
    for (std::int64_t i = 0; i < 5000; ++i) {
        // Hashes spread over the whole range, a few shared.
        const std::uint64_t folded = (static_cast<std::uint64_t>(i % 4000) * 0x9E3779B97F4A7C15ull);
        entries.push_back({i, folded, static_cast<std::uint64_t>(i)});
        ++perHash[folded];
    }
    // Two entries with both hashes alike.
    entries.push_back({9000, entries[10].folded, entries[10].exact});
    ++perHash[entries[10].folded];
    platform::HashedNames hashes;
    hashes.assign(std::vector<platform::HashedNames::Entry>(entries));
    const auto count = [&](std::uint64_t folded) {
        int found = 0;
        hashes.forEachWithFolded(folded, [&](const platform::HashedNames::Entry& entry) {
            EXPECT_EQ(entry.folded, folded);
            ++found;
        });
        return found;
    };
    for (const auto& [folded, expected] : perHash) ASSERT_EQ(count(folded), expected);
    using Removal = platform::HashedNames::Removal;
    EXPECT_EQ(hashes.remove(entries[10].folded, entries[10].exact), Removal::Ambiguous);
    EXPECT_EQ(hashes.remove(entries[20].folded, entries[20].exact), Removal::Removed);
    EXPECT_EQ(hashes.remove(entries[20].folded, entries[20].exact), Removal::None);
    EXPECT_EQ(count(entries[20].folded), perHash[entries[20].folded] - 1);
    EXPECT_EQ(count(entries[10].folded), perHash[entries[10].folded]);
}

}  // namespace
