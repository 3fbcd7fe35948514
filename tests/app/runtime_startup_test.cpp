#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/main_routine.h"
#include "app/system_keys.h"
#include "base/game_random.h"
#include "base/input_state.h"
#include "base/main_globals.h"
#include "base/replay_recorder.h"
#include "base/shared_globals.h"
#include "data/archive_format.h"
#include "data/archive_table.h"
#include "data/database.h"
#include "data/file_layer.h"
#include "data/game_settings.h"
#include "data/scratch_folder.h"
#include "map/game_player.h"
#include "platform/events.h"
#include "platform/files/files.h"
#include "platform/fonts/fonts.h"
#include "platform/graphics/graphics.h"
#include "platform/key_scan_codes.h"
#include "platform/window.h"
#include "sound/midi_library.h"
#include "state/game_system_state.h"
#include "state/runner_globals.h"
#include "state/scene_control.h"
#include "state/variable_store.h"
#include "support/archive_builder.h"
#include "support/event_builder.h"
#include "support/font_fixtures.h"
#include "support/runtime_harness.h"
#include "uitext/ui_text.h"

namespace {

// A game whose opening event sets V0 := 1, V1 := 42 and V2 := V1 + 8.
GameFolderPlan openingEventPlan() {
    GameFolderPlan plan;
    EventListBuilder opening;
    opening.add(121, {2000000, 1, 0, 0});
    opening.add(121, {2000001, 42, 0, 0});
    opening.add(121, {2000002, 2000001, 8, 0});
    plan.commonEvents.push_back(autoStartCommonEvent(opening.build()));
    return plan;
}

std::vector<uint8_t> archiveOfKind(uint16_t formatVersion, uint16_t programVersion, const std::string& key) {
    ArchiveBuildOptions o;
    o.formatVersion = formatVersion;
    o.programVersion = programVersion;
    o.keyText = key.c_str();
    return buildArchive(ArchiveNode::folder("", {ArchiveNode::file("a.txt", {1})}), o);
}

TEST(RuntimeStartup, WrittenGameStartsRunsItsEventsAndWritesGameIniAtShutdown) {
    ScratchFolder folder;
    GameFolderPlan plan;
    plan.frameRate = 30;
    EventListBuilder opening;
    opening.add(121, {2000000, 1, 0, 0});
    opening.add(121, {2000001, 42, 0, 0});
    opening.add(121, {2000002, 2000001, 8, 0});
    plan.commonEvents.push_back(autoStartCommonEvent(opening.build()));
    ASSERT_TRUE(writeGameFolder(folder.path(), plan));

    RuntimeHarness harness;
    ASSERT_EQ(harness.start(folder.path(), "Test_Of_Main"), 0);
    EXPECT_EQ(g_isTestPlay, 1);
    EXPECT_EQ(g_frameStep, 2);
    EXPECT_EQ(g_exeFolder, std::filesystem::canonical(folder.path()).string() + "/");
    EXPECT_EQ(g_midiAvailable, 1);  // the game does not ask for the MIDI library
    EXPECT_TRUE(platform::runsWhileInactive());
    harness.stepFrames(3);
    EXPECT_EQ(harness.sceneState(), 1);
    EXPECT_EQ(harness.number(2000000), 1);
    EXPECT_EQ(harness.number(2000001), 42);
    EXPECT_EQ(harness.number(2000002), 50);

    EXPECT_EQ(g_sceneControl.g_infoDisplayMode, 1);  // test play shows the frame-rate line
    // The frame loop serves the system keys after the frame step: F5 (allowed by setting byte 23)
    // steps the frame skip.
    g_gameSettings.settingBytes[23] = 1;
    harness.setKey(platform::ScanF5, true);
    harness.stepFrames(1);
    harness.setKey(platform::ScanF5, false);
    EXPECT_EQ(g_frameSkipSetting, 1);
    EXPECT_EQ(g_gameSystemState.frameSkipFactor, 0.5f);

    // A return to the title re-creates the game state: the opening event runs again from fresh values.
    g_sceneControl.g_sceneState = 0;
    harness.stepFrames(2);
    EXPECT_EQ(harness.sceneState(), 1);
    EXPECT_EQ(harness.number(2000001), 42);

    // Counted right after a restart: the frames after one load the map scene's images again.
    restartGame();
    const int imagesAfterOneRestart = platform::imageCount();
    // The restart puts the input requests into their start state; the pointer position and the
    // held mouse buttons stay, so a button held through a reset is no new click.
    g_inputState.mouseX = 77;
    g_inputState.mouseHeld[MouseIndexLeft] = true;
    g_inputState.keyEnabled[30] = 0;
    g_inputState.buttonEnabled[InputCancel] = false;
    g_inputState.forcedKeys[31] = 1;
    ASSERT_GT(platform::makeSoftImage(4, 4), 0);
    restartGame();
    EXPECT_EQ(platform::imageCount(), imagesAfterOneRestart);  // a restart keeps no image of the last
    EXPECT_EQ(platform::softImageCount(), 0);
    EXPECT_EQ(g_inputState.mouseX, 77);
    EXPECT_TRUE(g_inputState.mouseHeld[MouseIndexLeft]);
    EXPECT_EQ(g_inputState.keyEnabled[30], 1);
    EXPECT_TRUE(g_inputState.buttonEnabled[InputCancel]);
    EXPECT_EQ(g_inputState.forcedKeys[31], 0);
    harness.stop();

    std::string ini;
    ASSERT_TRUE(platform::readFile(folder / "Game.ini", ini));
    EXPECT_EQ(ini.rfind("Start=0\r\n", 0), 0u);
}

// A quit request (here a close, asked for when the first font file is reported) while start-up names
// the game's fonts ends start-up there: the font after it is not named, and the program shuts down.
TEST(RuntimeStartup, AQuitWhileFontsAreNamedEndsStartUpThere) {
    ScratchFolder folder;
    ASSERT_TRUE(writeGameFolder(folder.path(), GameFolderPlan{}));
    folder.write("Data/a.ttf", "not a font");
    folder.write("Data/b.ttf", gameFontFileBytes());
    for (const bool quit : {false, true}) {
        platform::setFontReportHandler([quit](const std::string& message) {
            if (quit && message.find("a.ttf") != std::string::npos) platform::requestClose();
        });
        platform::forgetFontReports();
        RuntimeHarness harness;
        EXPECT_EQ(harness.start(folder.path()), quit ? 1 : 0);
        EXPECT_EQ(g_privateFontFiles.size(), quit ? 0u : 1u);
        harness.stop();
        std::string ini;
        ASSERT_TRUE(platform::readFile(folder / "Game.ini", ini));
        EXPECT_EQ(ini.rfind("Start=0\r\n", 0), 0u) << "quit " << quit;
    }
    platform::setFontReportHandler(nullptr);
}

// The player shows the graphic that "Game.dat" names from the first frame on, and gets it back at
// every restart: by F12 and by the return-to-title command, whatever an event gave it since.
TEST(RuntimeStartup, ThePlayerShowsTheSettingsGraphicAfterEveryRestart) {
    ScratchFolder folder;
    GameFolderPlan plan = openingEventPlan();
    plan.playerGraphic = "CharaChip/hero.png";
    plan.settingBytes.push_back({26, 1});  // F12 may reset
    // While V5 is 1: back to the title.
    EventListBuilder toTitle;
    toTitle.add(174, {});
    CommonEvent title = autoStartCommonEvent(toTitle.build());
    title.name = "title";
    title.conditionVariable = 2000005;
    title.conditionValue = 1;
    plan.commonEvents.push_back(title);
    ASSERT_TRUE(writeGameFolder(folder.path(), plan));

    RuntimeHarness harness;
    ASSERT_EQ(harness.start(folder.path()), 0);
    harness.stepFrames(1);
    EXPECT_EQ(g_player.graphicName, "CharaChip/hero.png");
    EXPECT_EQ(g_player.followers.size(), 5u);
    g_f12ResetFlag = 1;
    const struct {
        const char* name;
        std::function<void(RuntimeHarness&)> restart;
    } restarts[] = {
        {"F12",
         [](RuntimeHarness& h) {
             h.setKey(platform::ScanF12, true);
             h.stepFrames(1);
             h.setKey(platform::ScanF12, false);
         }},
        {"return to title", [](RuntimeHarness&) { g_variableStore.setNumber(2000005, 1); }},
    };
    for (const auto& r : restarts) {
        SCOPED_TRACE(r.name);
        g_player.setGraphic("CharaChip/other.png");
        g_player.followers[0].setGraphic("CharaChip/friend.png");
        r.restart(harness);
        harness.stepFrames(3);
        EXPECT_EQ(harness.sceneState(), 1);
        EXPECT_EQ(harness.number(2000005), 0);  // the game state is new
        EXPECT_EQ(g_player.graphicName, "CharaChip/hero.png");
        ASSERT_EQ(g_player.followers.size(), 5u);
        EXPECT_EQ(g_player.followers[0].graphicName, "");
    }
    harness.stop();
}

TEST(RuntimeStartup, PackedDataOfTheProgramKindsOpensWithTheBuiltInKeys) {
    // The information file names a key of its own; archives of kinds 10, 11 and 12 still open with
    // the key built into the program.
    const struct {
        uint16_t programVersion;
        int kind;
    } cases[] = {{0, 10}, {300, 11}, {314, 12}};
    for (const auto& c : cases) {
        ScratchFolder folder;
        ASSERT_TRUE(writeGameFolder(folder.path(), openingEventPlan()));
        ArchiveBuildOptions o;
        o.programVersion = c.programVersion;
        const std::string key = builtInArchiveKeyText(c.kind);
        o.keyText = key.c_str();
        ASSERT_TRUE(writeArchiveFromFolder(folder / "Data", folder / "Data.zelk", o));
        std::filesystem::remove_all(folder / "Data");
        ASSERT_TRUE(writeBytesToFile(folder / "Game.zelk", buildArchiveInfoFile("another key", 0, 9)));

        RuntimeHarness harness;
        ASSERT_EQ(harness.start(folder.path()), 0) << c.kind;
        harness.stepFrames(2);
        EXPECT_EQ(harness.number(2000002), 50) << c.kind;
        // Outside test play the first drawn frame writes the plain caption once.
        EXPECT_EQ(g_sceneControl.g_infoDisplayMode, 0);
        EXPECT_EQ(platform::windowCaption(), "quorvel demo 　　 F4:画面変更 / F8:情報変更");
        // The data archive alone is preloaded, and released at shutdown.
        EXPECT_EQ(g_preloadedArchives, std::vector<std::string>{g_exeFolder + "Data.zelk"}) << c.kind;
        // Outside test play too, every database reaches the three databases after a restart.
        for (const Database* database : {&g_systemDatabase, &g_userDatabase, &g_variableDatabase}) {
            EXPECT_EQ(database->systemDb, &g_systemDatabase);
            EXPECT_EQ(database->userDb, &g_userDatabase);
            EXPECT_EQ(database->variableDb, &g_variableDatabase);
        }
        harness.stop();
        EXPECT_TRUE(g_preloadedArchives.empty());
    }
}

TEST(RuntimeStartup, UnusableDataStopsStartUpNamingTheFiles) {
    const std::string oldArchive = "old.zelk";
    struct Case {
        const char* what;
        // Files written besides the unpacked data folder (none: no data at all).
        std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
        bool dataFolder;
        std::vector<std::string> named;
    };
    const std::vector<Case> cases = {
        {"no data", {}, false, {"/Data/"}},
        {"two kinds",
         {{"Data/a.zelk", archiveOfKind(8, 0, builtInArchiveKeyText(10))},
          {"Data/b.zelk", archiveOfKind(8, 300, builtInArchiveKeyText(11))}},
         true,
         {"a.zelk", "b.zelk"}},
        {"old format", {{"Data/old.zelk", archiveOfKind(7, 0, "k")}}, true, {"old.zelk"}},
        {"unknown version", {{"Data/new.zelk", archiveOfKind(8, 200, "k")}}, true, {"new.zelk"}},
        {"not an archive", {{"Data.zelk", {'P', 'K', 3, 4}}}, false, {"Data.zelk"}},
        // An information file in the data folder chooses ".pak" (extension 2): the archives of the data
        // folder are then the ".pak" files.
        {"extension from the data folder",
         {{"Data/Game.data", buildArchiveInfoFile("k", 2, 7)}, {"Data/old.pak", archiveOfKind(7, 0, "k")}},
         true,
         {"old.pak"}},
    };
    // The player's settings of an earlier run stay as they were: start-up stopped before it read them.
    const std::string playerIni = "Start=0\r\nSoftModeFlag=1\r\nWindowModeFlag=0\r\nFrameSkip=2\r\n";

    for (const Case& c : cases) {
        ScratchFolder folder;
        if (c.dataFolder) {
            ASSERT_TRUE(writeGameFolder(folder.path(), openingEventPlan()));
        }
        for (const auto& [name, bytes] : c.files) {
            folder.write(name, "");
            ASSERT_TRUE(writeBytesToFile(folder / name, bytes));
        }
        folder.write("Game.ini", playerIni);
        RuntimeHarness harness;
        testing::internal::CaptureStderr();
        const int result = harness.start(folder.path());
        const std::string shown = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, -1) << c.what;
        EXPECT_NE(shown.find("[Error!]"), std::string::npos) << c.what << ": " << shown;
        for (const std::string& name : c.named) EXPECT_NE(shown.find(name), std::string::npos) << c.what;
        harness.stop();
        std::string ini;
        ASSERT_TRUE(platform::readFile(folder / "Game.ini", ini));
        EXPECT_EQ(ini, playerIni) << c.what;
    }
}

// A database file that goes missing ends the program through its orderly shutdown: the player's
// settings are written back and the exit status says it failed.
TEST(RuntimeStartup, AnUnusableDatabaseEndsTheProgramThroughItsShutdown) {
    ScratchFolder folder;
    ASSERT_TRUE(writeGameFolder(folder.path(), openingEventPlan()));
    std::filesystem::remove(folder / "Data/BasicData/DataBase.dat");
    // Start-up writes frame skip 0 while it runs; the shutdown writes the player's choice back.
    folder.write("Game.ini", "Start=0\r\nFrameSkip=2\r\n");
    EXPECT_EXIT(
        {
            RuntimeHarness harness;
            harness.start(folder.path());
        },
        testing::ExitedWithCode(1), "DataBase");
    std::string ini;
    ASSERT_TRUE(platform::readFile(folder / "Game.ini", ini));
    EXPECT_EQ(ini.rfind("Start=0\r\n", 0), 0u);
    EXPECT_NE(ini.find("FrameSkip=2\r\n"), std::string::npos) << ini;
}

// A common-event file that is no longer one (written over by the game) ends the program at the next
// restart, as it would at start-up: its format byte is none the program knows, so the box says the
// file is of another version than the game's settings, and the error log names the file.
// A restart while a map event waits in a text input: the runner that goes with it gives the text it had
// before typing back to the old game's variable; the new game's string variables start empty.
TEST(RuntimeStartup, ATextInputOpenAtARestartLeavesTheNewGamesVariablesAlone) {
    constexpr int32_t S2 = 3000002;
    ScratchFolder folder;
    GameFolderPlan plan;
    MapData& map = plan.maps[0];
    map.header.width = 12;
    map.header.height = 10;
    map.resetLayers();
    EventListBuilder input;
    input.add(122, {S2, 0, 0}, {"old"});
    input.add(122, {S2, 0x3, 5});  // a text input of up to five characters into S2
    map.events = {makeMapEvent(0, 5, 5, {makeEventPage(2, input.build())})};  // in parallel
    map.header.eventCount = 1;
    ASSERT_TRUE(writeGameFolder(folder.path(), plan));

    RuntimeHarness harness;
    ASSERT_EQ(harness.start(folder.path()), 0);
    harness.stepFrames(3);
    ASSERT_EQ(g_textInputActive, 1);
    g_resetRequested = true;
    restartGame();
    EXPECT_EQ(g_textInputActive, 0);
    EXPECT_EQ(g_variableStore.getString(S2), "");
    EXPECT_TRUE(g_variableStore.stringVariables.empty());
}

TEST(RuntimeStartup, AnUnusableCommonEventFileAtARestartEndsWithItsMessage) {
    ScratchFolder folder;
    ASSERT_TRUE(writeGameFolder(folder.path(), openingEventPlan()));
    EXPECT_EXIT(
        {
            RuntimeHarness harness;
            if (harness.start(folder.path()) != 0) std::exit(3);
            harness.stepFrames(2);
            folder.write("Data/BasicData/CommonEvent.dat", "\xEF\xBB\xBF\"HP\",\"MP\",\r\n1,2,\r\n");
            g_sceneControl.g_sceneState = 0;
            harness.stepFrames(2);
            std::exit(4);
        },
        testing::ExitedWithCode(1), "コモンイベントファイルが読み込めません");
    std::string log;
    ASSERT_TRUE(platform::readFile(folder / "Game_ErrorLog.txt", log));
    EXPECT_NE(log.find("CommonEvent.dat"), std::string::npos) << log;
}

// An allocation failure that no loader took as a damaged file is reported, and the program shuts
// down in order: the player's settings are written back.
TEST(RuntimeStartup, AnAllocationFailureIsReportedAndShutsDownInOrder) {
    ScratchFolder folder;
    ASSERT_TRUE(writeGameFolder(folder.path(), openingEventPlan()));
    folder.write("Game.ini", "Start=0\r\nFrameSkip=2\r\n");
    g_uiLanguage = 0;
    EXPECT_EXIT(
        {
            RuntimeHarness harness;
            harness.start(folder.path());
            runReportingMemoryFailure([]() -> int { throw std::bad_alloc(); });
        },
        testing::ExitedWithCode(1), "メモリが不足したため|ran out of memory");
    std::string ini;
    ASSERT_TRUE(platform::readFile(folder / "Game.ini", ini));
    EXPECT_NE(ini.find("FrameSkip=2\r\n"), std::string::npos) << ini;
    EXPECT_EQ(runReportingMemoryFailure([] { return 7; }), 7);
}

TEST(RuntimeStartup, ListedFilesThatAreNoArchivesOrCannotBeOpenedAreSkipped) {
    // Each archive of the data folder is judged by its own kind: a stray or unreadable file that sorts
    // after a good archive does not stop the game.
    const struct {
        const char* what;
        bool goodArchive;
        bool strayLast;
    } cases[] = {
        {"unreadable alone", false, false},
        {"unreadable after an archive", true, false},
        {"stray after an archive", true, true},
        {"stray alone", false, true},
    };
    for (const auto& c : cases) {
        ScratchFolder folder;
        ASSERT_TRUE(writeGameFolder(folder.path(), openingEventPlan()));
        if (c.goodArchive) {
            ASSERT_TRUE(writeBytesToFile(folder / "Data/a.zelk", archiveOfKind(8, 0, builtInArchiveKeyText(10))));
        }
        if (c.strayLast) {
            ASSERT_TRUE(writeBytesToFile(folder / "Data/zz.zelk", {'P', 'K', 3, 4}));
        } else {
            std::filesystem::create_symlink(folder / "missing.bin", folder / "Data/zz.zelk");
        }
        RuntimeHarness harness;
        testing::internal::CaptureStderr();
        const int result = harness.start(folder.path());
        const std::string shown = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, 0) << c.what << ": " << shown;
        if (result == 0) {
            harness.stepFrames(1);
            EXPECT_EQ(harness.number(2000002), 50) << c.what;
        }
        harness.stop();
    }
}

TEST(RuntimeStartup, StartUpClearsLeftoversRecoversFromAnUnfinishedStartAndPreloadsTheDataArchives) {
    ScratchFolder folder;
    GameFolderPlan plan = openingEventPlan();
    // The game waits while its window is inactive, and asks for the MIDI library, which is missing.
    plan.settingBytes = {{19, 0}, {3, 1}};
    ASSERT_TRUE(writeGameFolder(folder.path(), plan));
    const std::vector<uint8_t> archive = archiveOfKind(8, 0, builtInArchiveKeyText(10));
    ASSERT_TRUE(writeBytesToFile(folder / "Data/a.zelk", archive));
    ASSERT_TRUE(writeBytesToFile(folder / "Data/b.zelk", archive));
    folder.write("Data/_NetDownloadData/part.txt", "x");
    folder.write("Game_ErrorLog.txt", "an old report\r\n");
    folder.write("Game_PosErrorStop.txt", "");
    // The last start stopped before it finished, in full screen.
    folder.write("Game.ini", "Start=1\r\nWindowModeFlag=0\r\n");
    g_debugOptions = 0;

    // No soundfont anywhere: the MIDI library counts as missing.
    const std::vector<std::string> soundFonts = systemSoundFontPaths();
    systemSoundFontPaths().clear();

    RuntimeHarness harness;
    testing::internal::CaptureStderr();
    const int result = harness.start(folder.path(), "Test_Of_Main");
    const std::string shown = testing::internal::GetCapturedStderr();
    systemSoundFontPaths() = soundFonts;
    ASSERT_EQ(result, 0) << shown;
    // What the last run downloaded into the staging folder is moved into the data folder.
    EXPECT_FALSE(std::filesystem::exists(folder / "Data/_NetDownloadData"));
    EXPECT_TRUE(std::filesystem::exists(folder / "Data/part.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder / "Game_ErrorLog.txt"));
    EXPECT_EQ(g_debugOptions & 1, 1);
    // This start runs in a window, after saying so.
    EXPECT_EQ(g_isWindowed, 1);
    EXPECT_TRUE(platform::isWindowed());
    EXPECT_NE(shown.find("[起動中です、初期化処理を行っています]"), std::string::npos) << shown;
    EXPECT_FALSE(platform::runsWhileInactive());
    EXPECT_NE(shown.find("[初期化失敗]"), std::string::npos) << shown;
    EXPECT_EQ(g_midiAvailable, 0);
    EXPECT_EQ(g_preloadedArchives,
              (std::vector<std::string>{g_gameDataPath + "a.zelk", g_gameDataPath + "b.zelk"}));
    harness.stop();

    std::string ini;
    ASSERT_TRUE(platform::readFile(folder / "Game.ini", ini));
    EXPECT_EQ(ini.rfind("Start=0\r\nSoftModeFlag=0\r\nWindowModeFlag=1\r\n", 0), 0u) << ini;
    g_debugOptions = 0;
    platform::setRunWhileInactive(true);
}

// More archives in the data folder than the table of open archives holds: they are preloaded in name
// order, whatever order the folder lists them in, the first one left without a slot is named, and the
// game runs on from its loose files. The table is given 16 slots instead of 4,096, which takes minutes
// to fill under the sanitizers.
TEST(RuntimeStartup, ArchivesBeyondTheOpenArchiveTableAreNamedAndTheOthersPreloadInNameOrder) {
    constexpr int kSlots = 16;
    struct SmallTable {
        SmallTable() { g_openArchives.setCapacityForTests(kSlots); }
        ~SmallTable() { g_openArchives.setCapacityForTests(OpenArchiveTable::DefaultCapacity); }
    } smallTable;
    ScratchFolder folder;
    ASSERT_TRUE(writeGameFolder(folder.path(), openingEventPlan()));
    const std::vector<uint8_t> archive = archiveOfKind(8, 0, builtInArchiveKeyText(10));
    const int count = kSlots + 2;
    auto nameOf = [](int i) {
        char name[32];
        std::snprintf(name, sizeof name, "a%05d.zelk", i);
        return std::string(name);
    };
    // Written last to first, so that a listing in the order of creation would preload the last ones.
    for (int i = count - 1; i >= 0; --i)
        ASSERT_TRUE(writeBytesToFile(folder / ("Data/" + nameOf(i)), archive));

    RuntimeHarness harness;
    testing::internal::CaptureStderr();
    const int result = harness.start(folder.path());
    const std::string shown = testing::internal::GetCapturedStderr();
    ASSERT_EQ(result, 0) << shown;
    ASSERT_EQ(g_preloadedArchives.size(), size_t{kSlots});
    EXPECT_TRUE(std::is_sorted(g_preloadedArchives.begin(), g_preloadedArchives.end()));
    EXPECT_EQ(g_preloadedArchives.front(), g_gameDataPath + nameOf(0));
    const std::string firstLeft = g_gameDataPath + nameOf(kSlots);
    EXPECT_NE(shown.find(firstLeft), std::string::npos) << shown;
    EXPECT_EQ(shown.find(nameOf(count - 1)), std::string::npos) << shown;  // nothing after it is tried
    harness.stepFrames(1);
    EXPECT_EQ(harness.number(2000002), 50);

    // A file below the folder of an archive left without a slot comes from the disk; the log names
    // the archive once.
    folder.write("Data/a00016/note.txt", "loose");
    testing::internal::CaptureStderr();
    std::string note;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(readWholeDataFile((g_gameDataPath + "a00016/note.txt").c_str(), note, 100),
                  WholeFileRead::Done);
        EXPECT_EQ(note, "loose");
    }
    const std::string logged = testing::internal::GetCapturedStderr();
    const size_t named = logged.find(firstLeft);
    EXPECT_NE(named, std::string::npos) << logged;
    EXPECT_EQ(logged.find(firstLeft, named + 1), std::string::npos) << logged;
    harness.stop();
    EXPECT_TRUE(g_preloadedArchives.empty());
}

TEST(RuntimeStartup, TestPlayLogsStartUpInTheSystemLanguageUntilGameDatChoosesTheGamesOwn) {
    ScratchFolder folder;
    GameFolderPlan plan = openingEventPlan();
    plan.uiLanguage = 1;
    ASSERT_TRUE(writeGameFolder(folder.path(), plan));
    const char* lcAll = std::getenv("LC_ALL");
    const std::optional<std::string> savedLcAll = lcAll ? std::optional<std::string>(lcAll) : std::nullopt;
    setenv("LC_ALL", "ja_JP.UTF-8", 1);
    const int savedLanguage = g_uiLanguage;

    for (const char* tokens : {"Test_Of_Main", ""}) {
        RuntimeHarness harness;
        testing::internal::CaptureStderr();
        const int result = harness.start(folder.path(), tokens);
        const std::string shown = testing::internal::GetCapturedStderr();
        ASSERT_EQ(result, 0) << shown;
        EXPECT_EQ(g_uiLanguage, 1);
        const size_t first = shown.find("Main 初期化開始\n");
        const size_t second = shown.find("Basic game information file loaded\n");
        const size_t third = shown.find("Title process started\n");
        if (*tokens != '\0') {
            ASSERT_NE(first, std::string::npos) << shown;
            ASSERT_NE(second, std::string::npos) << shown;
            ASSERT_NE(third, std::string::npos) << shown;
            EXPECT_LT(first, second);
            EXPECT_LT(second, third);
        } else {
            EXPECT_EQ(first, std::string::npos);
            EXPECT_EQ(second, std::string::npos);
            EXPECT_EQ(third, std::string::npos);
        }
        harness.stop();
    }
    if (savedLcAll) {
        setenv("LC_ALL", savedLcAll->c_str(), 1);
    } else {
        unsetenv("LC_ALL");
    }
    g_uiLanguage = savedLanguage;
}

// Start-up in a game folder of thousands of files looks at the few names it is after (archives,
// fonts, icons, files left behind), not at every entry of the game and data folders; nor does the
// search for the game's soundfont.
TEST(RuntimeStartup, StartUpInABigFolderLooksOnlyAtTheNamesItIsAfter) {
    ScratchFolder folder;
    ASSERT_TRUE(writeGameFolder(folder.path(), openingEventPlan()));
    constexpr int kFiles = 1000;
    for (const std::string& place : {folder.path() + "/", folder.path() + "/Data/"}) {
        for (int i = 0; i < kFiles; ++i) {
            std::FILE* file = std::fopen((place + "file" + std::to_string(i) + ".png").c_str(), "w");
            ASSERT_NE(file, nullptr);
            std::fclose(file);
        }
    }

    RuntimeHarness harness;
    const std::uint64_t before = platform::folderEntriesExamined();
    ASSERT_EQ(harness.start(folder.path()), 0);
    EXPECT_EQ(gameSoundFontPath(g_exeFolder), "");
    EXPECT_LT(platform::folderEntriesExamined() - before, 50u);
    harness.stop();
}

TEST(RuntimeStartup, PrivateFontsOfTheGameAreRegisteredByNameAndRemovedAtShutdown) {
    const std::string font = (std::filesystem::path(__FILE__).parent_path().parent_path() / "platform" /
                              "fonts" / "fixtures" / "fixture_sans.ttf")
                                 .string();
    ScratchFolder folder;
    ASSERT_TRUE(writeGameFolder(folder.path(), openingEventPlan()));
    std::filesystem::copy_file(font, folder / "b.ttc");
    std::filesystem::copy_file(font, folder / "a.ttf");
    std::filesystem::copy_file(font, folder / "Data/c.ttf");

    RuntimeHarness harness;
    ASSERT_EQ(harness.start(folder.path()), 0);
    EXPECT_EQ(g_privateFontFiles, (std::vector<std::u16string>{u"a.ttf", u"b.ttc", u"Data/c.ttf"}));
    EXPECT_EQ(platform::privateFontFiles().size(), 3u);
    harness.stop();
    EXPECT_TRUE(platform::privateFontFiles().empty());
}

std::vector<std::string> g_replayReports;

TEST(RuntimeStartup, AReplaySeedsTheGeneratorAtItsRestartAndItsEndReturnsToTheTitle) {
    ScratchFolder folder;
    ASSERT_TRUE(writeGameFolder(folder.path(), openingEventPlan()));
    RuntimeHarness harness;
    ASSERT_EQ(harness.start(folder.path()), 0);
    g_replayReports.clear();
    const ReplayReportSink previousSink =
        setReplayReportSink([](const std::string& text) { g_replayReports.push_back(text); });

    // A loaded replay: its seed, then two frames of decide.
    ReplayRecorder replay;
    replay.counts = {250, 2};
    replay.values = {12345, ReplayDecide};
    g_replayRecorder = replay;
    g_replayPlaying = true;
    g_sceneControl.g_sceneState = 0;
    harness.stepFrames(1);
    EXPECT_EQ(gameRandom(GameRandomRead), 12345);
    EXPECT_TRUE(g_inputState.buttons[ButtonDecide]);
    harness.stepFrames(1);
    EXPECT_EQ(harness.sceneState(), 1);
    EXPECT_TRUE(g_replayReports.empty());

    // The next frame finds the stream at its end: the report, then back to the title.
    harness.stepFrames(1);
    EXPECT_EQ(harness.sceneState(), 0);
    EXPECT_EQ(g_replayReports.size(), 1u);
    EXPECT_FALSE(g_replayPlaying);
    EXPECT_FALSE(g_replayStopped);
    // The title starts a new recording.
    harness.stepFrames(1);
    EXPECT_EQ(harness.sceneState(), 1);
    EXPECT_EQ(g_replayRecorder.counts, std::vector<uint8_t>{ReplaySeedEntry});
    EXPECT_EQ(g_replayRecorder.runLength, 1);
    EXPECT_EQ(g_replayRecorder.playedFrames, 0);

    setReplayReportSink(previousSink);
    harness.stop();
}

}  // namespace
