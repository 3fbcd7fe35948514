#pragma once
// The bytes of a Standard MIDI File that both its check and its sequencer read: the status bytes of
// meta and system-exclusive events, the meta types that matter for playing, and big-endian numbers.
#include <cstdint>

namespace platform::midi_bytes {

constexpr uint8_t kMeta = 0xFF;
constexpr uint8_t kSystemExclusive = 0xF0;
// Ends a system-exclusive message; as an event's status, an escape that sends its bytes as they are.
constexpr uint8_t kEndOfExclusive = 0xF7;
constexpr uint8_t kEndOfTrack = 0x2F;
constexpr uint8_t kTempo = 0x51;

inline uint32_t bigEndian(const uint8_t* p, int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | p[i];
    return value;
}

}  // namespace platform::midi_bytes
