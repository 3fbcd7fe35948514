#pragma once
// Names told apart without regard to letter case, as the file system that games are made on tells
// them: every letter of every script is folded by its simple upper-case mapping (Unicode), so "é" and
// "É", full-width "ｂ" and "Ｂ", "σ", "ς" and "Σ", "б" and "Б" are one letter. Names are UTF-8; a byte
// that starts no valid UTF-8 character folds as itself (it equals only the same byte). ASCII names
// take a fast path that asks no table. Safe on any thread.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

// The folded character at the position, which is moved past it: the folded code point, or for a byte
// that starts no valid character, 0x110000 plus that byte (no character folds to it).
std::uint32_t takeFoldedCharacter(std::string_view text, std::size_t& position);

// Orders two names by their folded characters: negative, 0 (equal apart from letter case) or positive.
int compareFoldedNames(std::string_view a, std::string_view b);
bool sameFoldedName(std::string_view a, std::string_view b);

// Hashes narrow a search, never decide it: two names with equal hashes may still differ, so a match
// is confirmed on the names themselves; only unequal hashes tell for certain that two names differ.
//
// A 64-bit hash (FNV-1a) of the folded characters: names equal apart from letter case hash alike.
std::uint64_t foldedNameHash(std::string_view name);
// The same hash of the name's bytes as they are: names equal byte for byte hash alike, and names that
// differ hash alike only rarely.
std::uint64_t nameHash(std::string_view name);
// A 64-bit hash of the name's bytes by a function unrelated to the two above (eight bytes at a time,
// multiplied and shifted), so that names that happen to collide under FNV-1a, or that differ only in
// letter case, rarely collide here too. Beside foldedNameHash it narrows a folder's names down to the
// few worth reading back.
std::uint64_t nameMixHash(std::string_view name);

// Whether the name matches the pattern without regard to letter case: "?" stands for any one
// character (not byte), "*" for any run of characters, empty too; every other character for itself.
bool matchesFoldedPattern(std::string_view pattern, std::string_view name);

}  // namespace platform
