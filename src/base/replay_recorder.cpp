/*
 * Records the pressed keys of each frame as run-length entries, plays them back, and reads and
 * writes them in save form. Entries lie in two parallel vectors, counts and values: a count below
 * ReplaySeedEntry is a run of frames with one key byte, and a higher one marks a random seed. The
 * constructor stores the seed first, recordFrame extends an open run kept outside the vectors, and
 * flushRun must close that run before appendSaveForm can include it. Playback counts the entries
 * down in place, so it uses up the recording.
 */
#include "base/replay_recorder.h"

#include <algorithm>
#include <cstdio>

#include "base/error_report.h"
#include "base/game_random.h"
#include "base/save_cursor.h"
#include "uitext/ui_text.h"

bool g_replayPlaying = false;
bool g_replayStopped = false;

namespace {

void reportToErrorBox(const std::string& text) {
    showErrorReport(true, text, std::string(), std::string());
}

ReplayReportSink g_reportSink = reportToErrorBox;

// Seed checks among the first entries of the stream are not compared.
constexpr uint32_t FirstComparedSeedCheck = 10;

}  // namespace

ReplayReportSink setReplayReportSink(ReplayReportSink sink) {
    ReplayReportSink previous = g_reportSink;
    // A null sink brings back the error box, so g_reportSink can be called without a test.
    g_reportSink = sink ? sink : reportToErrorBox;
    return previous;
}

uint8_t makeReplayKeyByte(bool up, bool down, bool left, bool right, bool decide, bool cancel, bool sub,
                          bool fourth) {
    return static_cast<uint8_t>((up ? ReplayUp : 0) | (down ? ReplayDown : 0) | (left ? ReplayLeft : 0) |
                                (right ? ReplayRight : 0) | (decide ? ReplayDecide : 0) |
                                (cancel ? ReplayCancel : 0) | (sub ? ReplaySub : 0) |
                                (fourth ? ReplayFourth : 0));
}

ReplayRecorder::ReplayRecorder() {
    // The seed has to be the first entry, because startSeed returns the first value without
    // looking at its kind.
    append(ReplaySeedEntry, gameRandom(GameRandomRead));
}

void ReplayRecorder::append(uint8_t count, int32_t value) {
    counts.push_back(count);
    values.push_back(value);
}

void ReplayRecorder::flushRun() {
    // A run length of zero means the run was already stored in full, and an entry for it would
    // stand for no frames.
    if (runLength != 0) append(static_cast<uint8_t>(runLength), runByte);
    runByte = 0;
    runLength = 0;
}

void ReplayRecorder::recordFrame(uint8_t keyByte) {
    if (keyByte == runByte) {
        runLength += 1;
        // The run is stored before its length can outgrow the count. runByte stays, so the same
        // keys held longer simply start another entry with an equal value.
        if (runLength >= ReplayMaxRecordedRun) {
            append(ReplayMaxRecordedRun, runByte);
            runLength = 0;
        }
        return;
    }
    // Only a change of keys closes a run: five frames of one byte followed by another byte store
    // (5, first byte) and open a new run of length 1.
    if (runLength != 0) append(static_cast<uint8_t>(runLength), runByte);
    runByte = keyByte;
    runLength = 1;
}

void ReplayRecorder::playFrame(bool& up, bool& down, bool& left, bool& right, bool& decide, bool& cancel,
                               bool& sub, bool& fourth) {
    up = down = left = right = decide = cancel = sub = fourth = false;
    bool played = false;
    // The shorter length bounds the index for both vectors.
    const size_t entryCount = std::min(counts.size(), values.size());
    while (playIndex < entryCount) {
        uint8_t count = counts[playIndex];
        int32_t value = values[playIndex];
        if (count >= 1 && count < ReplaySeedEntry) {
            up = value & ReplayUp;
            down = value & ReplayDown;
            left = value & ReplayLeft;
            right = value & ReplayRight;
            decide = value & ReplayDecide;
            cancel = value & ReplayCancel;
            sub = value & ReplaySub;
            fourth = value & ReplayFourth;
            // playIndex stays on the entry while its count falls. A run of 2 serves two calls, and
            // the third finds 0 and steps past it.
            counts[playIndex] = static_cast<uint8_t>(count - 1);
            played = true;
            break;
        }
        // playIndex counts entries of every kind, so checks at positions 0 to 9 are passed over.
        // Seed entries take no frame: the loop goes on to the next run within the same call.
        if (count == ReplaySeedCheckEntry && playIndex >= FirstComparedSeedCheck) {
            int current = gameRandom(GameRandomRead);
            if (value != current) {
                char text[256];
                std::snprintf(text, sizeof text, translateUiText(u"乱数シードが違います 保存=%d 現在=%d"),
                              value, current);
                // A differing seed is only reported, and playback continues.
                g_reportSink(text);
            }
        }
        ++playIndex;
    }
    // Past the end all keys read as released, and each further call reports the end again.
    if (!played) {
        g_reportSink(translateUiText(u"リプレイデータが終了しました"));
        g_replayStopped = true;
    }
    playedFrames += 1;
}

bool ReplayRecorder::readFromSave(std::span<const uint8_t> bytes, size_t& position) {
    // The position is compared first because the unsigned subtraction would wrap if it lay past
    // the end. The two take helpers do not check, so each use needs a has call before it.
    auto has = [&](size_t width) { return position <= bytes.size() && bytes.size() - position >= width; };
    auto takeByte = [&]() { return bytes[position++]; };
    auto takeU32 = [&]() {
        uint32_t v = uint32_t(bytes[position]) | uint32_t(bytes[position + 1]) << 8 |
                     uint32_t(bytes[position + 2]) << 16 | uint32_t(bytes[position + 3]) << 24;
        position += 4;
        return v;
    };

    if (!has(1)) return false;
    // Any first byte other than 1 means no recording follows: one byte is consumed and the present
    // entries stay.
    if (takeByte() != 1) return true;
    if (!has(4)) return false;
    uint32_t entryCount = takeU32();
    // Every entry takes at least two bytes: a count that cannot fit is refused before anything is
    // allocated for it.
    if ((bytes.size() - position) / 2 < entryCount) return false;
    std::vector<uint8_t> newCounts(entryCount);
    std::vector<int32_t> newValues(entryCount);
    for (uint32_t i = 0; i < entryCount; ++i) {
        if (!has(1)) return false;
        uint8_t count = takeByte();
        newCounts[i] = count;
        // The count decides the width of the value: one byte for a key run, four for a seed.
        // appendSaveForm must make the same choice or all later entries are read out of step.
        if (count < ReplaySeedEntry) {
            if (!has(1)) return false;
            newValues[i] = takeByte();
        } else {
            if (!has(4)) return false;
            newValues[i] = static_cast<int32_t>(takeU32());
        }
    }
    // The new entries replace the old ones only after all were read, so data that ends early
    // leaves the recording unchanged.
    counts = std::move(newCounts);
    values = std::move(newValues);
    return true;
}

bool ReplayRecorder::readFromSave() {
    SaveBufferCursor& cursor = g_saveCursor;
    // This must precede the conversion to size_t, which would turn a negative position into a huge
    // one.
    if (cursor.position < 0 || cursor.position > cursor.size) {
        cursor.overrun = 1;
        return false;
    }
    std::span<const uint8_t> bytes;
    if (cursor.buffer != nullptr && cursor.size > 0)
        bytes = {cursor.buffer, static_cast<size_t>(cursor.size)};
    size_t position = static_cast<size_t>(cursor.position);
    bool complete = readFromSave(bytes, position);
    // The cursor moves even on failure, to the point where reading stopped.
    cursor.position = static_cast<int32_t>(position);
    if (!complete) cursor.overrun = 1;
    return complete;
}

void ReplayRecorder::appendSaveForm(std::vector<uint8_t>& out) const {
    auto putU32 = [&](uint32_t v) {
        // Lowest byte first, as takeU32 expects.
        for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
    };
    const size_t entryCount = std::min(counts.size(), values.size());
    out.push_back(1);
    putU32(static_cast<uint32_t>(entryCount));
    for (size_t i = 0; i < entryCount; ++i) {
        out.push_back(counts[i]);
        if (counts[i] < ReplaySeedEntry) {
            out.push_back(static_cast<uint8_t>(values[i]));
        } else {
            putU32(static_cast<uint32_t>(values[i]));
        }
    }
}

std::optional<int32_t> ReplayRecorder::startSeed() const {
    // A loaded recording may hold no entries, and then there is no seed to give.
    if (values.empty()) return std::nullopt;
    return values.front();
}
