// Names compared, hashed and matched without regard to letter case: letters of every script fold,
// bytes that are no UTF-8 stand for themselves, and "?" takes one character.
#include "platform/files/name_folding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <utility>

namespace {

TEST(NameFolding, LettersOfEveryScriptFoldAndNothingElseDoes) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"Game.dat", "GAME.DAT", true},
        {"café.txt", "CAFÉ.TXT", true},
        {"ｂｇｍ.txt", "ＢＧＭ.TXT", true},  // full-width letters
        {"λόγος.txt", "ΛΌΓΟΣ.TXT", true},
        {"ς", "Σ", true},  // the final sigma too
        {"музыка.ogg", "МУЗЫКА.OGG", true},
        {"メモ.txt", "メモ.TXT", true},
        {"メモ.txt", "メエ.txt", false},
        {"ÉCOLE", "éCOLE", true},  // the names differ first inside a character ("\xC3\x89", "\xC3\xA9")
        {"café", "cafe", false},   // an accent is no letter case
        {"ß", "SS", false},        // one letter never folds into two
        {"a_b", "A_B", true},
        {"a", "ab", false},
        {"", "", true},
        // Bytes that are no UTF-8 fold as themselves: equal to the same bytes only, never to the
        // character of the same number ("\xC3" alone against "Ã"), nor is a cut character completed.
        {"\xC3.txt", "\xC3.TXT", true},
        {"\xC3", "\xC3\x83", false},
        {"\xE3\x83", "\xE3\x83\xA1", false},
        {"\xFF\xFE", "\xFF\xFE", true},
        {"\xC0\xAF", "/", false},  // an overlong form is no character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " | " + c.b);
        EXPECT_EQ(platform::sameFoldedName(c.a, c.b), c.same);
        EXPECT_EQ(platform::compareFoldedNames(c.b, c.a) == 0, c.same);
        // The order is one: the comparison turned round gives the opposite sign.
        EXPECT_EQ(platform::compareFoldedNames(c.a, c.b), -platform::compareFoldedNames(c.b, c.a));
        if (c.same) {
            EXPECT_EQ(platform::foldedNameHash(c.a), platform::foldedNameHash(c.b));
        }
    }
    EXPECT_NE(platform::foldedNameHash("メモ.txt"), platform::foldedNameHash("メエ.txt"));
}

// The two hashes that a big folder keeps of each name tell names apart together: no two of 60,000
// numbered names (in either case) match in both, among them a pair whose FNV-1a hashes folded to 32 bits
// match, and names that differ in letter case only are told apart by the second.
TEST(NameFolding, TwoHashesTellNumberedNamesApart) {
    EXPECT_NE(platform::nameMixHash("IMG_00071597.PNG"), platform::nameMixHash("IMG_00071712.PNG"));
    EXPECT_NE(platform::nameMixHash("Game.dat"), platform::nameMixHash("GAME.DAT"));
    std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
    char name[32];
    for (int i = 0; i < 30000; ++i) {
        for (const char* format : {"IMG_%08d.PNG", "img_%08d.png"}) {
            std::snprintf(name, sizeof name, format, i);
            EXPECT_TRUE(seen.emplace(platform::foldedNameHash(name), platform::nameMixHash(name)).second)
                << name;
        }
    }
}

// "?" is one character of the name, however many bytes it takes, as in an archive's find; "*" any run.
TEST(NameFolding, PatternsMatchByCharacterInEitherCase) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"??.txt", "メモ.txt", true},
        {"??????.txt", "メモ.txt", false},
        {"メ?.txt", "メモ.txt", true},
        {"*モ.txt", "メモ.txt", true},
        {"*.TXT", "メモ.txt", true},
        {"caf?.TXT", "CAFÉ.txt", true},
        {"ＢＧＭ*", "ｂｇｍ.ogg", true},
        {"*", "", true},
        {"?", "", false},
        {"*.*", "noext", false},
        {"a*b*c", "aXbYbZc", true},  // the first "b" is not the one that matches
        {"a*b*c", "aXbYc!", false},
        {"[a].txt", "[a].txt", true},  // a bracket stands for itself
        {"[a].txt", "a.txt", false},
        {"?.txt", "\xFF.txt", true},  // a byte that is no UTF-8 is one character
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::matchesFoldedPattern(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
    }
}

}  // namespace
