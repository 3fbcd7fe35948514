/*
 * Assembles Standard MIDI Files as byte strings, from single numbers up to whole files. midiHeader
 * and midiChunk write the framing and check nothing, which is how the tables get files whose
 * counts and lengths contradict their contents. buildMidiFile sorts its events by tick and turns
 * the ticks into delta times, while the other tracks are spelled out byte by byte. Strings holding
 * zero bytes are made with an explicit size, since a plain literal would end at the first zero.
 */
#include "support/midi_fixtures.h"

#include <algorithm>
#include <map>

using platform::MidiFileFault;

namespace {

// Writes the lowest `bytes` bytes of value, the highest of them first, and drops any bits above:
// 480 in two bytes is 01 E0.
void putBigEndian(std::string& out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::string bytesOf(const char* text, size_t size) {
    return std::string(text, size);
}

// Track bodies: one note from tick 0 to 480 then the end; the end alone.
const std::string kNote = bytesOf("\x00\x90\x3C\x40\x83\x60\x80\x3C\x00", 9);
const std::string kEnd = bytesOf("\x00\xFF\x2F\x00", 4);

// At the division of 480 given here, the note of kNote lasts one quarter: its delta time 83 60 is
// 3 * 128 + 96 = 480 ticks.
std::string oneTrackFile(const std::string& body) {
    return midiHeader(0, 1, 480) + midiChunk("MTrk", body);
}

// Builds the chunk once and reserves the whole size beforehand, because the callers ask for 65535
// copies.
std::string manyTracks(int count, const std::string& body) {
    std::string file = midiHeader(1, count, 480);
    const std::string chunk = midiChunk("MTrk", body);
    file.reserve(file.size() + chunk.size() * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) file += chunk;
    return file;
}

}  // namespace

// Splits value into groups of seven bits, lowest first, then writes them in reverse. Each byte but
// the last written carries 0x80, meaning that more follows: 480 is 3 * 128 + 96 and becomes 83 60.
// A 32-bit value needs at most five groups, which is the size of the buffer.
void appendMidiNumber(std::string& out, uint32_t value) {
    char bytes[5];
    int n = 0;
    bytes[n++] = static_cast<char>(value & 0x7F);
    while ((value >>= 7) != 0) bytes[n++] = static_cast<char>((value & 0x7F) | 0x80);
    while (n > 0) out.push_back(bytes[--n]);
}

std::string buildMidiFile(const std::vector<MidiNote>& notes, int microsecondsPerQuarter, int program,
                          int endTick, const std::vector<std::pair<int, int>>& tempoChanges) {
    // Events by tick: note offs before note ons at the same tick.
    std::multimap<std::pair<int, int>, std::string> events;
    for (const MidiNote& note : notes) {
        // The channel is merged into the status byte, so it must lie in 0 to 15, and the key in 0
        // to 127. The last byte is the velocity.
        std::string on{static_cast<char>(0x90 | note.channel), static_cast<char>(note.key), 100};
        std::string off{static_cast<char>(0x80 | note.channel), static_cast<char>(note.key), 0};
        events.emplace(std::make_pair(note.startTick, 1), on);
        // The second part of the key orders events of one tick. If a key is struck again on the
        // tick where it ends, the 0 here puts the release before the new note's 1; the other way
        // round, the release would silence the new note.
        events.emplace(std::make_pair(note.startTick + note.lengthTicks, 0), off);
        endTick = std::max(endTick, note.startTick + note.lengthTicks);
    }
    for (const auto& [tick, tempo] : tempoChanges) {
        std::string change("\xFF\x51\x03", 3);
        putBigEndian(change, static_cast<uint32_t>(tempo), 3);
        // Rank -1 puts a tempo change ahead of the notes of its tick. It does not raise endTick,
        // so a change later than the last note needs an endTick at least as late, or the final
        // delta time would be negative.
        events.emplace(std::make_pair(tick, -1), change);
    }
    std::string track;
    appendMidiNumber(track, 0);
    track += "\xFF\x51\x03";
    putBigEndian(track, static_cast<uint32_t>(microsecondsPerQuarter), 3);
    appendMidiNumber(track, 0);
    track.push_back(static_cast<char>(0xC0));
    track.push_back(static_cast<char>(program));
    int tick = 0;
    for (const auto& [key, bytes] : events) {
        // MIDI stores the distance from the previous event, not the tick itself: events at ticks
        // 0, 480 and 480 get the deltas 0, 480 and 0. The sorted map keeps the differences from
        // going below zero.
        appendMidiNumber(track, static_cast<uint32_t>(key.first - tick));
        tick = key.first;
        track += bytes;
    }
    appendMidiNumber(track, static_cast<uint32_t>(endTick - tick));
    // This event ends in a zero byte, so the size is given; the tempo prefix above has none and
    // can be appended as a plain literal.
    track += std::string("\xFF\x2F\x00", 3);
    return midiHeader(0, 1, 480) + midiChunk("MTrk", track);
}

// The three fields after the length take 6 bytes whatever length says; a caller that passes 8
// appends the two extra bytes itself. A division with its top bit set counts in frames: in 0xE728,
// E7 is -25 as a signed byte (25 frames a second) and 28 is 40 ticks a frame.
std::string midiHeader(int format, int tracks, int division, uint32_t length) {
    std::string header = "MThd";
    putBigEndian(header, length, 4);
    putBigEndian(header, static_cast<uint32_t>(format), 2);
    putBigEndian(header, static_cast<uint32_t>(tracks), 2);
    putBigEndian(header, static_cast<uint32_t>(division), 2);
    return header;
}

std::string midiChunk(const std::string& type, const std::string& body) {
    return midiChunk(type, body, static_cast<uint32_t>(body.size()));
}

// type should be four bytes long, as nothing here pads or cuts it.
std::string midiChunk(const std::string& type, const std::string& body, uint32_t length) {
    std::string chunk = type;
    putBigEndian(chunk, length, 4);
    return chunk + body;
}

// Each entry departs from a well-formed file in one respect, so that the expected fault has a
// single cause. Entries that give no length keep lengthTicks at 0.
std::vector<UnusualMidiFile> unusualMidiFiles() {
    const std::string tune = oneTrackFile(kNote + kEnd);
    // Cutting five bytes from this file removes the velocity of the note off and the four-byte end
    // of track, while the chunk still declares its full length.
    const std::string longer = buildMidiFile({{0, 960, 60}});
    // Some numbers in the table: 8F FF FF 7F is a length of 33,554,431 bytes with only a few
    // present. FF FF FF FF 7F runs to a fifth byte, where the format allows four. FF FF FF 7F is
    // 268,435,455, the largest delta time, and the 128 ticks after it take the total beyond that.
    // 87 40 is 960 ticks, so the silent second track, not the note, sets that file's length.
    std::vector<UnusualMidiFile> files = {
        // Damaged.
        {"cut-short.mid", longer.substr(0, longer.size() - 5), MidiFileFault::CutShort},
        {"track-length-ffffffff.mid", midiHeader(0, 1, 480) + midiChunk("MTrk", kNote + kEnd, 0xFFFFFFFF),
         MidiFileFault::CutShort},
        {"no-tracks.mid", midiHeader(0, 0, 480) + midiChunk("MTrk", kNote + kEnd), MidiFileFault::NoTracks},
        {"header-alone.mid", midiHeader(0, 1, 480), MidiFileFault::CutShort},
        {"header-length-fffffff0.mid", midiHeader(0, 1, 480, 0xFFFFFFF0) + midiChunk("MTrk", kNote + kEnd),
         MidiFileFault::CutShort},
        {"junk-chunk-before-the-track.mid",
         midiHeader(0, 1, 480) + midiChunk(bytesOf("\x01\x9A\xFF\x00", 4), "junk") +
             midiChunk("MTrk", kNote + kEnd),
         MidiFileFault::BadChunk},
        {"bad-variable-length-number.mid",
         oneTrackFile(bytesOf("\xFF\xFF\xFF\xFF\x7F\x90\x3C\x40", 8) + kEnd), MidiFileFault::BadNumber},
        {"huge-meta-length.mid", oneTrackFile(kNote + bytesOf("\x00\xFF\x01\x8F\xFF\xFF\x7F", 7) + "text"),
         MidiFileFault::CutShort},
        {"huge-system-exclusive-length.mid",
         oneTrackFile(bytesOf("\x00\xF0\x8F\xFF\xFF\x7F\x7E\x7F", 8) + kNote + kEnd),
         MidiFileFault::CutShort},
        {"data-before-any-status.mid", oneTrackFile(bytesOf("\x00\x3C\x40", 3) + kNote + kEnd),
         MidiFileFault::NoStatus},
        {"smpte-zero-ticks-per-frame.mid", midiHeader(0, 1, 0xE700) + midiChunk("MTrk", kNote + kEnd),
         MidiFileFault::BadHeader},
        {"tracks-65535-declared-one-present.mid", midiHeader(1, 65535, 480) + midiChunk("MTrk", kNote + kEnd),
         MidiFileFault::CutShort},
        {"system-common-message.mid", oneTrackFile(bytesOf("\x00\xF2\x00\x00", 4) + kNote + kEnd),
         MidiFileFault::BadEvent},
        {"status-among-data.mid", oneTrackFile(bytesOf("\x00\x90\x3C\x90\x00", 5) + kNote + kEnd),
         MidiFileFault::BadEvent},
        {"longer-than-a-number-holds.mid",
         oneTrackFile(bytesOf("\xFF\xFF\xFF\x7F\x90\x3C\x40\x81\x00\x80\x3C\x00", 12) + kEnd),
         MidiFileFault::TooLong},
        {"riff-wrapped.mid", bytesOf("RIFF\x20\x00\x00\x00RMIDdata", 16) + tune, MidiFileFault::NotMidi},
        // Legal, though rare.
        {"chunk-between-tracks.mid",
         midiHeader(1, 2, 480) + midiChunk("MTrk", kNote + kEnd) + midiChunk("XFIH", "data") +
             midiChunk("MTrk", kNote + kEnd),
         MidiFileFault::None, 480},
        {"chunk-before-the-track.mid",
         midiHeader(0, 1, 480) + midiChunk("XFIH", "data") + midiChunk("MTrk", kNote + kEnd),
         MidiFileFault::None, 480},
        {"longer-header.mid",
         midiHeader(0, 1, 480, 8) + bytesOf("\x00\x00", 2) + midiChunk("MTrk", kNote + kEnd),
         MidiFileFault::None, 480},
        {"no-end-of-track.mid", oneTrackFile(kNote), MidiFileFault::None, 480},
        {"system-exclusive-and-escape.mid",
         oneTrackFile(bytesOf("\x00\xF0\x05\x7E\x7F\x09\x01\xF7\x00\xF7\x02\xAA\x3B", 13) + kNote + kEnd),
         MidiFileFault::None, 480},
        {"running-status-across-meta.mid",
         oneTrackFile(bytesOf("\x00\x90\x3C\x40\x00\xFF\x01\x01x\x83\x60\x3C\x00", 13) + kEnd),
         MidiFileFault::None, 480},
        // 25 frames of 40 ticks a second: the note lasts 1000 ticks, one second.
        {"smpte-25-frames.mid",
         midiHeader(0, 1, 0xE728) +
             midiChunk("MTrk", bytesOf("\x00\x90\x3C\x40\x87\x68\x80\x3C\x00", 9) + kEnd),
         MidiFileFault::None, 1000},
        {"tempo-of-zero.mid", oneTrackFile(bytesOf("\x00\xFF\x51\x03\x00\x00\x00", 7) + kNote + kEnd),
         MidiFileFault::None, 480},
        {"bytes-after-the-last-track.mid", tune + "trailing", MidiFileFault::None, 480},
        {"longest-track-silent.mid",
         midiHeader(1, 2, 480) + midiChunk("MTrk", kNote + kEnd) +
             midiChunk("MTrk", bytesOf("\x87\x40\xFF\x2F\x00", 5)),
         MidiFileFault::None, 960},
        {"tracks-65535-full.mid", manyTracks(65535, bytesOf("\x00\xB0\x07\x64\x83\x60\xFF\x2F\x00", 9)),
         MidiFileFault::None, 480},
    };
    return files;
}

// Every delta time in these tracks is 0, so lengthTicks stays at its default of 0.
std::vector<UnusualMidiFile> silentMidiFiles() {
    const std::string tempo = bytesOf("\x00\xFF\x51\x03\x07\xA1\x20", 7);
    const std::string program = bytesOf("\x00\xC0\x05", 3);
    const std::string reset = bytesOf("\x00\xF0\x05\x7E\x7F\x09\x01\xF7", 8);  // General MIDI on
    return {
        {"end-of-track-only.mid", oneTrackFile(kEnd), MidiFileFault::None},
        {"empty-track.mid", oneTrackFile(""), MidiFileFault::None},
        {"tempo-and-program.mid", oneTrackFile(tempo + program + kEnd), MidiFileFault::None},
        {"setup-at-tick-0.mid",
         oneTrackFile(reset + tempo + program + bytesOf("\x00\xB0\x07\x64\x00\x0A\x40\x00\xFF\x03\x01x", 12) +
                      kEnd),
         MidiFileFault::None},
        {"format-1-three-silent-tracks.mid",
         midiHeader(1, 3, 480) + midiChunk("MTrk", tempo + kEnd) + midiChunk("MTrk", program + kEnd) +
             midiChunk("MTrk", ""),
         MidiFileFault::None},
        {"smpte-silent.mid", midiHeader(0, 1, 0xE728) + midiChunk("MTrk", program + kEnd),
         MidiFileFault::None},
        {"tracks-65535-empty.mid", manyTracks(65535, ""), MidiFileFault::None},
    };
}

// The tempo bytes 01 86 A0 are 100,000 microseconds a quarter. The opening must end with the B1
// controller event, because the three-byte events of the loop carry no status of their own and
// reuse that one. The loop runs 1,398,096 times, which is about 42.7 quarters or 4.27 seconds.
std::string fourMegabyteFile(int& ticks) {
    std::string track("\x00\xFF\x51\x03\x01\x86\xA0\x00\xC0\x50\x00\x90\x45\x64\x00\xB1\x07\x64", 18);
    ticks = 0;
    while (track.size() < (4u << 20)) {
        track.append("\x01\x07\x64", 3);  // running status: controller 7 on channel 1
        ++ticks;
    }
    track.append("\x00\x80\x45\x00\x00\xFF\x2F\x00", 8);
    return midiHeader(0, 1, kFourMegabyteDivision) + midiChunk("MTrk", track);
}

std::string largeMidiFile(size_t bytes, int64_t& milliseconds) {
    // 07 A1 20 is 500,000 microseconds a quarter; 87 40 is a wait of 960 ticks, after which 03 D0
    // 90 sets 250,000.
    const std::string tempos("\x00\xFF\x51\x03\x07\xA1\x20\x87\x40\xFF\x51\x03\x03\xD0\x90\x00\xFF\x2F\x00",
                             19);
    std::string track;
    track.reserve(bytes);
    track.append("\x00\xC0\x00", 3);
    int64_t ticks = 0;
    // A chord takes 32 bytes, 16 to start it and 16 to end it. The margin of 64 leaves room for
    // the last chord and the end of track within the reserved size.
    for (; track.size() + 64 < bytes; ++ticks) {
        // Roots run from 36 to 83, so the highest key is 83 + 12 = 95, within the 127 that a data
        // byte can hold.
        const char root = static_cast<char>(36 + ticks % 48);
        for (int i = 0; i < 4; ++i) track += {'\x00', '\x90', static_cast<char>(root + 4 * i), '\x50'};
        // Only the first release waits a tick; the other three share it, and the next chord starts
        // on that same tick.
        for (int i = 0; i < 4; ++i)
            track += {static_cast<char>(i == 0 ? 1 : 0), '\x80', static_cast<char>(root + 4 * i), '\x00'};
    }
    track.append("\x00\xFF\x2F\x00", 4);
    // The first 960 ticks are two quarters of 500,000 microseconds, the rest run at 250,000 a
    // quarter: 1920 ticks give 1,000,000 + 500,000 microseconds, or 1500 ms. This holds from 960
    // ticks up, so `bytes` should be above about 31,000.
    milliseconds = (1000000 + (ticks - 960) * 250000 / 480) / 1000;
    return midiHeader(1, 2, 480) + midiChunk("MTrk", tempos) + midiChunk("MTrk", track);
}
