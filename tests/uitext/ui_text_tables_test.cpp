/*
 * Checks the text tables themselves: the keys of the lists and the English rows must match one to
 * one, and a translation must not alter what callers format into it. A small printf parser turns a
 * key and its English text into conversions that are compared position by position, because a
 * changed type would make the formatting call read a value wrongly. Other tests pin list sizes,
 * plain ASCII, names, text codes, line breaks and the settings template. Intended exceptions are
 * listed inside the tests, so a new one has to be entered there.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "uitext/ui_text_dictionary.h"
#include "uitext/ui_text_tables.h"

namespace {

// One printf conversion: "%", flags, width, precision, length and type, as written.
struct Conversion {
    // The parts stay text, so "%5d" and "%05d" differ. The precision keeps its dot: "%.2i" gives
    // ".2".
    std::string flags, width, precision, length;
    char type = 0;
    bool operator==(const Conversion&) const = default;
};

// The conversions of a format in order; "%%" is a literal percent sign and takes no value. A percent
// sign that does not start a valid conversion is returned with type '?'.
std::vector<Conversion> conversionsOf(const std::string& format) {
    std::vector<Conversion> out;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        size_t j = i + 1;
        if (j < format.size() && format[j] == '%') {
            i = j;
            continue;
        }
        Conversion c;
        // Flags are read before the width so that a leading zero lands here: "%05d" gives flags
        // "0" and width "5".
        while (j < format.size() && std::string_view("-+ #0").find(format[j]) != std::string_view::npos)
            c.flags += format[j++];
        while (j < format.size() && (isdigit(static_cast<unsigned char>(format[j])) || format[j] == '*'))
            c.width += format[j++];
        if (j < format.size() && format[j] == '.') {
            c.precision += format[j++];
            while (j < format.size() && isdigit(static_cast<unsigned char>(format[j])))
                c.precision += format[j++];
        }
        // Longer names stand before their own beginnings. With "l" ahead of "ll", "%lld" would
        // stop after one "l" and take the second for the type, giving '?'. At the end of the text
        // the comparison simply fails.
        for (std::string_view length : {"I64", "I32", "hh", "ll", "h", "l", "L", "z", "j", "t"}) {
            if (format.compare(j, length.size(), length) == 0) {
                c.length = length;
                j += length.size();
                break;
            }
        }
        // The bounds test comes first, because a format may end right after the percent sign, as
        // "50%" does. By contrast "50% done" counts as valid: a blank flag and type "d".
        bool valid = j < format.size() &&
                     std::string_view("diouxXeEfFgGaAcsp").find(format[j]) != std::string_view::npos;
        c.type = valid ? format[j] : '?';
        out.push_back(c);
        // After a valid conversion the scan goes on behind its type letter. After a bad one it
        // resumes just behind the percent sign, so a conversion that follows closely is still
        // found.
        i = valid ? j : i;
    }
    return out;
}

struct Row {
    std::u16string_view key;
    std::u16string_view english;
};

// Doubled keys are kept on purpose, so that the row count can expose them in the test below.
std::vector<Row> allRows() {
    std::vector<Row> rows;
    for (std::span<const UiTextPair> table : uiTextEnglishTables()) {
        for (const UiTextPair& pair : table) rows.push_back({pair.key, pair.value});
    }
    return rows;
}

TEST(UiTextTables, ListSizesAndKeySets) {
    // Adding or removing a key means changing its list's number here. The numbers add up to 372.
    const std::pair<std::string_view, size_t> expected[] = {
        {"Application shell", 140},
        {"Game data files and archives", 35},
        {"Variables and event interpreter", 94},
        {"Map scene and characters", 23},
        {"Text and message windows", 36},
        {"Pictures and screen effects", 15},
        {"Sound", 11},
        {"Save data and game state", 12},
        {"Network download", 6},
    };
    std::span<const UiTextKeyList> lists = uiTextKeyLists();
    // Must stop the test on a mismatch, as the loop below uses the same index for both arrays.
    ASSERT_EQ(lists.size(), std::size(expected));
    std::set<std::u16string_view> keys;
    size_t total = 0;
    for (size_t i = 0; i < lists.size(); ++i) {
        EXPECT_EQ(lists[i].name, expected[i].first);
        EXPECT_EQ(lists[i].keys.size(), expected[i].second) << lists[i].name;
        total += lists[i].keys.size();
        keys.insert(lists[i].keys.begin(), lists[i].keys.end());
    }
    size_t expectedTotal = 0;
    for (const auto& list : expected) expectedTotal += list.second;
    EXPECT_EQ(total, expectedTotal);
    EXPECT_EQ(keys.size(), total) << "a key stands in more than one list";

    std::set<std::u16string_view> englishKeys;
    size_t englishRows = 0;
    for (const Row& row : allRows()) {
        ++englishRows;
        englishKeys.insert(row.key);
        EXPECT_FALSE(row.english.empty()) << uiTextToUtf8(row.key);
    }
    // This and the next check belong together. The set hides a key translated twice, and the count
    // hides one missing row balanced by one extra row; equal counts and equal sets rule out both.
    EXPECT_EQ(englishRows, total);
    EXPECT_EQ(englishKeys, keys);
    // A Japanese text of our own replaces the text of a key, it adds none.
    for (const UiTextPair& pair : uiTextJapaneseTexts())
        EXPECT_TRUE(keys.count(pair.key)) << uiTextToUtf8(pair.key);
}

TEST(UiTextTables, EveryEnglishTextKeepsItsKeysConversionsInOrderAndType) {
    // The two formats whose English text takes the same values with a blank flag added.
    const std::set<std::u16string_view> blankFlagAdded = {
        u"次の文字がキャッシュできませんでした。サイズを小さくしてください =>　文字「%s」 フォントサイズ %d",
        u"【エラー】ﾋﾟｸﾁｬ %d の分割数が10000個以上です！ > 横%d 縦%d",
    };
    for (const Row& row : allRows()) {
        std::string key = uiTextToUtf8(row.key);
        std::string english = uiTextToUtf8(row.english);
        std::vector<Conversion> keyConversions = conversionsOf(key);
        std::vector<Conversion> englishConversions = conversionsOf(english);
        SCOPED_TRACE(key + "  ->  " + english);
        for (const Conversion& c : keyConversions) EXPECT_NE(c.type, '?') << "bad conversion in the key";
        // Must stop here, since the loop indexes the key's conversions by the English position. As
        // position is compared with position, values can be left out at the end alone; dropping
        // the first of "%s %d" would set "%d" against "%s".
        ASSERT_LE(englishConversions.size(), keyConversions.size()) << "the English text adds a conversion";
        for (size_t i = 0; i < englishConversions.size(); ++i) {
            Conversion c = englishConversions[i];
            // Turns "% d" back into "%d" for the two listed keys, so that the remaining parts are
            // still compared.
            if (blankFlagAdded.count(row.key) && c.flags == " ") c.flags.clear();
            EXPECT_EQ(c, keyConversions[i]) << "conversion " << i + 1;
        }
        // Only "File Read Error" drops values; every other text takes all of its key's values.
        if (row.english != u"File Read Error") {
            EXPECT_EQ(englishConversions.size(), keyConversions.size());
        }
    }
}

TEST(UiTextTables, EnglishTextsArePlainAsciiAndKeepNamesAndTextCodes) {
    // Listed by key, these texts are excused from the ASCII check alone; the checks on names, text
    // codes and line breaks still apply to them.
    const std::set<std::u16string_view> notAscii = {
        u"←",
        u"↑",
        u"→",
        u"↓",
        u"DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (タイプ名を%dに)",
        u"[ダウンロード] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。",
        u"格納先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数指定]です､格納できません",
        u"ｼｽﾃﾑDBﾀｲﾌﾟ%d-%d のファイル名を読み込もうとしましたが空欄です。ファイル名を設定してください。",
    };
    // The reload screen's first line is replaced by another line in English.
    const std::u16string_view pairedOff =
        u"【注意】テストプレイ時はShiftを押しながらF11で全画面化になります（【非テストプレイ時】ならF11だけで"
        u"全画面化です！）";
    // A name is demanded of the English text only where the key contains it. "<TRI-" is left open
    // and so covers any ending.
    const char* names[] = {"<TITLE>",
                           "<TITLE_PLUS>",
                           "<SOFT>",
                           "<SQUARE>",
                           "<LINE>",
                           "<CIRCLE>",
                           "<TRI-",
                           "Game.ini",
                           "Game.dat",
                           "DebugLog.txt",
                           "GuruGuruSMF4.dll",
                           "SoftModeFlag",
                           ".broken",
                           ".common",
                           ".project",
                           "UTF-8",
                           "Quorvel",
                           "F4:",
                           "F8:",
                           "F9:",
                           "F11",
                           "CDB",
                           "MIDI",
                           "BGS",
                           "ZELK Game Forge"};
    // Matches one backslash, then letters or "?", "+", "-", then an opening bracket if there is
    // one. In "エラー：\v[の" it finds "\v[".
    const std::regex textCode(R"(\\[A-Za-z?+\-]+\[?)");
    for (const Row& row : allRows()) {
        std::string key = uiTextToUtf8(row.key);
        std::string english = uiTextToUtf8(row.english);
        SCOPED_TRACE(key + "  ->  " + english);
        if (!notAscii.count(row.key)) {
            // The unsigned type matters: where char is signed, bytes from 0x80 up would be
            // negative and pass as below 0x80.
            for (unsigned char c : english) ASSERT_LT(c, 0x80) << "not plain ASCII";
        }
        if (row.key == pairedOff) continue;
        // Texts of our own (their key names something this program does not have) keep no names.
        bool ownText = false;
        for (const UiTextPair& pair : uiTextJapaneseTexts()) ownText = ownText || pair.key == row.key;
        if (ownText) continue;
        for (const char* name : names) {
            if (key.find(name) != std::string::npos) {
                EXPECT_NE(english.find(name), std::string::npos) << name;
            }
        }
        // Each code must turn up somewhere in the English text; order and number of uses are not
        // compared.
        for (std::sregex_iterator it(key.begin(), key.end(), textCode), end; it != end; ++it) {
            EXPECT_NE(english.find(it->str()), std::string::npos) << it->str();
        }
        // Line breaks are kept as the key writes them: no "\r\n" turns into "\n" or the reverse.
        EXPECT_EQ(key.find("\r\n") != std::string::npos, english.find("\r\n") != std::string::npos);
        // A doubled "\r\n\r\n" contains "\n\r" as well, so this also notices a blank line lost in
        // translation.
        EXPECT_EQ(key.find("\n\r") != std::string::npos, english.find("\n\r") != std::string::npos);
    }
}

TEST(UiTextTables, SettingsTemplateDiffersOnlyInTheSoundComment) {
    const std::u16string_view key =
        u"Start=%d\nSoftModeFlag=%d\nWindowModeFlag=%d\nSEandBGM=%d  # 0:SE･BGMなし 1:SEのみ 2:BGMのみ "
        u"3:SE+BGMあり\nFrameSkip=%d\nProxy=%s\nProxyPort=%s\nScreenShotFlag=%d\nF12_Reset=%d\nDisplay_"
        u"Number=%"
        u"d\nOld_DirectX_Use=%d\nClipBoard_Use=%d\nMainText_to_ClipBoard=%d\nSelectedText_to_ClipBoard_F2=%"
        u"d\n";
    // Separate dictionaries allow both languages to be held at once, without touching the global
    // language.
    UiTextDictionary japanese, english;
    japanese.rebuildFor(0);
    english.rebuildFor(1);
    ASSERT_NE(japanese.find(key), nullptr);
    ASSERT_NE(english.find(key), nullptr);
    auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            out.push_back(text.substr(start, end - start));
        // The rest after the last line break is added even when empty. The template's 14 lines
        // each end in a break, which makes the 15 pieces expected below.
        out.push_back(text.substr(start));
        return out;
    };
    std::vector<std::string> ja = lines(japanese.find(key)->utf8);
    std::vector<std::string> en = lines(english.find(key)->utf8);
    ASSERT_EQ(ja.size(), 15u);
    ASSERT_EQ(en.size(), ja.size());
    for (size_t i = 0; i < ja.size(); ++i) {
        // Index 3 is the SEandBGM line, whose comment is translated; the setting names and
        // conversions around it must stay identical.
        if (i == 3) {
            EXPECT_EQ(en[i], "SEandBGM=%d  # 0:No Sound 1:Only SE 2:Only BGM 3:SE+BGM ON");
        } else {
            EXPECT_EQ(en[i], ja[i]) << "line " << i;
        }
    }
}

TEST(UiTextTables, ConversionParserReadsFlagsWidthsPrecisionsAndLengths) {
    // Seven percent groups give six results, because "%%" yields nothing. The lone sign at the end
    // is reported as '?' instead of being dropped.
    std::vector<Conversion> got = conversionsOf("%5d %.2i %I64d %% %-3s % d 50%");
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[0], (Conversion{"", "5", "", "", 'd'}));
    EXPECT_EQ(got[1], (Conversion{"", "", ".2", "", 'i'}));
    EXPECT_EQ(got[2], (Conversion{"", "", "", "I64", 'd'}));
    EXPECT_EQ(got[3], (Conversion{"-", "3", "", "", 's'}));
    EXPECT_EQ(got[4], (Conversion{" ", "", "", "", 'd'}));
    EXPECT_EQ(got[5].type, '?');
}

}  // namespace
