/*
 * Checks how a Japanese key, which usually doubles as its own Japanese text, becomes the text
 * shown in language 0 (Japanese) or 1 (English). Three lookups are compared: one returns a pointer
 * into a ring of 30 reused slots, one returns an owned copy, and one returns UTF-16. They follow
 * the global language number and rebuild their dictionary when it has changed. Further tests drive
 * the dictionary and the UTF-8 conversion directly, and the last one runs a worker thread against
 * lookups and language changes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "uitext/ui_text.h"
#include "uitext/ui_text_dictionary.h"
#include "uitext/ui_text_tables.h"

namespace {

constexpr const char* kError = "<ERROR STRING>";
// The pieces join into one key, even where a split falls between "%" and "d". It must equal the
// table's key character for character, because lookups do not accept near matches.
constexpr std::u16string_view kIniTemplate =
    u"Start=%d\nSoftModeFlag=%d\nWindowModeFlag=%d\nSEandBGM=%d  # 0:SE･BGMなし 1:SEのみ 2:BGMのみ "
    u"3:SE+BGMあり\nFrameSkip=%d\nProxy=%s\nProxyPort=%s\nScreenShotFlag=%d\nF12_Reset=%d\nDisplay_Number=%"
    u"d\nOld_DirectX_Use=%d\nClipBoard_Use=%d\nMainText_to_ClipBoard=%d\nSelectedText_to_ClipBoard_F2=%d\n";

// Every test leaves the language at its start-up value.
class UiTextLookup : public ::testing::Test {
  protected:
    void TearDown() override { setUiLanguage(1); }
};

// Keys come out list after list in table order. The ring and wide tests pick keys by index, so
// reordering the lists changes which texts they use.
std::vector<std::u16string_view> allKeys() {
    std::vector<std::u16string_view> keys;
    for (const UiTextKeyList& list : uiTextKeyLists())
        keys.insert(keys.end(), list.keys.begin(), list.keys.end());
    return keys;
}

// The Japanese table holds replacements alone; a key without a row there is its own text, hence
// the fallback to the key.
std::u16string_view japaneseOf(std::u16string_view key) {
    for (const UiTextPair& pair : uiTextJapaneseTexts()) {
        if (pair.key == key) return pair.value;
    }
    return key;
}

// Has no fallback: an empty result means that no table has the key, and the test below treats that
// as a failure.
std::u16string_view englishOf(std::u16string_view key) {
    for (std::span<const UiTextPair> table : uiTextEnglishTables()) {
        for (const UiTextPair& pair : table) {
            if (pair.key == key) return pair.value;
        }
    }
    return {};
}

TEST_F(UiTextLookup, EveryKeyResolvesInBothLanguagesAndBothLookupsAgree) {
    for (int language : {0, 1}) {
        // Writing the global directly, without setUiLanguage, leaves it to the next lookup to
        // notice the change and rebuild.
        g_uiLanguage = language;
        for (std::u16string_view key : allKeys()) {
            std::u16string_view expected = language == 0 ? japaneseOf(key) : englishOf(key);
            ASSERT_FALSE(expected.empty()) << uiTextToUtf8(key);
            std::string utf8 = uiTextToUtf8(expected);
            EXPECT_EQ(translateUiText(key), utf8) << "language " << language << ": " << uiTextToUtf8(key);
            EXPECT_EQ(translateUiTextCopy(key), utf8);
            // The wide lookup returns a bare pointer; wrapping it in a view compares the
            // characters up to the terminator instead of the addresses.
            EXPECT_EQ(std::u16string_view(translateUiTextWide(key)), expected);
        }
    }
}

TEST_F(UiTextLookup, ParticularValues) {
    struct Case {
        int language;
        std::u16string_view key;
        const char* expected;
    };
    // Picks texts that a tidy-up could easily spoil. "■ " gives "/" while "■" gives "@", so the
    // trailing blank tells two keys apart. Some English texts equal their key, and "File Read
    // Error" drops the three values its key takes.
    const Case cases[] = {
        {0, u"エラー", "エラー"},
        {1, u"エラー", "Error"},
        {1, u"ｺﾓﾝ%d/", "Common%d/"},
        {1, u"%d行]", "%dline]"},
        {1, u"←", "←"},
        {1, u"↓", "↓"},
        {1, u"ファイル読み込みエラー", "File read error"},
        {1, u"■ ", "/"},
        {1, u"□ ", "|"},
        {1, u"■", "@"},
        {1, u"★", "*"},
        {1, u"Meiryo", "MS Gothic"},
        {1, u"行 %d 】", "Live %d] "},
        {1, u"マップEv %d ", "MapEv %d "},
        {1, u"# ValWatch=>  %d = %s", "# ValWatch=> %d=%s"},
        {1, u"# 終了 ﾋﾟｸﾁｬ番号監視 %d", "# End monitoring  Pic %d"},
        {1, u"Delay Reset", "Reset Delay"},
        {1, u"New", "New"},
        {1, u"・マップファイル", "- Tile Setting"},
        {1, u"■ファイル %s (分割 %d,%d)が見つかりません\n", "File Read Error"},
        {1, u"<TITLE><TITLE_PLUS>　 <SOFT>　 F4:画面変更 / F8:情報変更",
         "<TITLE><TITLE_PLUS>   <SOFT>   F4:Change Display / F8:Change Info"},
        {1, u"「このイベント」のID番号のイベントが見つかりません。", "Can't find [this Event]'s ID event."},
        {1, u"DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (タイプ名を%dに)",
         "DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (タイプ名を%dに)"},
        {0, u"エラー：\\v[の「]」が見つかりません", "エラー：\\v[の「]」が見つかりません"},
        {1, u"エラー：\\v[の「]」が見つかりません", "Error: \"]\" of \\v[ was not found"},
        {1, u"コモンイベントファイル \"%s\"が破損しています。", "Common event file \"%s\" is damaged."},
    };
    for (const Case& c : cases) {
        g_uiLanguage = c.language;
        EXPECT_STREQ(translateUiText(c.key), c.expected) << uiTextToUtf8(c.key);
    }
    // The text-code key holds one backslash, not an escape: e, one backslash, then "v[".
    EXPECT_EQ(std::u16string_view(u"エラー：\\v[の「]」が見つかりません").substr(4, 3), u"\\v[");
}

// Without a soundfont MIDI does not play: the message says what to install or where to put one, in
// both languages, under the key of the message for the missing MIDI library.
TEST_F(UiTextLookup, TheMissingSoundfontMessageNamesItsRemedy) {
    const std::u16string_view key =
        u"実行ファイルの場所に「 GuruGuruSMF4.dll 」が見つかりませんでした。\r\nMIDI再生なしで起動します。";
    for (int language : {0, 1}) {
        g_uiLanguage = language;
        const std::string text = translateUiText(key);
        EXPECT_NE(text.find("timgm6mb-soundfont"), std::string::npos) << text;
        EXPECT_NE(text.find(".sf2"), std::string::npos) << text;
        // The key itself contains ".dll", so in language 0 this holds only if the Japanese table
        // replaces the key's text.
        EXPECT_EQ(text.find(".dll"), std::string::npos) << text;
        EXPECT_EQ(uiTextToUtf8(translateUiTextWide(key)), text);
    }
}

// A lookup must not trim, unify blanks or line breaks, or accept a common beginning. A miss, the
// empty key included, gives the error text in all three lookups, not a null pointer or the key.
TEST_F(UiTextLookup, KeysMatchOnlyWholeAndExactly) {
    const std::u16string_view nearMisses[] = {
        u"エラー ",                                                  // trailing blank
        u"【エラー】エラー",                                         // longer text
        u"□",                                                        // the key has a trailing blank
        u"Main 初期化開始\r\n",                                      // the key ends in "\n" alone
        u"音声ファイル読み込みエラー　BGSにMIDIが設定されています",  // ideographic space, key has two blanks
        u"音声ファイル読み込みエラー  SEにMIDIが設定されています",   // two blanks, key has an ideographic
                                                                     // space
        u"[ピクチャ表示]対応する図形モードがありません　＞",         // without the final ideographic space
        u"# ValWatch=> %d = %s",                                     // one blank after "=>"
        u"DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました",  // common beginning only
        u"データベースファイル読み込みに失敗、強制終了します。\r\n\r\n%"
        u"s\r\nのファイルがあるか確認してください",
        u"以下のゲームデータの読み込みに失敗しました。起動を中止します。\n\n %s",
        u"；",
        u"",
    };
    for (int language : {0, 1}) {
        g_uiLanguage = language;
        for (std::u16string_view key : nearMisses) {
            EXPECT_STREQ(translateUiText(key), kError) << uiTextToUtf8(key);
            EXPECT_EQ(translateUiTextCopy(key), kError);
            EXPECT_EQ(std::u16string_view(translateUiTextWide(key)), u"<ERROR STRING>");
        }
    }
}

TEST_F(UiTextLookup, RingKeepsAResultThroughTwentyNineLookupsAndReusesItsSlotOnTheThirtieth) {
    g_uiLanguage = 0;
    std::vector<std::u16string_view> keys = allKeys();
    // A long text first, so that the later short text fits the slot without moving its buffer.
    const std::u16string_view longKey = keys[4];
    const char* held = translateUiText(longKey);
    // Comparing with the key itself needs keys[4] to be a key without a replacement in the
    // Japanese table.
    const std::string expected = uiTextToUtf8(longKey);
    // The held text occupies one slot and these 29 successful lookups, keys 10 to 38, fill the
    // other 29. Had a miss or a copy taken a slot, the held text would be overwritten before the
    // loop ends.
    for (int i = 0; i < 29; ++i) {
        EXPECT_STREQ(translateUiText(u"no such key"), kError);  // takes no slot
        translateUiTextCopy(keys[10 + i]);                      // takes no slot either
        translateUiText(keys[10 + i]);
        ASSERT_EQ(held, expected) << "after " << i + 1 << " lookups";
    }
    const char* thirtieth = translateUiText(u"エラー");
    // Both sides are plain pointers, so this compares addresses: the thirtieth lookup after the
    // held one has come round to the same slot.
    EXPECT_EQ(thirtieth, held);
    EXPECT_STREQ(held, "エラー");
}

TEST_F(UiTextLookup, LongTextAfterShortTextInTheSameSlotIsStoredWhole) {
    g_uiLanguage = 1;
    // Thirty lookups pass through the whole ring wherever it stood before, so the slot used next
    // is sure to hold a short text. "D" must be a real key, since a miss takes no slot.
    for (int i = 0; i < 30; ++i) translateUiText(u"D");
    const char* result = translateUiText(kIniTemplate);
    EXPECT_EQ(result, uiTextToUtf8(englishOf(kIniTemplate)));
}

TEST_F(UiTextLookup, LanguageChangeRebuildsAndLeavesEarlierResultsAlone) {
    g_uiLanguage = 1;
    const char* english = translateUiText(u"エラー");
    EXPECT_STREQ(english, "Error");

    g_uiLanguage = 0;
    EXPECT_STREQ(translateUiText(u"エラー"), "エラー");
    EXPECT_STREQ(english, "Error");  // the ring is not touched by a rebuild

    // Numbers other than 0 and 1 have no texts, so even a valid key gives the error text. Going
    // back to 1 below must bring the English text back.
    for (int language : {2, -1}) {
        g_uiLanguage = language;
        EXPECT_STREQ(translateUiText(u"エラー"), kError);
        EXPECT_EQ(translateUiTextCopy(u"エラー"), kError);
        EXPECT_EQ(std::u16string_view(translateUiTextWide(u"エラー")), u"<ERROR STRING>");
    }

    g_uiLanguage = 1;
    EXPECT_STREQ(translateUiText(u"エラー"), "Error");
    EXPECT_STREQ(english, "Error");
}

TEST_F(UiTextLookup, WideLookupRebuildsOnItsOwnAndItsResultsStayValidWhileTheLanguageStays) {
    g_uiLanguage = 0;
    const char16_t* held = translateUiTextWide(u"エラー");
    EXPECT_EQ(std::u16string_view(held), u"エラー");
    std::vector<const char16_t*> more;
    // The pointers are kept and checked after the loop. There are far more keys than the narrow
    // ring has slots, so wide results reused in the same way would show up here.
    for (std::u16string_view key : allKeys()) more.push_back(translateUiTextWide(key));
    EXPECT_EQ(std::u16string_view(held), u"エラー");
    EXPECT_EQ(std::u16string_view(more[13]), allKeys()[13]);

    // The narrow lookup rebuilds first; the wide one must still rebuild its own dictionary.
    g_uiLanguage = 1;
    EXPECT_STREQ(translateUiText(u"エラー"), "Error");
    EXPECT_EQ(std::u16string_view(translateUiTextWide(u"エラー")), u"Error");
    // The two literals are split at different places but join into the same key.
    EXPECT_EQ(std::u16string_view(translateUiTextWide(
                  u"ゲーム基本設定とコモンイベントの編集時バージョンの整合性がとれませんでした。\r\nコモンイ"
                  u"ベントファイルが読み込めません、起動を中止します。")),
              englishOf(u"ゲーム基本設定とコモンイベントの編集時バージョンの整合性がとれませんでした。\r\nコ"
                        u"モンイベントファイルが読み込めません、起動を中止します。"));
}

TEST(UiTextDictionary, BuildsEveryKeyAndRebuildsOnlyOnALanguageChange) {
    size_t keyCount = 0;
    for (const UiTextKeyList& list : uiTextKeyLists()) keyCount += list.keys.size();
    UiTextDictionary dictionary;
    // The start value -1 is no language in use, so the first rebuildFor(0) counts as a change and
    // fills the dictionary.
    EXPECT_EQ(dictionary.builtFor(), -1);
    EXPECT_EQ(dictionary.size(), 0u);
    dictionary.rebuildFor(0);
    EXPECT_EQ(dictionary.size(), keyCount);
    const UiTextDictionary::Entry* entry = dictionary.find(u"エラー");
    ASSERT_NE(entry, nullptr);
    dictionary.rebuildFor(0);  // same language: entries stay where they are
    EXPECT_EQ(dictionary.find(u"エラー"), entry);
    EXPECT_EQ(dictionary.find(u"no such key"), nullptr);
    EXPECT_EQ(dictionary.size(), keyCount);
    dictionary.rebuildFor(1);
    EXPECT_EQ(dictionary.size(), keyCount);
    EXPECT_EQ(dictionary.find(u"エラー")->utf8, "Error");
    // An unknown language empties the dictionary but is still recorded as the one it was built
    // for.
    dictionary.rebuildFor(7);
    EXPECT_EQ(dictionary.size(), 0u);
    EXPECT_EQ(dictionary.builtFor(), 7);
}

TEST(UiTextUtf8, ConvertsSurrogatePairsAndReplacesLoneSurrogates) {
    EXPECT_EQ(uiTextToUtf8(u"A\u00e9\u3042"), "A\xc3\xa9\xe3\x81\x82");
    // U+1F600 is stored as the pair D83D DE00. The two units must be joined into one code point of
    // four bytes, not converted separately into three bytes each.
    EXPECT_EQ(uiTextToUtf8(u"\U0001F600"), "\xf0\x9f\x98\x80");
    // 0xD800 opens a pair that "y" does not complete, and 0xDC00 has no first half. Each becomes
    // U+FFFD, the bytes ef bf bd, and the "y" must survive instead of being swallowed as a second
    // half.
    const char16_t lone[] = {u'x', 0xD800, u'y', 0xDC00, 0};
    EXPECT_EQ(uiTextToUtf8(lone), "x\xef\xbf\xbdy\xef\xbf\xbd");
}

// The download worker looks texts up while the main thread looks others up and the language changes.
TEST_F(UiTextLookup, WorkerCopiesStayIntactWhileTheMainThreadLooksUpAndSwitchesLanguage) {
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    const std::u16string_view key = u"ファイル %s のダウンロードに失敗しました";
    const std::string japanese = uiTextToUtf8(key);
    const std::string english = uiTextToUtf8(englishOf(key));
    g_uiLanguage = 1;
    translateUiText(key);
    // The worker takes copies because the main thread keeps overwriting the ring's slots. It may
    // meet either language at any moment, so both texts are right; an error text or a mixture
    // counts as bad. It counts in an atomic, and the main thread does the check.
    std::thread worker([&] {
        while (!stop.load()) {
            std::string text = translateUiTextCopy(key);
            if (text != japanese && text != english) bad.fetch_add(1);
        }
    });
    std::vector<std::u16string_view> keys = allKeys();
    for (int round = 0; round < 200; ++round) {
        setUiLanguage(round % 2);
        // The index walks on from round to round and wraps: with 372 keys, round 9 reaches key 0
        // again at i = 12.
        for (int i = 0; i < 40; ++i) translateUiText(keys[(round * 40 + i) % keys.size()]);
    }
    // The flag must be set before the join, as the worker loops until it sees it; otherwise the
    // join would wait forever.
    stop = true;
    worker.join();
    EXPECT_EQ(bad.load(), 0);
}

}  // namespace
