// Text expansion: value codes, format codes, the two passes, the reports, the "@" line and wrapping.
#include "text/text_expansion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error_report.h"
#include "base/escape_conversions.h"
#include "base/main_globals.h"
#include "base/text_escape.h"
#include "data/common_event.h"
#include "data/database.h"
#include "data/database_cells.h"
#include "data/database_names.h"
#include "data/database_report.h"
#include "state/game_system_state.h"
#include "state/variable_ids.h"
#include "state/variable_store.h"
#include "support/database_writer.h"
#include "text/text_control_codes.h"
#include "uitext/ui_text.h"

namespace {

// One list takes both the error reports and the variable store's reports, in the order they
// arrive. It is handed out by reference, so a test clears it in place before a case whose reports
// it compares.
std::vector<std::string>& reports() {
    static std::vector<std::string> list;
    return list;
}

// Joins the three parts with bars, so an empty part still shows: a report with no third part ends
// in "|". The flag is ignored.
void captureReport(bool, std::string a, std::string b, std::string c) {
    reports().push_back(a + "|" + b + "|" + c);
}
// Stands in the expected reports as "LOC", in the second or the third part depending on the
// report.
std::string testLocation() {
    return "LOC";
}

// Takes the stored number, not the argument as written in the text. Kerning is stored with 120
// added, so the escape for \-[-5] is esc(Kerning, 115).
std::string esc(uint8_t code, int32_t stored = 0) {
    return makeTextEscape(code, stored);
}

// Gives each test the same small game state: three databases, a few variables and strings, and
// report sinks that collect instead of showing. The expected texts in the tests rest on the values
// set here, so changing one changes several cases.
class TextExpansionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The reports are compared as literal Japanese texts, which language 0 yields; the
        // translation test switches to 1 itself.
        g_uiLanguage = 0;
        reports().clear();
        // The entry it replaces is kept, so that TearDown can put it back.
        previousEntry_ = installErrorReport(ErrorReportEntry{captureReport, testLocation});
        // The store's reports land in the same list but are joined without bars. A check that the
        // list is empty therefore covers them too.
        previousStoreSink_ = setVariableReportSink([](const std::string& a, const std::string& b,
                                                      const std::string& c) { reports().push_back(a + b + c); });
        // Database reports are dropped, so they never count in a comparison of the list.
        previousDbSink_ = setDbReportSink([](const std::string&, const std::string&, const std::string&) {});
        g_isTestPlay = 0;
        // The format code cases expect \m[9999] to be limited to 640, the same number as this
        // width.
        g_screenWidth = 640;
        g_gameSystemState = GameSystemState();
        g_commonEvents.clear();
        // Makes common events 0 to 2 exist; the tests that run inside a common event use number 1.
        resizeCommonEvents(3);

        g_userDatabase = Database();
        g_userDatabase.kind = kDbKindUser;
        // Field 0 (1000) takes numbers and field 1 (2000) takes strings, as the writes to row 1
        // below show. The 2 is the number of rows.
        addDbType(g_userDatabase, "Items", {1000, 2000}, {"Price", "Label"}, 2);
        g_systemDatabase = Database();
        g_systemDatabase.kind = kDbKindSystem;
        addDbType(g_systemDatabase, "Words", {2000}, {"Text"}, 2);
        g_variableDatabase = Database();
        g_variableDatabase.kind = kDbKindVariable;
        addDbType(g_variableDatabase, "Hero", {1000}, {"HP"}, 1);
        // Comes after all three databases are replaced, and TearDown calls it again after
        // replacing them once more.
        linkDatabases();

        g_variableStore = Game_VariableStore(Game_VariableStore::Unloaded{});
        g_variableStore.reset();
        // The sets and strings get their size before the first write below, which needs the
        // elements to be there.
        g_variableStore.variableSets.assign(kVariableSetCount, std::vector<int32_t>(100, 0));
        g_variableStore.stringVariables.assign(10, std::string());
        // Variable 1 holds the index of another filled variable, so \v[\v[1]] goes through 5 to
        // 42.
        setVar(1, 5);
        setVar(5, 42);
        setNumber(kVarIdVariableSets + 3 * kVarIdVariableSetSize + 2, 33);  // spare set 3, element 2
        // A string that itself contains a code shows whether a second pass ran: it stays \v[1]
        // after one pass and becomes 5 after two.
        g_variableStore.setString(kVarIdStrings + 0, "\\v[1]");
        g_variableStore.setString(kVarIdStrings + 1, "ok");
        setDbNumber(g_userDatabase, 0, 1, 0, 250);
        // The code inside the cell is only replaced by the second pass that a string cell starts.
        setDbString(g_userDatabase, 0, 1, 1, "Herb\\v[1]");
        setDbString(g_systemDatabase, 0, 0, 0, "\\c[2]");
    }
    void TearDown() override {
        // These sinks and globals belong to the whole test program, so the old sinks return and
        // the game state is emptied for whatever test runs next.
        installErrorReport(previousEntry_);
        setVariableReportSink(previousStoreSink_);
        setDbReportSink(previousDbSink_);
        g_userDatabase = Database();
        g_systemDatabase = Database();
        g_variableDatabase = Database();
        linkDatabases();
        g_commonEvents.clear();
        g_variableStore = Game_VariableStore(Game_VariableStore::Unloaded{});
        g_gameSystemState = GameSystemState();
        g_isTestPlay = 0;
    }

    // Element k of variable set 0, the one \v[k] reads without a set number.
    static void setVar(int k, int32_t value) { setNumber(kVarIdVariableSets + k, value); }
    static void setNumber(int32_t id, int32_t value) { g_variableStore.setNumber(id, value); }

    // Full expansion without wrapping and without the "@" line. The two -1 defaults mean that no
    // map event and no common event is running.
    static std::string expand(const std::string& text, int32_t mapEvent = -1, int32_t commonEvent = -1,
                              int32_t map = 0) {
        return expandTextCodes(mapEvent, commonEvent, map, false, false, nullptr, nullptr, false, text);
    }
    // The first flag limits the expansion to value codes; format codes stay as they were written.
    static std::string valuesOnly(const std::string& text) {
        return expandTextCodes(-1, -1, 0, true, false, nullptr, nullptr, false, text);
    }

    VariableReportSink previousStoreSink_ = nullptr;
    DbReportSink previousDbSink_ = nullptr;
    ErrorReportEntry previousEntry_{};
};

TEST_F(TextExpansionTest, ValueCodes) {
    const struct {
        std::string source, expanded;
    } cases[] = {
        {"a\\v[1]b", "a5b"},
        {"\\v[\\v[1]]", "42"},  // the inner code is replaced before the outer reads its argument
        {"\\v3[2]", "33"},
        {"[\\s[1]]", "[ok]"},
        {"\\s[0]", "\\v[1]"},  // a string's codes stay as text: no second pass
        {"\\sys[0]", "0"},
        {"\\udb[0]", "Items"},
        {"\\udb[0:1]", "row1"},
        {"\\udb[0:1:0]", "250"},          // a number cell is written in decimal
        {"\\udb[0:1:1]", "Herb5"},         // a string cell starts a second pass
        {"\\s[0]\\udb[0:1:1]", "5Herb5"},  // which expands the string variable's code as well
        {"\\sdb[0:0:0]x", esc(EscapeCode::Colour, 2) + "x"},
        {"\\cdb[0]", "Hero"},
        {"\\pic[3]", "<<NotFound>>"},
        // Without a running event, self variables read 0 and common self strings are empty.
        {"[\\self[2]][\\cself[1]][\\cself[5]]", "[0][0][]"},
        // Huge arguments saturate; the IDs they make name nothing.
        {"\\v[99999999999999999]", "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(expand(c.source), c.expanded) << c.source;
}

TEST_F(TextExpansionTest, SelfVariablesReadTheRunsEvents) {
    // Map 7, event 3, slot 2 (the override chooses the map for one access).
    g_variableStore.mapOverride = 7;
    // Each map event has ten self variables, so event 3, slot 2 is element 32 of the map's table.
    // This write uses up the override set above.
    setNumber(kVarIdMapSelf + 3 * 10 + 2, 77);
    // Slot 4 takes a number and slot 6 below takes a text, both counted from the same base, so one
    // \cself code reads either kind.
    setNumber(kVarIdCommonSelf + 1 * kCommonSelfSlots + 4, 14);
    g_variableStore.setString(kVarIdCommonSelf + 1 * kCommonSelfSlots + 6, "name");
    // The map is passed as 7 here, matching the table written above; the call below passes 8 and
    // finds 0.
    EXPECT_EQ(expand("\\self[2]/\\cself[4]/\\cself[6]", 3, 1, 7), "77/14/name");
    EXPECT_EQ(g_variableStore.mapOverride, -1);  // the read consumed the override
    EXPECT_EQ(expand("\\self[2]", 3, 1, 8), "0");  // another map's table
}

// The expected numbers are stored values, limited first and then shifted: \space[-3] gives 1000 -
// 3 = 997, \mx[-10] gives 5000 - 10 = 4990, \font[2] gives 14 + 2 = 16 and \cS[4] gives 4 + 1 = 5.
TEST_F(TextExpansionTest, FormatCodesBecomeEscapes) {
    namespace C = EscapeCode;
    // Test play turns on the additional range report of \-, which makes the empty list at the end
    // a stricter check.
    g_isTestPlay = 1;
    const struct {
        std::string source, expanded;
    } cases[] = {
        {"\\c[3]x", esc(C::Colour, 3) + "x"},
        {"\\c[-4]", esc(C::Colour, 0)},
        {"\\f[1]\\f[5000]", esc(C::FontSize, 2) + esc(C::FontSize, 999)},
        {"\\f[\\v[1]]", esc(C::FontSize, 5)},
        {"\\m[0]\\m[9999]", esc(C::LineHeight, 1) + esc(C::LineHeight, 640)},
        {"\\-[-5]", esc(C::Kerning, 115)},
        {"\\sp[0]\\sp[-3]\\sp[70000]\\sp[20]",
         esc(C::TypingSpeed, 65535) + esc(C::TypingSpeed, 65535) + esc(C::TypingSpeed, 60000) +
             esc(C::TypingSpeed, 20)},
        {"\\space[-3]\\space[5000]", esc(C::LineSpacing, 997) + esc(C::LineSpacing, 2000)},
        {"\\i[12]\\iS[20000]", esc(C::Icon, 12) + esc(C::IconNearest, 9999)},
        {"\\mx[-10]\\my[7000]\\ax[2147483647]\\ay[-2147483648]",
         esc(C::MovePenX, 4990) + esc(C::MovePenY, 10000) + esc(C::PenX, 10000) + esc(C::PenY, 0)},
        {"\\bx[1]\\f+[-2]", esc(C::LineStartX, 5001) + esc(C::FontSizeChange, 4998)},
        {"\\cE[-9]\\cS[4]", esc(C::OutlineColour, 0) + esc(C::ShadowColour, 5)},
        {"\\wE[0]\\wE[9]", esc(C::OutlineWidth, 1) + esc(C::OutlineWidth, 5)},
        {"\\isize[1200]", esc(C::ImageSize, 999)},
        {"\\font[2]", esc(C::FontSlot, 16)},
        {"\\E\\N\\>\\<\\.\\!\\^\\A+\\A-\\sh+\\sh-<L><C><R>",
         esc(C::OutlineOn) + esc(C::OutlineOff) + esc(C::InstantOn) + esc(C::InstantOff) + esc(C::TimedWait) +
             esc(C::KeyWait) + esc(C::CloseWithoutKey) + esc(C::SmoothOn) + esc(C::SmoothOff) +
             esc(C::ShadowOn) + esc(C::ShadowOff) + esc(C::AlignLeft) + esc(C::AlignCentre) +
             esc(C::AlignRight)},
        // Ruby and inline images replace only their opening; the rest stays for the renderer.
        {"\\r[A,b]\\img[f.png]\\imgS[g]",
         esc(C::Ruby) + "A,b]" + esc(C::Image) + "f.png]" + esc(C::ImageNearest) + "g]"},
        // Two backslashes are one literal backslash; a stray backslash keeps the byte after it.
        {"a\\\\b\\qc",
         std::string("a").append(esc(C::LiteralBackslash)) + "b" + esc(C::LiteralBackslash) + "qc"},
        {"x\r\ny\r", "x\ny"},
        // Bytes that are already escapes (a truncated one included) are left alone.
        {esc(C::Colour, 3) + std::string("\x01\x30", 2), esc(C::Colour, 3) + std::string("\x01\x30", 2)},
    };
    for (const auto& c : cases) EXPECT_EQ(expand(c.source), c.expanded) << c.source;
    // Limiting a value such as \f[5000] or \i[20000] is silent, even in test play.
    EXPECT_TRUE(reports().empty());
}

// A report does not stop the expansion. For \v2[1 the backslash and the "v" give way to the value
// 0 and "2[1" stays, so the result is 02[1. For \font[242] the stored number would be 242 + 14 =
// 256, whose low byte is 0, and for \font[-13] it would be 1.
TEST_F(TextExpansionTest, ReportsGoOnWithTheExpansion) {
    namespace C = EscapeCode;
    const struct {
        std::string source, expanded;
        bool testPlay;
        std::vector<std::string> reported;
    } cases[] = {
        {"\\c[12345]x", esc(C::Colour, 9999) + "x", false,
         {"エラー：\\cの[]内は9999以下までしか受け付けません|指定色 > 12345|LOC"}},
        // Without "]" only the backslash and the byte after it are replaced.
        {"\\c[3", esc(C::Colour, 3) + "[3", false, {"エラー：\\cの「]」が見つかりません|LOC|"}},
        {"a\\v[1", "a5[1", false, {"エラー：\\v[の「]」が見つかりません|LOC|"}},
        {"\\v2[1", "02[1", false, {"エラー：\\v?の「]」が見つかりません|LOC|"}},
        {"\\iS[1", esc(C::IconNearest, 1) + "S[1", false, {"エラー：\\iの「]」が見つかりません|LOC|"}},
        {"\\pic[1", "<<NotFound>>ic[1", false, {"エラー：\\pic[の「]」が見つかりません|LOC|"}},
        // A database code without "]" stays; a later ":" makes it the one-colon form.
        {"\\udb[0", "\\udb[0", false, {"エラー：\\?dbの「]」が見つかりません|LOC|"}},
        {"\\udb[0] then a:b", "\\udb[0] then a:b", false, {"エラー：\\?dbの「]」が見つかりません|LOC|"}},
        {"\\font[7]", esc(C::FontSlot, 21), false,
         {"エラー：\\fontの[ ]内の値が0～3の範囲を超えています||"}},
        // A slot whose byte would be 0x00 or 0x01 is written as slot 0, which the renderer shows anyway.
        {"\\font[242]\\font[-13]", esc(C::FontSlot, 14) + esc(C::FontSlot, 14), false,
         {"エラー：\\fontの[ ]内の値が0～3の範囲を超えています||",
          "エラー：\\fontの[ ]内の値が0～3の範囲を超えています||"}},
        {"\\-[150]", esc(C::Kerning, 220), true, {"エラー：\\-の数値が-100～100の範囲を超えています|150|LOC"}},
        {"\\-[150]", esc(C::Kerning, 220), false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        reports().clear();
        // \-[150] is listed twice because only test play reports it, while the limited result, 100
        // + 120 = 220, is the same both times.
        g_isTestPlay = c.testPlay ? 1 : 0;
        EXPECT_EQ(expand(c.source), c.expanded);
        // Compares the whole list, so a missing, extra or reordered report fails as well.
        EXPECT_EQ(reports(), c.reported);
    }
    // A database code without "]" is reported again when a second pass runs.
    reports().clear();
    // The string cell starts the second pass; the unclosed \sdb[0 is still in the text by then and
    // is met again.
    EXPECT_EQ(expand("\\udb[0:1:1] \\sdb[0"), "Herb5 \\sdb[0");
    EXPECT_EQ(reports().size(), 2u);
}

TEST_F(TextExpansionTest, ValuesOnlyLeavesFormatCodes) {
    // The carriage return, the picture code and the stray backslash survive too, although a full
    // expansion would change all three.
    EXPECT_EQ(valuesOnly("\\c[1]\\v[1]<C>\r\\pic[2]\\q"), "\\c[1]5<C>\r\\pic[2]\\q");
    // The two backslashes form a pair, so the "v" after them does not begin a code.
    EXPECT_EQ(valuesOnly("\\\\v[1]"), "\\\\v[1]");
    // Of the three backslashes the first two are a pair and stay as they are; the third begins
    // \s[1], which becomes "ok".
    EXPECT_EQ(valuesOnly("Audio\\\\\\s[1].ogg"), "Audio\\\\ok.ogg");
}

// The "@" line counts only at the very start of the text and is removed before the prefix goes on:
// "@3", a line feed and the rest give <mid5>. In "a@3" it is ordinary text.
TEST_F(TextExpansionTest, AtLineAndWrapping) {
    const std::string prefix = "<", suffix = ">";
    const struct {
        std::string source;
        bool wrap;
        std::string expanded;
        int32_t systemValue0;
        bool reported;
    } cases[] = {
        {"@12\nHello", false, "Hello", 12, false},
        {"@12", false, "", -1, false},  // no line feed: nothing is shown and nothing set
        {"@ab\nX", false, "X", 0, false},
        {"@\nX", false, "X", 0, false},
        {"@1234567890\nX", false, "X", 0, true},
        {"@3\nmid\\v[1]", true, "<mid5>", 3, false},  // the "@" line is the message's own first line
        {"a@3\nb", true, "<a@3\nb>", -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        reports().clear();
        // Set to -1 so that a line that sets 0, such as "@ab", can be told from one that sets
        // nothing.
        setNumber(kVarIdSystemValues, -1);
        EXPECT_EQ(expandTextCodes(-1, -1, 0, false, c.wrap, &prefix, &suffix, true, c.source), c.expanded);
        EXPECT_EQ(g_variableStore.getNumber(kVarIdSystemValues), c.systemValue0);
        // Only the ten digit number is reported; it sets 0 although it would fit in 32 bits.
        EXPECT_EQ(!reports().empty(), c.reported);
    }
    // A null prefix or suffix adds nothing.
    EXPECT_EQ(expandTextCodes(-1, -1, 0, false, true, nullptr, &suffix, false, "a"), "a>");
}

// Every message the expander reports has its translation.
TEST_F(TextExpansionTest, ReportTextsAreTranslated) {
    g_uiLanguage = 1;
    // Without test play \-[101] would report nothing and the check for an empty list would fail.
    g_isTestPlay = 1;
    // Most sources lack the "]"; the last four instead carry a number beyond what their code
    // accepts.
    const char* sources[] = {"\\v[1", "\\v1[1", "\\s[1", "\\self[1", "\\cself[1", "\\sys[1", "\\sysS[1",
                             "\\udb[1", "\\c[1", "\\font[1", "\\f[1", "\\m[1", "\\-[1", "\\sp[1",
                             "\\space[1", "\\i[1", "\\mx[1", "\\my[1", "\\ax[1", "\\ay[1", "\\wE[1",
                             "\\cE[1", "\\cS[1", "\\isize[1", "\\bx[1", "\\f+[1", "\\pic[1",
                             "\\c[10000]", "\\font[9]", "\\-[101]", "@1234567890\n"};
    for (const char* source : sources) {
        reports().clear();
        // The "@" line is switched on because the last source is reported only there.
        expandTextCodes(-1, -1, 0, false, false, nullptr, nullptr, true, source);
        // Without this check a source that reports nothing would pass, since the loop below would
        // have nothing to look at.
        ASSERT_FALSE(reports().empty()) << source;
        for (const std::string& r : reports()) EXPECT_EQ(r.find("<ERROR STRING>"), std::string::npos) << source;
    }
    // TearDown does not touch the language, so the test puts it back itself.
    g_uiLanguage = 0;
}

// Expanded text turned back into source text gives the codes back.
TEST_F(TextExpansionTest, RoundTripsToSourceText) {
    // These codes carry no number, and they come back exactly as written.
    const std::string plain = "\\E\\N\\r[A,b]\\<\\.\\!\\^<L><C><R>\\img[f]\\A+\\A-\\>\\imgS[g]\\sh+\\sh-";
    EXPECT_EQ(escapesToSourceText(expand(plain)), plain);
    // A doubled backslash becomes one escape and comes back as a single backslash, so a path
    // returns in its plain form.
    EXPECT_EQ(escapesToSourceText(expand("Data\\\\Picture\\\\a.png")), "Data\\Picture\\a.png");
    // Font size, icon and pen movement have no source form here: their escapes vanish and only the
    // letters remain.
    EXPECT_EQ(escapesToSourceText(expand("\\f[20]x\\i[3]y\\mx[4]")), "xy");
    const std::string colour = expand("\\c[3]\\-[2]\\font[1]\\space[2]\\sp[3]");
    // Colour, kerning, font slot, line spacing and typing speed escapes pass through unchanged,
    // still as bytes.
    EXPECT_EQ(escapesToSourceText(colour), colour);
}

// Arbitrary bytes: every function that reads game texts stays inside them (the sanitizers watch) and
// ends; the scanner reports ascending offsets inside the text.
TEST_F(TextExpansionTest, ArbitraryBytesStayInsideTheText) {
    // Beginnings of codes, brackets, escape bytes, a cut multi-byte character and a huge number:
    // joined at random they form nearly valid codes far more often than random bytes would.
    const char* pieces[] = {"\\", "[", "]", ":", "\x01", "\x02", "\x05", "\x06", "\xFF", "\xE3\x81", "v", "c",
                            "udb[", "sdb[", "cdb[", "0", "9", "-", "99999999999", "<C>", "<", "@", "\n", "\r",
                            "pic[", "font[", "self[", "cself[", "sp[", "f+[", "sh", "\\v[", "\\c[", "img["};
    // The fixed start value gives the same texts in each run, so a failing round can be repeated.
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        // The upper half is used because the low bits of such a generator repeat after short
        // periods.
        return state >> 16;
    };
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        // Between 0 and 23 pieces, so the empty text is tried as well.
        const int count = static_cast<int>(next() % 24);
        for (int k = 0; k < count; ++k) {
            // About one piece in four is a single random byte instead of an entry of the list.
            if (next() % 4 == 0) text.push_back(static_cast<char>(next() & 0xFF));
            else text += pieces[next() % std::size(pieces)];
        }
        SCOPED_TRACE(testing::PrintToString(text));
        std::vector<int> kinds, positions;
        scanTextControlCodes(text, kinds, positions, round % 2 == 0);
        for (size_t k = 0; k < positions.size(); ++k) {
            ASSERT_LT(static_cast<size_t>(positions[k]), text.size());
            // Strictly ascending: two codes at the same offset would fail too.
            if (k > 0) { ASSERT_GT(positions[k], positions[k - 1]); }
        }
        // The divisors 3, 5 and 7 share no factor, so the three flags meet in all their
        // combinations within 105 rounds. The text also serves as its own prefix.
        const std::string expanded = expandTextCodes(2, 1, 0, round % 3 == 0, round % 5 == 0, &text, nullptr,
                                                     round % 7 == 0, text);
        // The search goes on one byte after the start of an escape, not after its end, so 0x01
        // bytes inside an escape are read as beginnings as well. It ends when the search returns
        // the size of the text.
        for (size_t i = findTextEscape(expanded, 0); i < expanded.size(); i = findTextEscape(expanded, i + 1)) {
            TextEscapeView view;
            ASSERT_TRUE(readTextEscape(expanded, i, view));
            // Holds for damaged escapes too, since wellFormed is not asked for.
            ASSERT_LE(view.offset + view.size, expanded.size());
        }
        // The results of these three calls are dropped; they only have to end and stay inside
        // their input. The last two get the raw text instead of the expanded one.
        escapesToSourceText(expanded);
        upgradeTextEscapes(text);
        unescapeBackslashes(text);
    }
}

}  // namespace
