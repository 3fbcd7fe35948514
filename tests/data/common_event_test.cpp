/*
 * Writes files of known common events into a scratch folder, reads them back and compares what
 * lands in the global g_commonEvents. Most tests go from sampleEvent through load to a comparison
 * with afterLoad, which applies the changes loading makes to a record; others damage the built
 * bytes and check how they are refused. The list and the data path are globals, so the fixture
 * sets both before each test. Loading returns 1 or 0, importing the number of records or -1.
 */
#include "data/common_event.h"

#include <gtest/gtest.h>

#include "data/data_paths.h"
#include "data/message_capture.h"
#include "data/scratch_folder.h"
#include "support/data_writers/common_event_writer.h"
#include "support/event_builder.h"

namespace {

CommonEvent sampleEvent(std::int32_t number, const std::string& name) {
    CommonEvent e;
    e.number = number;
    e.name = name;
    e.trigger = 0x12;
    e.conditionVariable = 1600003;
    e.conditionValue = 8;
    e.settingByte1 = 4;
    e.settingByte2 = 5;
    e.commands = EventListBuilder().add(101, {}, {"「" + name + "」"}).add(121, {2000000, 1, 0x100}).build();
    e.extraBytes = {7, 8};
    e.memo = "メモ";
    e.argNames = {"a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "a10", "a11"};
    e.argFlags = {1, 2, 3};
    e.argChoiceTexts = std::vector<std::vector<std::string>>(10);
    e.argChoiceTexts[0] = {"はい", "いいえ"};
    e.argChoiceValues = std::vector<std::vector<std::int32_t>>(10);
    e.argChoiceValues[0] = {1, -1};
    e.argDefaults = {5, 4, 3, 2, 1};
    e.selfVariableNames[0] = "count";
    e.selfVariableNames[99] = "last";
    e.extraValue1 = 77;
    e.extraText1 = "text1";
    e.extraText2 = "text2";
    e.returnValueSlot = 3;
    return e;
}

// The records as they are after loading: numbered by index, last command code -1.
std::vector<CommonEvent> afterLoad(std::vector<CommonEvent> events, int first = 0) {
    for (std::size_t i = 0; i < events.size(); ++i) {
        events[i].number = static_cast<std::int32_t>(first + i);
        // back() needs at least one command in each record, so events built without commands must
        // not be passed in.
        events[i].commands.back().args[0] = -1;
    }
    return events;
}

class CommonEventTest : public testing::Test {
  protected:
    void SetUp() override {
        g_gameDataPath = dir.path() + "/Data/";
        g_commonEvents.clear();
    }
    // Writes the records to the fixed path, then loads that same file by its name relative to
    // g_gameDataPath, so writer and loader are tested together. Returns the loader's own result.
    int load(const std::vector<CommonEvent>& events, const CommonEventFileOptions& options = {}) {
        writeCommonEventFile(path, events, options);
        return loadCommonEventFile("BasicData/CommonEvent.dat");
    }
    // Must stay above path, whose initialiser uses it: members are initialised in the order they
    // are declared.
    ScratchFolder dir;
    std::string path = dir / "Data/BasicData/CommonEvent.dat";
    MessageCapture messages;
    // The third number, 57, is not its index, so a loader that kept stored numbers would fail
    // against afterLoad, which expects 2.
    std::vector<CommonEvent> sample = {sampleEvent(0, "一"), sampleEvent(1, "二"), sampleEvent(57, "三")};
};

TEST_F(CommonEventTest, RoundTripsAndNumbersByIndex) {
    for (DataFileOptions file :
         {plainFile(true), plainFile(false), scrambledFile(true), scrambledFile(false)}) {
        CommonEventFileOptions options;
        options.file = file;
        ASSERT_EQ(load(sample, options), 1);
        EXPECT_EQ(g_commonEvents, afterLoad(sample));
        EXPECT_EQ(g_commonEvents[2].number, 2);  // stored as 57
    }
    EXPECT_FALSE(messages.any());
}

// The second file starts record 0 with the same command code but without route or arguments, and
// has one record fewer. Full equality fails if a route, an argument or the third record survives
// from the first load.
TEST_F(CommonEventTest, ReloadLeavesNothingOfThePreviousLoad) {
    std::vector<CommonEvent> first = sample;
    first[0].commands =
        EventListBuilder().add(201).route(makeMoveRoute({{1, {2}, "a"}})).add(150, {1, 2, 3}).build();
    ASSERT_EQ(load(first), 1);
    ASSERT_TRUE(g_commonEvents[0].commands[0].moveRoute.has_value());
    std::vector<CommonEvent> second = sample;
    second[0].commands = EventListBuilder().add(201).add(150).build();
    second.pop_back();
    ASSERT_EQ(load(second), 1);
    EXPECT_EQ(g_commonEvents, afterLoad(second));
}

TEST_F(CommonEventTest, ShorterRecordsKeepTheirDefaults) {
    struct Case {
        CommonEventSections sections;
        bool hasArgs, hasSelfNames, hasText1, hasText2;
    };
    // The records end after the named section and the rest must keep default values. With
    // SelfNames, arguments and self variable names are read, while extraText1 and returnValueSlot
    // are not.
    for (Case c : {Case{CommonEventSections::UpToMemo, false, false, false, false},
                   Case{CommonEventSections::Arguments, true, false, false, false},
                   Case{CommonEventSections::SelfNames, true, true, false, false},
                   Case{CommonEventSections::ExtraText1, true, true, true, false}}) {
        CommonEventFileOptions options;
        options.sections = c.sections;
        ASSERT_EQ(load(sample, options), 1);
        const CommonEvent& e = g_commonEvents[1];
        CommonEvent defaults;
        EXPECT_EQ(e.memo, "メモ");
        EXPECT_EQ(e.argNames == sample[1].argNames, c.hasArgs);
        EXPECT_EQ(e.argDefaults == defaults.argDefaults, !c.hasArgs);
        EXPECT_EQ(e.selfVariableNames == defaults.selfVariableNames, !c.hasSelfNames);
        EXPECT_EQ(e.extraText1 == "text1", c.hasText1);
        EXPECT_EQ(e.returnValueSlot, c.hasText2 ? 3 : -1);
    }
    EXPECT_FALSE(messages.any());
}

// The memo is stored only when there are extra bytes. Record 1 is checked too, because looking for
// a memo in record 0 anyway would shift the reading of everything after it.
TEST_F(CommonEventTest, NoExtraBytesMeansNoMemo) {
    sample[0].extraBytes.clear();
    sample[0].memo = "never stored";
    ASSERT_EQ(load(sample), 1);
    EXPECT_EQ(g_commonEvents[0].memo, "");
    EXPECT_EQ(g_commonEvents[1].name, "二");
}

TEST_F(CommonEventTest, FormatAndEndBytes) {
    struct Case {
        std::uint8_t format, end;
        int expected;
    };
    // The last two pairs have an accepted format byte but a wrong end byte. That fails without a
    // message, unlike the unknown format bytes further down.
    for (Case c : {Case{0x8F, 0x8F, 1}, Case{0xC9, 0x90, 1}, Case{0x90, 0xC9, 0}, Case{0x90, 0x00, 0}}) {
        CommonEventFileOptions options;
        options.formatByte = c.format;
        options.endByte = c.end;
        EXPECT_EQ(load(sample, options), c.expected) << std::hex << int(c.format) << " " << int(c.end);
    }
    EXPECT_FALSE(messages.any());

    // An unknown format byte is a file of another version of the tool than the game's settings.
    for (std::uint8_t format : {std::uint8_t{0x91}, std::uint8_t{0x00}}) {
        // Each round expects exactly one message, so those of the round before must go first.
        MessageCapture::messages().clear();
        CommonEventFileOptions options;
        options.formatByte = format;
        EXPECT_EQ(load(sample, options), 0) << int(format);
        ASSERT_EQ(MessageCapture::messages().size(), 1u) << int(format);
        EXPECT_EQ(MessageCapture::messages()[0].text,
                  "ゲーム基本設定とコモンイベントの編集時バージョンの整合性がとれませんでした。\r\n"
                  "コモンイベントファイルが読み込めません、起動を中止します。");
        EXPECT_EQ(MessageCapture::messages()[0].caption, "Error");
    }
}

TEST_F(CommonEventTest, MissingFileAndZeroRecordHead) {
    EXPECT_EQ(loadCommonEventFile("BasicData/none.dat"), 0);
    EXPECT_TRUE(messages.contains("コモンイベントデータの読み込みに失敗しました"));

    std::string bytes = buildCommonEventFile(sample);
    // The offset is 10 header bytes, 1 format byte and a 4-byte record count: 10 + 1 + 4 = 15.
    bytes[15] = 0;  // the first record's head
    writeFixtureFile(path, bytes);
    EXPECT_EQ(loadCommonEventFile("BasicData/CommonEvent.dat"), 0);
    EXPECT_TRUE(messages.contains("コモンイベントファイル \"" + path + "\"が破損しています。"));
}

TEST_F(CommonEventTest, RecordsAreMadeOnlyAsTheyAreRead) {
    // A file with room for 36,000 records whose first one is damaged: refused at that record, without
    // first making every record it declares (kilobytes each).
    constexpr std::int32_t kDeclared = 36000;
    DataByteWriter body;
    body.u8(0x90);
    body.i32(kDeclared);
    // 36,000 times 29 gives 1,044,000 zero bytes, so the refusal comes from the first record,
    // whose head reads 0.
    body.raw(std::string(static_cast<std::size_t>(kDeclared) * 29, '\0'));
    writeFixtureFile(path, finishDataFile(DataFileKind::CommonEvent, body.take(), plainFile()));
    EXPECT_EQ(loadCommonEventFile("BasicData/CommonEvent.dat"), 0);
    EXPECT_TRUE(messages.contains("が破損しています"));
    // The record being read may already be in the list when it is refused, so one entry is
    // accepted as well as none.
    EXPECT_LE(g_commonEvents.size(), 1u);

    // A good load after it gives exactly the file's records.
    EXPECT_EQ(load(sample), 1);
    EXPECT_EQ(g_commonEvents, afterLoad(sample));
}

TEST_F(CommonEventTest, UnknownSectionMarkerIsReportedAndReadingGoesOn) {
    DataByteWriter w;
    CommonEvent e = sampleEvent(0, "x");
    writeCommonEventRecord(w, e, CommonEventSections::UpToMemo);
    std::string record = w.take();
    record.back() = static_cast<char>(0x93);  // unknown marker after the memo: argument section follows
    DataByteWriter rest;
    writeCommonEventRecord(rest, e, CommonEventSections::Arguments);
    // Both records come from the same event and agree byte for byte up to the marker. Cutting at
    // record.size() skips everything through that marker, so the joined record is the longer one
    // with a single byte changed to 0x93.
    std::string full = rest.take();
    // The argument section and its end marker are the tail of the longer record.
    record += full.substr(record.size());
    DataByteWriter body;
    body.u8(0x90);
    body.i32(1);
    body.raw(record);
    body.u8(0x90);
    writeFixtureFile(path, finishDataFile(DataFileKind::CommonEvent, body.take(), plainFile()));
    EXPECT_EQ(loadCommonEventFile("BasicData/CommonEvent.dat"), 1);
    EXPECT_TRUE(messages.contains("データのバージョンが違う可能性があります"));
    EXPECT_EQ(g_commonEvents[0].argNames, e.argNames);
}

// Tries each prefix of a two-record file, from no bytes to one short of the whole. The scrambled
// form must return 0 as well; ending the process, as a failed check byte does, would take the test
// program down.
TEST_F(CommonEventTest, EveryTruncationFailsSafely) {
    for (DataFileOptions file : {plainFile(), scrambledFile()}) {
        CommonEventFileOptions options;
        options.file = file;
        std::string bytes = buildCommonEventFile({sampleEvent(0, "a"), sampleEvent(1, "b")}, options);
        for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
            std::string shorter = bytes.substr(0, cut);
            EXPECT_EQ(loadCommonEventsFromBuffer(shorter, "x"), 0) << cut;
        }
    }
}

TEST_F(CommonEventTest, FailedIntegrityCheckEnds) {
    CommonEventFileOptions options;
    options.file = scrambledFile();
    options.file.checkByteError = 1;
    writeCommonEventFile(path, sample, options);
    // Runs in a child process, because the load ends the process instead of returning.
    EXPECT_EXIT(loadCommonEventFile("BasicData/CommonEvent.dat"), testing::ExitedWithCode(1), "");
}

TEST_F(CommonEventTest, ImportGrowsTheListAndRenumbers) {
    // Five records and an import at 10 leave a gap: indexes 5 to 9 are filled with blank records
    // and the imported ones take 10 to 12, which makes 13. Index 7 below stands for the gap.
    resizeCommonEvents(5);
    std::vector<CommonEvent> imported = {sampleEvent(40, "i0"), sampleEvent(41, "i1"), sampleEvent(42, "i2")};
    for (bool utf8 : {true, false}) {
        std::string file = dir / (utf8 ? "u.common" : "l.common");
        writeCommonImportFile(file, imported, utf8);
        EXPECT_EQ(importCommonEventFile(file, 10), 3);
        ASSERT_EQ(g_commonEvents.size(), 13u);
        for (std::size_t i = 0; i < 13; ++i)
            EXPECT_EQ(g_commonEvents[i].number, static_cast<std::int32_t>(i));
        EXPECT_EQ(g_commonEvents[7].name, "");
        EXPECT_EQ(g_commonEvents[7].commands.size(), 1u);
        EXPECT_EQ(std::vector<CommonEvent>(g_commonEvents.begin() + 10, g_commonEvents.end()),
                  afterLoad(imported, 10));
    }
    // Importing over existing records keeps the size.
    EXPECT_EQ(importCommonEventFile(dir / "u.common", 0), 3);
    EXPECT_EQ(g_commonEvents.size(), 13u);
    EXPECT_EQ(g_commonEvents[0].name, "i0");
}

TEST_F(CommonEventTest, ImportRefusals) {
    resizeCommonEvents(2);
    EXPECT_EQ(importCommonEventFile(dir / "none.common", 0), -1);
    writeFixtureFile(dir / "bad.common", std::string("\x6E\x38\x0C\x03\x00\x00\x00\x00", 8));
    EXPECT_EQ(importCommonEventFile(dir / "bad.common", 0), -1);
    std::string good = buildCommonImportFile({sampleEvent(0, "a")});
    writeFixtureFile(dir / "good.common", good);
    EXPECT_EQ(importCommonEventFile(dir / "good.common", -1), -1);
    // A count the file cannot hold, and a cut record, are damage.
    std::string inflated = good;
    // Byte 4 is the low byte of the record count, which goes from 1 to 100 while the file still
    // holds one record.
    inflated[4] = 100;
    writeFixtureFile(dir / "inflated.common", inflated);
    EXPECT_EQ(importCommonEventFile(dir / "inflated.common", 0), -1);
    writeFixtureFile(dir / "cut.common", good.substr(0, good.size() - 3));
    EXPECT_EQ(importCommonEventFile(dir / "cut.common", 0), -1);
    EXPECT_EQ(g_commonEvents.size(), 2u);
}

}  // namespace
