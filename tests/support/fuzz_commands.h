#pragma once
// Turns arbitrary bytes into event commands for the command fuzz target: codes from the dispatch table,
// integer arguments biased to edge values and to the first IDs of each variable-ID range, texts biased
// to text codes, parent steps, absolute paths, the game's own data files, links of the hostile game
// folder and long strings. Every byte string decodes to some command list; FuzzInputWriter writes the
// bytes that decode to a chosen list, for seeds and replay tests.
//
// The byte form, one command after another until the bytes run out:
//   code byte     0xFF ends the common event and begins the next; other values pick a code of the table
//   shape byte    bits 0-3 the number of integer arguments after the code (at most 9), bits 4-5 the
//                 number of texts, bits 6-7 the indent
//   each integer  a byte: 0x00-0x7F an edge value (index into the table), 0x80-0xBF the first ID of a
//                 variable range plus the next byte, 0xC0-0xFF four bytes little-endian follow
//   each text     a byte: 0x00-0xEF a text of the table, 0xF0-0xFF a length byte and that many bytes
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "data/common_event.h"

// At most this many common events and commands per event come out of one input.
inline constexpr std::size_t kFuzzMaxCommonEvents = 8;
inline constexpr std::size_t kFuzzMaxCommands = 256;

// The common events an input describes: the first starts by itself on the main runner while normal
// variable 0 is 0, which its first command (added) sets to 1; the others are called by number or by
// name ("fuzz1", "fuzz2", ...).
std::vector<CommonEvent> fuzzCommonEvents(std::span<const std::uint8_t> bytes);

class FuzzInputWriter {
  public:
    // A command with raw integer arguments (code first is not written: the code is looked up in the
    // table and must be there) and texts written out byte for byte.
    FuzzInputWriter& command(std::int32_t code, const std::vector<std::int32_t>& args,
                             const std::vector<std::string>& texts = {}, int indent = 0);
    // Begins the next common event.
    FuzzInputWriter& nextEvent();
    const std::string& bytes() const { return bytes_; }

  private:
    std::string bytes_;
};
