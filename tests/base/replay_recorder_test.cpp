#include "base/replay_recorder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/game_random.h"
#include "base/save_cursor.h"
#include "uitext/ui_text.h"

namespace {

std::vector<std::string> g_reports;
void collectReport(const std::string& text) {
    g_reports.push_back(text);
}

class ReplayRecorderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        previousSink_ = setReplayReportSink(collectReport);
        g_reports.clear();
        g_replayStopped = false;
        gameRandom(GameRandomSet, 777);
    }
    void TearDown() override {
        setReplayReportSink(previousSink_);
        g_replayStopped = false;
    }
    ReplayReportSink previousSink_ = nullptr;
};

using Entries = std::vector<std::pair<int, int>>;

Entries entriesOf(const ReplayRecorder& r) {
    Entries out;
    for (size_t i = 0; i < r.counts.size(); ++i) out.emplace_back(r.counts[i], r.values[i]);
    return out;
}

uint8_t playOne(ReplayRecorder& r) {
    bool f[8];
    r.playFrame(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]);
    return makeReplayKeyByte(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]);
}

// A stream of hand-made entries, as another producer could have written it.
ReplayRecorder streamOf(const Entries& entries) {
    ReplayRecorder r;
    r.counts.clear();
    r.values.clear();
    for (auto [c, v] : entries) {
        r.counts.push_back(static_cast<uint8_t>(c));
        r.values.push_back(v);
    }
    return r;
}

}  // namespace

TEST_F(ReplayRecorderTest, NewRecorderHoldsTheGeneratorStateAsSeed) {
    ReplayRecorder r;
    EXPECT_EQ(entriesOf(r), (Entries{{250, 777}}));
    EXPECT_EQ(r.startSeed(), 777);
    EXPECT_EQ(r.runLength, 0);
    EXPECT_EQ(r.playIndex, 0u);
    EXPECT_EQ(r.playedFrames, 0);
    EXPECT_FALSE(streamOf({}).startSeed().has_value());
}

TEST_F(ReplayRecorderTest, RecordingWritesRunsOfAtMost240Frames) {
    struct Case {
        int frames;
        Entries written;  // after the seed entry, before flushRun
        int openRun;
    };
    const uint8_t b = ReplayUp | ReplayDecide;
    const Case cases[] = {
        {1, {}, 1},           {239, {}, 239},        {240, {{240, b}}, 0},
        {249, {{240, b}}, 9}, {250, {{240, b}}, 10}, {500, {{240, b}, {240, b}}, 20},
    };
    for (const Case& c : cases) {
        ReplayRecorder r;
        for (int i = 0; i < c.frames; ++i) r.recordFrame(b);
        Entries expected = {{250, 777}};
        expected.insert(expected.end(), c.written.begin(), c.written.end());
        EXPECT_EQ(entriesOf(r), expected) << c.frames << " frames";
        EXPECT_EQ(r.runLength, c.openRun) << c.frames << " frames";
        r.flushRun();
        if (c.openRun != 0) expected.emplace_back(c.openRun, b);
        EXPECT_EQ(entriesOf(r), expected) << c.frames << " frames, flushed";
        EXPECT_EQ(r.runLength, 0);
    }
}

TEST_F(ReplayRecorderTest, ChangeOfKeyByteClosesTheRun) {
    ReplayRecorder r;
    for (int i = 0; i < 3; ++i) r.recordFrame(ReplayLeft);
    r.recordFrame(ReplayCancel);
    EXPECT_EQ(entriesOf(r), (Entries{{250, 777}, {3, ReplayLeft}}));
    EXPECT_EQ(r.runByte, ReplayCancel);
    EXPECT_EQ(r.runLength, 1);

    // Frames without input at the start are a run of key byte 0 like any other.
    ReplayRecorder idle;
    idle.recordFrame(0);
    idle.recordFrame(0);
    idle.recordFrame(ReplayDown);
    EXPECT_EQ(entriesOf(idle), (Entries{{250, 777}, {2, 0}}));
}

TEST_F(ReplayRecorderTest, RecordedInputPlaysBackFrameByFrameThroughTheSaveForm) {
    const std::pair<int, uint8_t> runs[] = {
        {1, ReplayUp}, {249, ReplayDown | ReplaySub}, {250, 0}, {500, ReplayRight | ReplayFourth}, {1, 0xFF}};
    std::vector<uint8_t> frames;
    ReplayRecorder recorder;
    for (auto [length, byte] : runs) {
        for (int i = 0; i < length; ++i) {
            recorder.recordFrame(byte);
            frames.push_back(byte);
        }
    }
    recorder.flushRun();

    std::vector<uint8_t> saved;
    recorder.appendSaveForm(saved);
    ReplayRecorder player;
    player.counts.clear();
    player.values.clear();
    size_t position = 0;
    ASSERT_TRUE(player.readFromSave(saved, position));
    EXPECT_EQ(position, saved.size());
    EXPECT_EQ(entriesOf(player), entriesOf(recorder));
    EXPECT_EQ(player.startSeed(), 777);

    for (size_t i = 0; i < frames.size(); ++i) {
        ASSERT_EQ(playOne(player), frames[i]) << "frame " << i;
    }
    EXPECT_TRUE(g_reports.empty());
    EXPECT_FALSE(g_replayStopped);

    // The stream is spent: the next frame has no input, reports the end and stops the replay.
    EXPECT_EQ(playOne(player), 0);
    EXPECT_TRUE(g_replayStopped);
    EXPECT_EQ(g_reports, std::vector<std::string>{translateUiText(u"リプレイデータが終了しました")});
    EXPECT_NE(g_reports[0], "<ERROR STRING>");
    EXPECT_EQ(player.playedFrames, static_cast<int>(frames.size()) + 1);
    // Runs were counted down in place: the played copy does not play again.
    for (size_t i = 1; i < player.counts.size(); ++i) EXPECT_EQ(player.counts[i], 0);
}

TEST_F(ReplayRecorderTest, PlaybackPassesOverSpecialEntriesAndChecksLateSeeds) {
    gameRandom(GameRandomSet, 4242);
    // A seed check at position 5 is never compared; one from position 10 on is.
    ReplayRecorder r = streamOf({{250, 1},
                                 {0, ReplayUp},
                                 {252, 0},
                                 {255, 0},
                                 {1, ReplayLeft},
                                 {251, 99},
                                 {0, 0},
                                 {0, 0},
                                 {0, 0},
                                 {0, 0},
                                 {251, 4242},
                                 {251, 5},
                                 {249, ReplayDecide | ReplayCancel}});
    EXPECT_EQ(playOne(r), ReplayLeft);
    EXPECT_EQ(r.playIndex, 4u);
    EXPECT_TRUE(g_reports.empty());

    EXPECT_EQ(playOne(r), ReplayDecide | ReplayCancel);
    char expected[256];
    std::snprintf(expected, sizeof expected, translateUiText(u"乱数シードが違います 保存=%d 現在=%d"), 5,
                  4242);
    EXPECT_EQ(g_reports, std::vector<std::string>{expected});
    EXPECT_FALSE(g_replayStopped);

    // A run of 249 frames from another producer plays in full.
    for (int i = 1; i < 249; ++i) ASSERT_EQ(playOne(r), ReplayDecide | ReplayCancel) << i;
    EXPECT_FALSE(g_replayStopped);
    EXPECT_EQ(playOne(r), 0);
    EXPECT_TRUE(g_replayStopped);
    EXPECT_EQ(r.playedFrames, 251);
}

TEST_F(ReplayRecorderTest, SaveFormFieldsAndFlag) {
    ReplayRecorder r = streamOf({{3, 9}});
    Entries before = entriesOf(r);

    // No stream: the flag byte is taken and the recorder stays as it was.
    for (uint8_t flag : {0, 2, 255}) {
        const std::vector<uint8_t> bytes = {flag, 1, 0, 0, 0, 3, 9};
        size_t position = 0;
        EXPECT_TRUE(r.readFromSave(bytes, position));
        EXPECT_EQ(position, 1u);
        EXPECT_EQ(entriesOf(r), before);
    }

    // One-byte values are zero-extended; four-byte values are signed little-endian.
    const std::vector<uint8_t> bytes = {1,    3, 0,    0,   0,    250,  0x78, 0x56, 0x34,
                                        0x12, 7, 0xFF, 251, 0xFF, 0xFF, 0xFF, 0xFF};
    size_t position = 0;
    ASSERT_TRUE(r.readFromSave(bytes, position));
    EXPECT_EQ(position, bytes.size());
    EXPECT_EQ(entriesOf(r), (Entries{{250, 0x12345678}, {7, 255}, {251, -1}}));
    std::vector<uint8_t> written;
    r.appendSaveForm(written);
    EXPECT_EQ(written, bytes);

    // A stream of no entries empties the recorder.
    const std::vector<uint8_t> empty = {1, 0, 0, 0, 0};
    position = 0;
    ASSERT_TRUE(r.readFromSave(empty, position));
    EXPECT_TRUE(r.counts.empty());
    EXPECT_TRUE(r.values.empty());
}

TEST_F(ReplayRecorderTest, TruncatedSaveFormFailsWithoutReadingPastTheEnd) {
    ReplayRecorder source = streamOf({{250, 123456}, {240, ReplayUp}, {17, ReplayDown}, {251, -7}});
    std::vector<uint8_t> full;
    source.appendSaveForm(full);

    for (size_t cut = 0; cut < full.size(); ++cut) {
        // An exactly sized copy, so that a read past the end is caught by the address sanitizer.
        std::vector<uint8_t> bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
        ReplayRecorder r = streamOf({{5, 1}});
        size_t position = 0;
        EXPECT_FALSE(r.readFromSave(bytes, position)) << "cut at " << cut;
        EXPECT_LE(position, cut);
        EXPECT_EQ(entriesOf(r), (Entries{{5, 1}})) << "cut at " << cut;
    }

    // An entry count far beyond what the bytes could hold is refused before anything is sized for it.
    for (uint32_t count : {0xFFFFFFFFu, 0x7FFFFFFFu, 3u}) {
        std::vector<uint8_t> bytes = {
            1, uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16), uint8_t(count >> 24), 1, 0, 1, 0};
        ReplayRecorder r;
        size_t position = 0;
        EXPECT_FALSE(r.readFromSave(bytes, position)) << count;
        EXPECT_EQ(entriesOf(r), (Entries{{250, 777}}));
    }

    // A position already past the end reads nothing.
    ReplayRecorder r;
    size_t position = full.size() + 3;
    EXPECT_FALSE(r.readFromSave(full, position));
}

TEST_F(ReplayRecorderTest, ReadsFromTheSaveCursor) {
    ReplayRecorder source = streamOf({{250, 31337}, {12, ReplayRight}});
    std::vector<uint8_t> full = {0x6F};  // a field of the part before
    source.appendSaveForm(full);
    full.push_back(0x19);

    ReplayRecorder r;
    g_saveCursor.beginRead(full.data(), static_cast<int32_t>(full.size()), true);
    g_saveCursor.position = 1;
    ASSERT_TRUE(r.readFromSave());
    EXPECT_EQ(entriesOf(r), entriesOf(source));
    EXPECT_EQ(g_saveCursor.position, static_cast<int32_t>(full.size()) - 1);
    EXPECT_EQ(g_saveCursor.overrun, 0);

    // Cut inside the last entry's value: the overrun flag is set and the recorder keeps its stream.
    std::vector<uint8_t> cut(full.begin(), full.end() - 2);
    ReplayRecorder s;
    g_saveCursor.beginRead(cut.data(), static_cast<int32_t>(cut.size()), true);
    g_saveCursor.position = 1;
    EXPECT_FALSE(s.readFromSave());
    EXPECT_EQ(g_saveCursor.overrun, 1);
    EXPECT_LE(g_saveCursor.position, static_cast<int32_t>(cut.size()));
    EXPECT_EQ(entriesOf(s), (Entries{{250, 777}}));
    g_saveCursor.beginRead(nullptr, 0, true);
}
