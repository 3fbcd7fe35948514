/*
 * Writes Game.dat files with chosen contents, loads them into a GameSettings record and checks the
 * record, the messages and the error reports. Most cases start from the writer's default content
 * and change just the entries they are about. A load returns 1 or 0 and also sets the globals
 * g_encodingIndex and g_uiLanguage, which outlive the fixture, so several tests put them back at
 * the end.
 */
#include "data/game_settings.h"

#include <gtest/gtest.h>

#include "base/encoding.h"
#include "base/error_report.h"
#include "data/message_capture.h"
#include "data/scratch_folder.h"
#include "support/data_writers/game_dat_writer.h"

namespace {

class GameDatTest : public testing::Test {
  protected:
    // Writes content as Game.dat and loads it into a fresh record.
    int load(const GameDatContent& content, const DataFileOptions& options = plainFile(), bool show = true) {
        writeGameDat(path, content, options);
        // The record starts afresh because a load keeps defaults for entries the file lacks and,
        // when it fails, keeps what it had read. Leftovers from an earlier load would pass for
        // either.
        settings = GameSettings();
        return loadGameDat(settings, path, show);
    }
    ScratchFolder dir;
    // Built from dir, so it must stay declared after it.
    std::string path = dir / "Data/BasicData/Game.dat";
    MessageCapture messages;
    GameSettings settings;
};

TEST_F(GameDatTest, RoundTripsPlainAndScrambledInBothEncodings) {
    GameDatContent content = defaultGameDatContent();
    // Japanese text has different bytes in the two encodings; plain ASCII would read back
    // correctly even if the wrong one were used.
    content.texts[0] = "勇者の旅";
    content.texts[7] = "CharaChip/hero.png";
    content.settingBytes[4] = 30;
    // A negative value shows that the word keeps its sign through writing and reading.
    content.settingWords[20] = -7;
    content.tableLength = 3;
    for (DataFileOptions options :
         {plainFile(true), plainFile(false), scrambledFile(true), scrambledFile(false)}) {
        ASSERT_EQ(load(content, options), 1);
        EXPECT_EQ(settings.texts[0], "勇者の旅");
        EXPECT_EQ(settings.texts[7], "CharaChip/hero.png");
        EXPECT_EQ(settings.settingBytes[4], 30);
        EXPECT_EQ(settings.settingWords[20], -7);
        // The texts come out the same from either kind of file; this field is what still tells
        // which encoding the file had.
        EXPECT_EQ(settings.textsAreUtf8, options.utf8 ? 1 : 0);
    }
    EXPECT_FALSE(messages.any());
}

TEST_F(GameDatTest, ShortListsKeepTheDefaultsOfMissingEntries) {
    GameDatContent content = defaultGameDatContent();
    content.settingBytes.resize(5);
    content.settingBytes[0] = 16;
    content.texts = {"Short"};
    content.settingWords.resize(3);
    ASSERT_EQ(load(content), 1);
    EXPECT_EQ(settings.settingBytes.size(), 35u);
    // The file ends its bytes at index 4, so the 1 at index 17 can only be the default, and the
    // list still has its full 35 entries.
    EXPECT_EQ(settings.settingBytes[17], 1);
    EXPECT_EQ(settings.texts.size(), 13u);
    EXPECT_EQ(settings.texts[0], "Short");
    // Only words 0 to 2 are in the file; 14 and 15 show their defaults.
    EXPECT_EQ(settings.settingWords[15], 10000);
    EXPECT_EQ(settings.settingWords[14], 64);
}

TEST_F(GameDatTest, LongerListsGrow) {
    GameDatContent content = defaultGameDatContent();
    content.settingBytes.resize(40, 9);
    content.texts.resize(15, "extra");
    content.settingWords.resize(25, 5);
    ASSERT_EQ(load(content), 1);
    EXPECT_EQ(settings.settingBytes.size(), 40u);
    EXPECT_EQ(settings.texts.size(), 15u);
    // The wide texts must grow with the texts, one for each, or an index valid in one list would
    // run past the other.
    EXPECT_EQ(settings.textsWide.size(), 15u);
    EXPECT_EQ(settings.settingWords[24], 5);
}

TEST_F(GameDatTest, EncodingAndLanguage) {
    struct Case {
        std::int8_t encoding, language;
        int expectedEncoding, expectedLanguage;
    };
    // Each case gives the stored encoding and language, then the expected pair. Encodings 0 and -3
    // are raised to 1. With encodings 2 and 5 a language of 0 becomes 1, while with encoding 1 the
    // stored language stays, even 7.
    for (Case c : {Case{0, 0, 1, 0}, Case{-3, 1, 1, 1}, Case{1, 0, 1, 0}, Case{1, 1, 1, 1}, Case{2, 0, 2, 1},
                   Case{5, 0, 5, 1}, Case{1, 7, 1, 7}}) {
        GameDatContent content = defaultGameDatContent();
        content.settingBytes[17] = c.encoding;
        content.settingBytes[20] = c.language;
        ASSERT_EQ(load(content), 1);
        EXPECT_EQ(g_encodingIndex, c.expectedEncoding) << int(c.encoding);
        EXPECT_EQ(g_uiLanguage, c.expectedLanguage) << int(c.encoding) << " " << int(c.language);
    }
    // Both are globals set by the load, so the last case would otherwise leak into other tests.
    g_encodingIndex = 1;
    g_uiLanguage = 0;
}

TEST_F(GameDatTest, ClampsAndFixUps) {
    struct Case {
        std::int16_t width, height;
        std::int8_t tile, sizeFromWords;
        int expectedWidth, expectedHeight;
    };
    for (Case c :
         {Case{50, 2000, 32, 1, 100, 1440}, Case{4000, 99, 32, 1, 1920, 100}, Case{800, 600, 32, 1, 800, 600},
          Case{800, 600, 16, 0, 320, 240}, Case{800, 600, 48, 0, 960, 720}}) {
        // With sizeFromWords at 1 the stored size is used, held to 100..1920 by 100..1440: 50 x
        // 2000 becomes 100 x 1440. With 0 the words are ignored and the size is 20 x 15 tiles, so
        // tile 16 gives 320 x 240 and tile 48 gives 960 x 720.
        GameDatContent content = defaultGameDatContent();
        content.settingWords[16] = c.width;
        content.settingWords[17] = c.height;
        content.settingBytes[0] = c.tile;
        content.settingBytes[21] = c.sizeFromWords;
        // Words 3 and 14 have a lower bound of 1, tried with zero and with a negative value. Bytes
        // 23 and 25 are stored as the opposite of what is expected, so the loader itself must have
        // changed them.
        content.settingWords[3] = 0;
        content.settingWords[14] = -5;
        content.settingBytes[23] = 1;
        content.settingBytes[25] = 0;
        ASSERT_EQ(load(content), 1);
        EXPECT_EQ(settings.settingWords[16], c.expectedWidth);
        EXPECT_EQ(settings.settingWords[17], c.expectedHeight);
        EXPECT_EQ(settings.settingWords[3], 1);
        EXPECT_EQ(settings.settingWords[14], 1);
        EXPECT_EQ(settings.settingBytes[23], 0);
        EXPECT_EQ(settings.settingBytes[25], 1);
    }
}

TEST_F(GameDatTest, DataVersionOfLegacyFiles) {
    GameDatContent content = defaultGameDatContent();
    ASSERT_EQ(load(content, plainFile(false)), 1);
    // The content is the same in both loads. Only the encoding differs, and a file that is not
    // UTF-8 gets 229 as its data version.
    EXPECT_EQ(settings.settingWords[15], 229);
    ASSERT_EQ(load(content, plainFile(true)), 1);
    EXPECT_EQ(settings.settingWords[15], 10000);
    g_encodingIndex = 1;
}

TEST_F(GameDatTest, NewerDataWarningOnlyWithMessages) {
    GameDatContent content = defaultGameDatContent();
    // Versions are stored as hundredths: 315 is shown as 3.15, just above the program's 3.14. The
    // load succeeds with or without the warning.
    content.settingWords[18] = 315;
    ASSERT_EQ(load(content, plainFile(), false), 1);
    EXPECT_FALSE(messages.any());
    ASSERT_EQ(load(content, plainFile(), true), 1);
    ASSERT_EQ(MessageCapture::messages().size(), 1u);
    EXPECT_TRUE(messages.contains("ゲームデータのバージョン:3.15\r\nQuorvelのバージョン:3.14"));
    EXPECT_EQ(MessageCapture::messages()[0].caption, "エラー");
}

TEST_F(GameDatTest, MissingAndDamagedFiles) {
    GameSettings s;
    // The result is 0 whatever the flag says; the flag only decides whether a message appears.
    EXPECT_EQ(loadGameDat(s, dir / "none/Game.dat", false), 0);
    EXPECT_FALSE(messages.any());
    EXPECT_EQ(loadGameDat(s, dir / "none/Game.dat", true), 0);
    EXPECT_TRUE(messages.contains("基本情報データ " + dir / "none/Game.dat" + " が見つかりません"));

    GameDatContent content = defaultGameDatContent();
    content.endByte = 0xC4;
    EXPECT_EQ(load(content), 0);
    // The last byte must be 0xC3. It is set back here so that the loop below can fail only because
    // of the end offset.
    content.endByte = 0xC3;
    EXPECT_EQ(load(content), 1);
    // The stored end offset must match exactly: one too many is refused just like an error of
    // 1048576.
    for (std::int32_t error : {1, -1000, 1 << 20}) {
        content.endOffsetError = error;
        EXPECT_EQ(load(content), 0) << error;
    }
    // Values read before the damage stay in the record.
    content = defaultGameDatContent();
    content.texts[0] = "Kept";
    content.endByte = 0;
    EXPECT_EQ(load(content), 0);
    EXPECT_EQ(settings.texts[0], "Kept");
}

// Counts the error reports made while it lives.
class ReportCount {
  public:
    // The lambda captures nothing and counts in the static behind count(), so the tests can read
    // the number without the object.
    ReportCount() : previous_(installErrorReport({[](bool, std::string, std::string, std::string) { ++count(); },
                                                  nullptr})) {
        // The static outlives each object, so a new one has to start it from zero.
        count() = 0;
    }
    ~ReportCount() { installErrorReport(previous_); }
    static int& count() {
        static int reports = 0;
        return reports;
    }

  private:
    ErrorReportEntry previous_;
};

// A file cut inside its lists is one that cannot be read: at start-up (messages asked for) the
// message box names the file; at the restart's own load nothing is said. Neither is a damaged-file
// report.
TEST_F(GameDatTest, AFileCutInsideItsListsIsNotFound) {
    ReportCount reports;
    GameDatContent content = defaultGameDatContent();
    content.texts[0] = "Kept";
    const std::string bytes = buildGameDat(content, plainFile());
    // Inside the texts, inside the setting words, and inside the header.
    for (std::size_t cut : {std::size_t{60}, bytes.size() - 20, std::size_t{5}}) {
        // Guards the fixed cuts: if the file became shorter than 60 bytes, substr would return all
        // of it and nothing would be cut.
        ASSERT_LT(cut, bytes.size());
        ASSERT_TRUE(writeFixtureFile(path, bytes.substr(0, cut)));
        for (bool startUp : {true, false}) {
            MessageCapture::messages().clear();
            settings = GameSettings();
            EXPECT_EQ(loadGameDat(settings, path, startUp), 0) << cut;
            EXPECT_EQ(ReportCount::count(), 0) << cut;
            if (!startUp) {
                EXPECT_FALSE(messages.any()) << cut;
                continue;
            }
            ASSERT_EQ(MessageCapture::messages().size(), 1u) << cut;
            EXPECT_TRUE(messages.contains("基本情報データ " + path + " が見つかりません")) << cut;
            EXPECT_EQ(MessageCapture::messages()[0].caption, "読み込みエラー");
        }
    }
    // What was read before the cut stays.
    ASSERT_TRUE(writeFixtureFile(path, bytes.substr(0, bytes.size() - 20)));
    settings = GameSettings();
    EXPECT_EQ(loadGameDat(settings, path, false), 0);
    EXPECT_EQ(settings.texts[0], "Kept");

    // A wrong end byte is still a damaged file, reported whatever the flag.
    content.endByte = 0xC4;
    for (bool startUp : {true, false}) {
        MessageCapture::messages().clear();
        ReportCount::count() = 0;
        EXPECT_EQ(load(content, plainFile(), startUp), 0);
        EXPECT_EQ(ReportCount::count(), 1);
        EXPECT_FALSE(messages.any());
    }
    g_encodingIndex = 1;
}

TEST_F(GameDatTest, EveryTruncationFails) {
    GameDatContent content = defaultGameDatContent();
    content.tableLength = 2;
    for (DataFileOptions options : {plainFile(), scrambledFile()}) {
        std::string bytes = buildGameDat(content, options);
        // Tries each length from an empty buffer to one byte short of the whole. Loading from
        // memory avoids writing a file for each cut, and the fresh record keeps one cut from
        // affecting the next.
        for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
            std::string shorter = bytes.substr(0, cut);
            GameSettings s;
            EXPECT_EQ(loadGameDatFromBuffer(s, shorter, false), 0) << cut;
        }
    }
    g_encodingIndex = 1;
}

}  // namespace
