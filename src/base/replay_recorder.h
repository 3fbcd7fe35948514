#pragma once
// Input replay: the basic buttons and directions of every frame, recorded as a run-length stream that
// starts with the state of the game random generator. Played back from the same start, the same input
// and the same random numbers reproduce the same game.
//
// The stream is a list of entries (count byte c, value v):
//   c = 1 .. 249   a run of c frames whose key byte is v (the recorder writes runs of at most 240)
//   c = 0          an exhausted run (playback counts runs down in place); passed over
//   c = 250        seed: v is the generator state when recording began
//   c = 251        seed check: v is the generator state expected at that point of playback
//   c = 252 .. 255 passed over
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Bits of a key byte.
inline constexpr uint8_t ReplayUp = 0x01;
inline constexpr uint8_t ReplayDown = 0x02;
inline constexpr uint8_t ReplayLeft = 0x04;
inline constexpr uint8_t ReplayRight = 0x08;
inline constexpr uint8_t ReplayDecide = 0x10;
inline constexpr uint8_t ReplayCancel = 0x20;
inline constexpr uint8_t ReplaySub = 0x40;
inline constexpr uint8_t ReplayFourth = 0x80;

// Special count bytes.
inline constexpr uint8_t ReplaySeedEntry = 250;
inline constexpr uint8_t ReplaySeedCheckEntry = 251;
// The longest run the recorder writes before it starts a new entry.
inline constexpr int ReplayMaxRecordedRun = 240;

// The key byte of one frame's input.
uint8_t makeReplayKeyByte(bool up, bool down, bool left, bool right, bool decide, bool cancel, bool sub,
                          bool fourth);

class ReplayRecorder {
  public:
    // An empty stream holding only the seed entry (250, current generator state).
    ReplayRecorder();

    // Writes out the open run, if any.
    void flushRun();
    // Adds one frame of input to the recording.
    void recordFrame(uint8_t keyByte);
    // Plays one frame: sets the eight flags from the next run and counts that run down. Reports a seed
    // check that fails (from the eleventh entry on) and the end of the stream; at the end sets
    // g_replayStopped.
    void playFrame(bool& up, bool& down, bool& left, bool& right, bool& decide, bool& cancel, bool& sub,
                   bool& fourth);

    // Reads the replay part of a save from bytes, starting at position, which advances over every
    // field taken. Layout, little-endian: flag byte (1: a stream follows; anything else: none, and the
    // recorder stays unchanged), uint32 entry count N, then per entry a count byte followed by its
    // value: 1 byte (zero-extended) when the count byte is below 250, else 4 bytes. Returns false when
    // the bytes end before a field; the recorder then stays unchanged and nothing past the end is read.
    bool readFromSave(std::span<const uint8_t> bytes, size_t& position);
    // The same from the save cursor g_saveCursor at its position; a short buffer sets its overrun flag.
    bool readFromSave();
    // Appends the stream in the layout readFromSave reads, flag byte 1 first. The open run is not
    // part of the stream; call flushRun first to include it.
    void appendSaveForm(std::vector<uint8_t>& out) const;

    // The value of the first entry (the seed of a recording), or nothing for an empty stream.
    std::optional<int32_t> startSeed() const;

    // Key byte of the run being recorded.
    uint8_t runByte = 0;
    // Frames in the run being recorded (0 = no open run).
    int32_t runLength = 0;
    // Count byte and value of each entry; the two lists have the same length.
    std::vector<uint8_t> counts;
    std::vector<int32_t> values;
    // Next entry to play.
    uint32_t playIndex = 0;
    // Frames played so far.
    int32_t playedFrames = 0;

  private:
    void append(uint8_t count, int32_t value);
};

// The live recorder: records every normal frame, or plays while g_replayPlaying is set.
extern ReplayRecorder g_replayRecorder;
// A replay plays.
extern bool g_replayPlaying;
// The playing replay has ended or was stopped.
extern bool g_replayStopped;

// Where playback reports go: by default an error report (pending saves written first). Tests install
// their own sink. Returns the sink that was installed before.
using ReplayReportSink = void (*)(const std::string& text);
ReplayReportSink setReplayReportSink(ReplayReportSink sink);
