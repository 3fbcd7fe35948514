#pragma once
// Turns arbitrary bytes into event-command lists for the command fuzz target: codes from a table of
// every command the dispatch knows with the argument and text counts each may carry (up to the picture
// command's 25 arguments), integer arguments biased to edge values, small literals and the first IDs of
// each variable-ID range, texts biased to text codes, the files of the fuzz game folder, loopback HTTP
// addresses, parent steps, absolute paths, the game's own data files, links and long strings, and move
// routes attached to the commands that take one. Every byte string decodes to some lists;
// FuzzInputWriter writes the bytes that decode to chosen lists, for seeds and replay tests.
//
// The byte form, one command after another until the bytes run out:
//   code byte     0xFF ends the list and begins the next; other values pick a command of the table
//   form byte     bits 0-4 the number of integer arguments (modulo one more than the command's most),
//                 bits 5-7 the indent
//   extra byte    bits 0-2 the number of texts (modulo one more than the command's most), bit 3 a move
//                 route follows (commands that take one)
//   each integer  a byte: 0x00-0x7F an edge value (index into the table), 0x80-0xBF the first ID of a
//                 variable range plus the next byte, 0xC0-0xDF the literal 0-31, 0xE0-0xFF four bytes
//                 little-endian follow
//   each text     a byte: 0x00-0xEF a text of the table, 0xF0-0xFF a length byte and that many bytes
//   a route       flags byte, step count byte (modulo 17), per step a route code byte (modulo 59) and an
//                 operand count byte (modulo 4) followed by that many integers
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "data/common_event.h"
#include "data/event_records.h"

// At most this many command lists and commands per list come out of one input.
inline constexpr std::size_t kFuzzMaxLists = 8;
inline constexpr std::size_t kFuzzMaxCommands = 256;

// The lists an input describes, each closed by its end command. They become the common events
// ("start", "fuzz1", ...) and the pages of the map events (see fuzzCommonEvents and the guarded game
// folder).
std::vector<std::vector<EventCommand>> fuzzCommandLists(std::span<const std::uint8_t> bytes);

// The common events of the lists: the first starts by itself on the main runner while normal variable 0
// is 0, which its first command (added) sets to 1; the last of eight runs in parallel all the time; the
// others are called by number or by name ("fuzz1", "fuzz2", ...).
std::vector<CommonEvent> fuzzCommonEvents(const std::vector<std::vector<EventCommand>>& lists);
std::vector<CommonEvent> fuzzCommonEvents(std::span<const std::uint8_t> bytes);

// The base of the loopback HTTP addresses among the texts ("http://127.0.0.1:PORT"); the texts name
// "/ok.txt", "/pic.png", "/missing" and "/redirect" below it. Without one the addresses name a port
// nothing listens on. Only loopback addresses are accepted.
void setFuzzHttpBase(const std::string& base);

class FuzzInputWriter {
  public:
    // A command with raw integer arguments (the code is looked up in the table and must be there;
    // arguments past the command's most are dropped) and texts: one of the text table as its index
    // (its addresses are those of the run's server), any other byte for byte.
    FuzzInputWriter& command(std::int32_t code, const std::vector<std::int32_t>& args,
                             const std::vector<std::string>& texts = {}, int indent = 0);
    // The same with a move route attached (commands that take one).
    FuzzInputWriter& routed(std::int32_t code, const std::vector<std::int32_t>& args, const MoveRoute& route,
                            int indent = 0);
    // Begins the next list.
    FuzzInputWriter& nextEvent();
    const std::string& bytes() const { return bytes_; }

  private:
    FuzzInputWriter& write(std::int32_t code, const std::vector<std::int32_t>& args,
                           const std::vector<std::string>& texts, const MoveRoute* route, int indent);
    std::string bytes_;
};
