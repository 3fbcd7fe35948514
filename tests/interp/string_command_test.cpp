// The string operation command run by an event runner: the operations, numeric targets, files of the
// game folder and the text-input wait.
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "base/input_state.h"
#include "data/archive_access.h"
#include "data/database.h"
#include "data/database_cells.h"
#include "data/database_names.h"
#include "data/file_layer.h"
#include "data/game_settings.h"
#include "interp/runner_fixture.h"
#include "platform/files/files.h"
#include "platform/files/kept_folder_names.h"
#include "platform/fonts/fonts.h"
#include "platform/input.h"
#include "platform/key_scan_codes.h"
#include "platform/text_input.h"
#include "platform/window.h"
#include "state/game_system_state.h"
#include "support/archive_builder.h"
#include "support/database_writer.h"
#include "support/previous_game_folder.h"

namespace {

constexpr int32_t S0 = 3000000;  // string variables
constexpr int32_t Op(int op, int kind = 1) {
    return (op << 8) | kind;
}

// A fresh folder below the system's temporary folder: the game folder while it lives; the game folder
// from before comes back at its end, and the folder goes.
class TemporaryGameFolder {
  public:
    explicit TemporaryGameFolder(const std::string& name) {
        std::string pattern = (std::filesystem::temp_directory_path() / (name + "_XXXXXX")).string();
        if (::mkdtemp(pattern.data()) != nullptr) made_ = pattern;
        if (!made_.empty() && platform::setGameFolder(made_)) path_ = made_;
    }
    ~TemporaryGameFolder() {
        previous_.giveBack();
        std::error_code ec;
        if (!made_.empty()) std::filesystem::remove_all(made_, ec);
    }
    TemporaryGameFolder(const TemporaryGameFolder&) = delete;
    TemporaryGameFolder& operator=(const TemporaryGameFolder&) = delete;

    // Empty when the folder could not be made or entered.
    const std::string& path() const { return path_; }

  private:
    PreviousGameFolder previous_;
    std::string made_;
    std::string path_;
};

class StringCommandTest : public RunnerTest {
  protected:
    static std::string str(int k) { return g_variableStore.getString(S0 + k); }
    static void setStr(int k, const std::string& text) { g_variableStore.setString(S0 + k, text); }
    void run(std::initializer_list<int32_t> args, std::initializer_list<std::string> texts = {}) {
        EventListBuilder b;
        b.add(122, args, texts);
        EventRunner runner;
        runToEnd(runner, b);
    }
};

TEST_F(StringCommandTest, OperationsOnVariables) {
    const struct {
        int32_t word;
        std::string target, source, result, sourceAfter;
    } cases[] = {
        {Op(0), "x", "abc", "abc", "abc"},
        {Op(1), "x", "abc", "xabc", "abc"},
        {Op(2), "x", "ab\r\ncd", "ab", "ab\r\ncd"},
        {Op(3), "x", "ab\r\ncd", "ab", "cd"},
        {Op(4), "x", "", "", ""},
        {Op(4), "x", std::string("\x01\x02\x01z", 4), std::string("\x01\x02\x01", 3), "z"},
        {Op(1) | 0x40000, "x", "abc", "c", "ab"},
        {Op(8), "banana", "an", "ba", "an"},
        {Op(9), "aba", "a", "aabaa", "a"},
        {Op(9), "aba", "", "aba", ""},
        {Op(10), "key=v", "=", "key", "="},
        {Op(11), "key=v", "=", "v", "="},
        {Op(10), "key", "=", "<<NotFound>>", "="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.source) + " " + std::to_string(c.word));
        setStr(0, c.target);
        setStr(1, c.source);
        run({S0, c.word, S0 + 1}, {"", "aa"});
        EXPECT_EQ(str(0), c.result);
        EXPECT_EQ(str(1), c.sourceAfter);
    }
    // A numeric target takes the decimal value; an indirect target and source kind 2.
    setStr(1, "12abc");
    run({2000000, Op(0), S0 + 1});
    EXPECT_EQ(var(0), 12);
    setVar(1, S0 + 2);
    setVar(2, S0 + 1);
    run({2000001, Op(0, 2) | 0x10, 2000002});
    EXPECT_EQ(str(2), "12abc");
    // Source kind 0: the command's own text.
    run({S0 + 3, Op(0, 0), 0}, {"lit"});
    EXPECT_EQ(str(3), "lit");
    EXPECT_TRUE(reports().empty());
}

TEST_F(StringCommandTest, QueriesAlternativeFormsAndBadCharacters) {
    g_commonEventNameIndex["Shop"] = 7;
    const struct {
        int32_t word;
        std::string source, result;
    } cases[] = {
        {Op(5), "<<GET_COMMONEVENT_ID_FROM_NAME>>Shop", "7"},
        {Op(5), "<<GET_COMMONEVENT_ID_FROM_NAME>>Inn", "-1"},
        // Backslashes count as "X", line ends are dropped, "あ" is two wide: aXb + あ + c.
        {Op(5), "<<GET_STRING_WIDTH_COUNT>>a\\b\xE3\x81\x82\r\nc\n", "6"},
        {Op(5), "<<GET_MAPEV_FILENAME>>3", "<<NotFound>>"},
        // The alternative assignment resolves escape blocks first (this one is dropped).
        {Op(0) | 0x40000, std::string("\x01\x02\x05xy", 5), "xy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.source));
        setStr(1, c.source);
        run({S0, c.word, S0 + 1});
        EXPECT_EQ(str(0), c.result);
    }
    // The last-character cut of source kind 2 shortens the variable the text came from.
    setStr(1, "abc");
    setVar(2, S0 + 1);
    run({S0, Op(1, 2) | 0x40000, 2000002});
    EXPECT_EQ(str(0), "c");
    EXPECT_EQ(str(1), "ab");
    EXPECT_TRUE(reports().empty());

    // A byte that starts no character is taken alone and reported with the source text.
    setStr(1, "\x81z");
    run({S0, Op(4), S0 + 1});
    EXPECT_EQ(str(0), "\x81");
    EXPECT_EQ(str(1), "z");
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_NE(reports()[0].part1.find("文字コードが違う可能性"), std::string::npos);
    EXPECT_EQ(reports()[0].part2, "\x81z");
}

// A common event that writes a text with value codes into a file writes the values.
TEST_F(StringCommandTest, WrittenTextsCarryTheValuesOfTheirCodes) {
    const TemporaryGameFolder folder("quorvel_strcodes");
    ASSERT_FALSE(folder.path().empty());
    const std::string& pattern = folder.path();
    g_userDatabase = Database();
    g_userDatabase.kind = kDbKindUser;
    addDbType(g_userDatabase, "Items", {1000, 2000}, {"Price", "Label"}, 2);
    linkDatabases();
    setDbString(g_userDatabase, 0, 1, 1, "Herb");
    setDbNumber(g_userDatabase, 0, 1, 0, 30);
    setVar(1, 7);
    setStr(2, "hi");
    g_variableStore.setNumber(kVarIdSystemValues + 0, 12);

    run({S0, Op(0, 0), 0}, {"x=\\v[1] s=\\s[2] sys=\\sys[0] \\udb[0]/\\udb[0:1]=\\udb[0:1:1],\\udb[0:1:0]"});
    EXPECT_EQ(str(0), "x=7 s=hi sys=12 Items/row1=Herb,30");
    run({S0, Op(6, 0), 0}, {"out\\\\values.txt"});  // a doubled backslash in the name is a folder separator
    std::ifstream in(pattern + "/out/values.txt", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "x=7 s=hi sys=12 Items/row1=Herb,30");

    g_userDatabase = Database();
    linkDatabases();
}

TEST_F(StringCommandTest, FilesQueriesAndListingsOfTheGameFolder) {
    const TemporaryGameFolder folder("quorvel_strcmd");
    ASSERT_FALSE(folder.path().empty());
    const std::string& pattern = folder.path();

    setStr(0, "x\ny");
    run({S0, Op(6, 0), 0}, {"Save/out.txt"});
    std::ifstream in(pattern + "/Save/out.txt", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "x\r\ny");
    EXPECT_EQ(str(0), "x\ny");  // the target is not changed

    // The text read is expanded when it is stored, which removes its carriage returns.
    run({S0 + 1, Op(5, 0), 0}, {"save/OUT.txt"});
    EXPECT_EQ(str(1), "x\ny");
    run({S0 + 1, Op(5, 0), 0}, {"nothing.txt"});
    EXPECT_EQ(str(1), "<NoFile>");
    // Without the encoding argument the reading detects a legacy text ("あ" in code page 932).
    std::ofstream(pattern + "/legacy.txt", std::ios::binary) << "\x82\xA0";
    run({S0 + 1, Op(5, 0), 0}, {"legacy.txt"});
    EXPECT_EQ(str(1), "\xE3\x81\x82");
    run({S0 + 1, Op(5, 0), 0}, {"<<GET_FILE_EXIST>>Save/out.txt"});
    EXPECT_EQ(str(1), "1");
    run({S0 + 1, Op(5, 0), 0}, {"<<GET_FILE_EXIST>>/etc/hostname"});
    EXPECT_EQ(str(1), "0");
    run({S0 + 1, Op(5, 0), 0}, {"<<GET_MAPEVENT_ID_FROM_NAME>>who"});
    EXPECT_EQ(str(1), "-1");
    run({S0 + 1, Op(7, 0), 0}, {"Save"});
    EXPECT_EQ(str(1), "out.txt");
    EXPECT_TRUE(reports().empty());

    // The encoding argument: 1 writes a byte-order mark, 2 reads the legacy code page; Base64 reading.
    setStr(0, "\xE3\x81\x82");
    run({S0, Op(6, 0), 0, 1}, {"bom.txt"});
    std::ifstream bomIn(pattern + "/bom.txt", std::ios::binary);
    std::string bomBytes((std::istreambuf_iterator<char>(bomIn)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bomBytes, "\xEF\xBB\xBF\xE3\x81\x82");
    run({S0 + 1, Op(5, 0), 0, 1}, {"bom.txt"});
    EXPECT_EQ(str(1), "\xE3\x81\x82");
    run({S0 + 1, Op(5, 0), 0, 2}, {"legacy.txt"});
    EXPECT_EQ(str(1), "\xE3\x81\x82");
    run({S0 + 1, Op(14, 0), 0}, {"legacy.txt"});
    EXPECT_EQ(str(1), "gqA=");
    run({S0 + 1, Op(14, 0), 0}, {"none.bin"});
    EXPECT_EQ(str(1), "<NoFile>");
    EXPECT_TRUE(reports().empty());

    // Refusals: database files, paths outside the folder (reported in test play), a missing folder.
    // A name outside the folder is refused in every mode when writing.
    run({S0, Op(6, 0), 0}, {pattern + "_outside.txt"});
    EXPECT_TRUE(reported("ゲームフォルダ外部"));
    EXPECT_FALSE(std::filesystem::exists(pattern + "_outside.txt"));
    run({S0, Op(6, 0), 0}, {"BasicData/DataBase.dat"});
    EXPECT_TRUE(reported("Basicdata"));
    // An empty file name: outside test play it cannot be opened, in test play it has its own report.
    run({S0, Op(6, 0), 0}, {""});
    EXPECT_TRUE(reported("ファイルを出力できませんでした"));
    g_isTestPlay = 1;
    reports().clear();
    run({S0, Op(6, 0), 0}, {""});
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_NE(reports()[0].part1.find("書き込み先が空欄です"), std::string::npos);
    // A file beside the game folder, named after it so that parallel runs do not meet.
    const std::string secretName = std::filesystem::path(pattern).filename().string() + "_secret.txt";
    const std::string secretPath = pattern + "_secret.txt";
    std::ofstream(secretPath) << "secret";
    for (int op : {5, 6, 14}) {
        SCOPED_TRACE(op);
        reports().clear();
        setStr(1, "keep");
        run({S0 + 1, Op(op, 0), 0}, {"../" + secretName});
        EXPECT_EQ(str(1), "keep");
        EXPECT_TRUE(reported("上位ﾌｫﾙﾀﾞ指定"));
    }
    std::ifstream secret(secretPath);
    std::string secretText((std::istreambuf_iterator<char>(secret)), std::istreambuf_iterator<char>());
    EXPECT_EQ(secretText, "secret");  // not overwritten
    std::filesystem::remove(secretPath);
    run({S0 + 1, Op(7, 0), 0}, {"Nowhere"});
    EXPECT_TRUE(reported("指定されたフォルダが存在しません"));
    EXPECT_EQ(str(1), "keep");
    // A folder written with a leading "/" is not listed: its text is stored as it is, and test play
    // says why. With a second "/" or ".." it is a path outside the folder.
    for (int testPlay : {1, 0}) {
        g_isTestPlay = testPlay;
        reports().clear();
        run({S0 + 1, Op(7, 0), 0}, {"/Save"});
        EXPECT_EQ(str(1), "/Save");
        if (testPlay) {
            ASSERT_EQ(reports().size(), 1u);
            EXPECT_EQ(reports()[0].part1, "[文字列操作] ﾃｽﾄ専用ｴﾗｰ:フォルダのファイルリスト取得では");
            EXPECT_EQ(reports()[0].part2, "先頭に「/」を入れても機能しません。");
        } else {
            EXPECT_TRUE(reports().empty());
        }
    }
    g_isTestPlay = 1;
    for (const char* outside : {"//Save", "/../Save"}) {
        reports().clear();
        setStr(1, "keep");
        run({S0 + 1, Op(7, 0), 0}, {outside});
        EXPECT_EQ(str(1), "keep") << outside;
        EXPECT_TRUE(reported("上位ﾌｫﾙﾀﾞ指定")) << outside;
    }
    EXPECT_FALSE(std::filesystem::exists(pattern + "/BasicData/DataBase.dat"));
}

// A name in another letter case of any script names the file, as on the file system the games are made
// on: it is read, its existence is told and a find over it matches; in a folder whose names are kept
// whole and in one past the bound, which keeps their hashes.
TEST_F(StringCommandTest, NamesInAnotherLetterCaseOfAnyScriptAreReadTestedAndFound) {
    const TemporaryGameFolder game("quorvel_strcase");
    ASSERT_FALSE(game.path().empty());
    const std::string& root = game.path();
    struct BoundBack {
        ~BoundBack() { platform::setFolderNamesBoundForTests(0); }
    } boundBack;
    const struct {
        const char* stored;
        const char* asked;
        const char* found;  // a find pattern in the asked case
    } cases[] = {
        {"café.txt", "CAFÉ.TXT", "CAF?.TXT"},
        {"ｂｇｍ.txt", "ＢＧＭ.TXT", "*Ｍ.TXT"},
        {"λόγος.txt", "ΛΌΓΟΣ.TXT", "Λ?ΓΟΣ.*"},
        {"музыка.txt", "МУЗЫКА.TXT", "МУЗ*"},
    };
    for (const std::string folder : {"Kept/", "Hashed/"}) {
        platform::setFolderNamesBoundForTests(folder == "Kept/" ? 0 : 1);
        std::filesystem::create_directories(root + "/" + folder);
        for (const auto& c : cases) std::ofstream(root + "/" + folder + c.stored) << c.stored;
        // An old time, as a folder nobody has touched for a while has: its names are kept at once.
        const timespec old[2] = {{1000000, 0}, {1000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (root + "/" + folder).c_str(), old, 0), 0);
        for (const auto& c : cases) {
            SCOPED_TRACE(folder + c.asked);
            run({S0, Op(5, 0), 0}, {folder + std::string(c.asked)});
            EXPECT_EQ(str(0), c.stored);
            run({S0, Op(5, 0), 0}, {"<<GET_FILE_EXIST>>" + (folder + std::string(c.asked))});
            EXPECT_EQ(str(0), "1");
            run({S0, Op(5, 0), 0}, {"<<GET_FILE_EXIST>>" + (folder + std::string(c.found))});
            EXPECT_EQ(str(0), "1");
        }
    }
    EXPECT_TRUE(reports().empty());
}

TEST_F(StringCommandTest, FileExistQueryFindsArchivedFiles) {
    const TemporaryGameFolder folder("quorvel_strarc");
    ASSERT_FALSE(folder.path().empty());
    const std::string& pattern = folder.path();
    installArchiveAccess();
    setArchiveExtension("zelk");
    clearArchivePathCache();
    std::filesystem::create_directories(pattern + "/Loose/Inner");
    std::ofstream(pattern + "/Loose/Inner/packed.txt") << "p";
    ASSERT_TRUE(writeArchiveFromFolder(pattern + "/Loose", pattern + "/Packed.zelk", {}));
    std::filesystem::remove_all(pattern + "/Loose");

    run({S0, Op(5, 0), 0}, {"<<GET_FILE_EXIST>>Packed/Inner/packed.txt"});
    EXPECT_EQ(str(0), "1");
    run({S0, Op(5, 0), 0}, {"<<GET_FILE_EXIST>>Packed/Inner/other.txt"});
    EXPECT_EQ(str(0), "0");

    closeAllDataFiles();
    shutdownArchiveAccess();
    setArchiveExtension("");
}

TEST_F(StringCommandTest, TextInputWaitsWhileAnotherIsOpen) {
    ASSERT_EQ(platform::startUp(), 0);
    const int previousScale = g_screenScale;
    const int32_t previousSize = g_gameSystemState.defaultFontSize;
    const std::string previousFace = g_gameSystemState.fontFaceName;
    g_screenScale = 2;
    g_gameSystemState.defaultFontSize = 13;
    g_gameSystemState.fontFaceName = "InputFace";
    platform::setDefaultFont("Other", 10, 1, platform::FontPlain);
    g_textInputActive = 1;
    setStr(0, "old");
    EventListBuilder b;
    b.add(122, {S0, Op(0, 3), 10});
    EventRunner runner;
    runner.beginOwnRun(closed(b), -1, -1);
    for (int i = 0; i < 3; ++i) frame(runner);
    EXPECT_FALSE(runner.isIdle());
    EXPECT_EQ(str(0), "old");
    g_textInputActive = 0;
    frame(runner);
    EXPECT_EQ(g_textInputActive, 1);
    EXPECT_EQ(runner.textInputVariable, S0);
    EXPECT_EQ(str(0), "");  // assignment empties the target at once
    // The input box draws with the game's default font at the screen scale.
    EXPECT_EQ(platform::defaultFontSize(), 26);
    EXPECT_EQ(platform::defaultFontFace(), "InputFace");
    EXPECT_EQ(platform::defaultFontThickness(), 5);
    EXPECT_EQ(platform::defaultFontType(), platform::FontAntialiased);
    g_textInputActive = 0;
    g_screenScale = previousScale;
    g_gameSystemState.defaultFontSize = previousSize;
    g_gameSystemState.fontFaceName = previousFace;
    platform::shutDown();
}

// The run loop finishes an open field: accepted with Enter (a typed backslash becomes its text escape and
// the typed text follows the field's starting text), cancelled with Escape unless the field may not be
// cancelled; the runner waits while the field is open and goes on in the frame that finishes it.
TEST_F(StringCommandTest, RunLoopAcceptsOrCancelsTheTextInput) {
    ASSERT_EQ(platform::startUp(), 0);
    const std::vector<int16_t> previousWords = g_gameSettings.settingWords;
    g_gameSettings.settingWords.assign(20, 0);
    g_gameSettings.settingWords[15] = 300;
    const struct {
        const char* name;
        int32_t word;  // text input, with 0x1000 when Escape may cancel it
        bool escape, enter, simulatedEnter;
        bool stillOpen;
        std::string result;
        int state;
        int dataVersion = 300;
    } cases[] = {
        {"enter", Op(1, 3) | 0x1000, false, true, false, false, std::string("olda\x01\x02\x01" "b"), 0},
        {"simulated enter", Op(1, 3), false, false, true, false, std::string("olda\x01\x02\x01" "b"), 0},
        {"escape", Op(1, 3) | 0x1000, true, false, false, false, "old", -1},
        {"escape refused", Op(1, 3), true, false, false, true, "", 1},
        {"escape, old data: always cancels", Op(1, 3), true, false, false, false, "old", -1, 202},
        {"still typing", Op(1, 3) | 0x1000, false, false, false, true, "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_gameSettings.settingWords[15] = static_cast<int16_t>(c.dataVersion);
        g_textInputActive = 0;
        g_textInputState = 0;
        g_inputState.escPressed = g_inputState.enterSimulated = false;
        setStr(0, "old");
        setVar(9, 0);
        EventListBuilder b;
        b.add(122, {S0, c.word, 10});  // append what is typed to S0
        b.add(121, {2000009, 7, 0, 0});
        EventRunner runner;
        runner.beginOwnRun(closed(b), -1, -1);
        frame(runner);
        ASSERT_NE(runner.textInputHandle, 0);
        EXPECT_EQ(g_textInputState, 1);
        platform::injectTextInput("a\\b");
        frame(runner);  // the field is open: the runner waits
        EXPECT_EQ(var(9), 0);
        if (c.enter) platform::injectKey(platform::ScanEnter, true);
        g_inputState.escPressed = c.escape;
        g_inputState.enterSimulated = c.simulatedEnter;
        frame(runner);
        EXPECT_EQ(str(0), c.result);
        EXPECT_EQ(g_textInputState, c.state);
        EXPECT_EQ(var(9), c.stillOpen ? 0 : 7);
        EXPECT_EQ(g_textInputActive, c.stillOpen ? 1 : 0);
        if (c.enter) platform::injectKey(platform::ScanEnter, false);
    }
    // A runner that goes away with its field open gives the variable back its former text.
    g_inputState.escPressed = false;
    g_textInputActive = 0;
    setStr(1, "before");
    {
        EventListBuilder b;
        b.add(122, {S0 + 1, Op(1, 3), 10});
        EventRunner runner;
        runner.beginOwnRun(closed(b), -1, -1);
        frame(runner);
        ASSERT_NE(runner.textInputHandle, 0);
    }
    EXPECT_EQ(str(1), "before");
    EXPECT_EQ(g_textInputState, -1);
    EXPECT_EQ(g_textInputActive, 0);
    EXPECT_EQ(platform::activeTextInput(), 0);
    g_textInputState = 0;
    g_gameSettings.settingWords = previousWords;
    platform::shutDown();
}

}  // namespace
