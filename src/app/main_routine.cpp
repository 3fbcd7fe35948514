#include "app/main_routine.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string_view>

#include "app/debug_window.h"
#include "app/error_log.h"
#include "app/error_report.h"
#include "app/frame_pacing.h"
#include "app/frame_step_services.h"
#include "app/game_ini.h"
#include "app/main_loop.h"
#include "app/system_keys.h"
#include "base/encoding.h"
#include "base/game_random.h"
#include "base/input_state.h"
#include "base/main_globals.h"
#include "base/replay_recorder.h"
#include "base/shared_globals.h"
#include "base/string_helpers.h"
#include "data/archive_access.h"
#include "data/archive_format.h"
#include "data/archive_table.h"
#include "data/common_event.h"
#include "data/data_location.h"
#include "data/data_message.h"
#include "data/database.h"
#include "data/database_cells.h"
#include "data/database_files.h"
#include "data/database_names.h"
#include "data/file_layer.h"
#include "data/file_size_limits.h"
#include "data/game_settings.h"
#include "data/image_cache.h"
#include "data/tileset.h"
#include "map/game_player.h"
#include "map/map_state.h"
#include "net/download_job.h"
#include "picture/mask_history.h"
#include "picture/picture_list.h"
#include "platform/audio/audio.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "platform/files/files.h"
#include "platform/fonts/fonts.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_draw.h"
#include "platform/graphics/graphics_mask.h"
#include "platform/loader_search_paths.h"
#include "platform/message_box.h"
#include "platform/system_info.h"
#include "platform/window.h"
#include "runner/common_event_compiler.h"
#include "runner/event_runner.h"
#include "runner/runner_links.h"
#include "save/save_manager.h"
#include "sound/midi_library.h"
#include "sound/sound_manager.h"
#include "state/game_system_state.h"
#include "state/runner_globals.h"
#include "state/scene_control.h"
#include "state/system_values.h"
#include "state/variable_store.h"
#include "text/font_cache.h"
#include "text/text_icons.h"
#include "uitext/ui_text.h"

namespace {

constexpr size_t MaxTokens = 50;
constexpr size_t MaxTokenLength = 255;
constexpr size_t MaxTokensExamined = 40;

struct StandardSize {
    int width, height;
};
constexpr StandardSize StandardSizes[11] = {{320, 240},  {640, 480},  {800, 600}, {848, 480},
                                            {854, 480},  {960, 720},  {960, 540}, {1024, 768},
                                            {1024, 576}, {1280, 960}, {1280, 720}};

bool g_firstRestartDone = false;
int g_startFlag = 0;
// Set once start-up has read "Game.ini": only then does shutdown write the player's settings back (a
// start that stopped earlier would otherwise replace them with the defaults).
bool g_gameIniRead = false;

// Progress lines of start-up, written in test play only.
void writeStartupLog(std::u16string_view key) {
    if (g_isTestPlay) std::fputs(translateUiText(key), stderr);
}

// A common-event file that cannot be used ends the program, at start-up and at every later restart
// alike: with the loader's own message, or the damaged-file message when the loader said nothing (a
// file that is no common-event file at all), and with the message in the error log.
[[noreturn]] void failUnusableCommonEvents(int dataMessagesBefore) {
    const std::string path = g_gameDataPath + "BasicData/CommonEvent.dat";
    const std::string text =
        formatDataMessage(translateUiText(u"コモンイベントファイル \"%s\"が破損しています。"), path);
    if (dataMessageCount() == dataMessagesBefore) showDataMessageBox(text, "Error");
    appendErrorLogEntry(errorLogPath(), {text, "--------------------"});
    shutdownAndExit(1);
}

std::string formatMessage(const char* format, const std::string& a, const std::string& b = {}) {
    std::string text(format);
    const size_t first = text.find("%s");
    if (first != std::string::npos) text.replace(first, 2, a);
    const size_t second = text.find("%s", first == std::string::npos ? 0 : first + a.size());
    if (second != std::string::npos) text.replace(second, 2, b);
    return text;
}

void errorBox(const std::string& text) {
    platform::showMessageBox("Error!", text);
}

// A name that ends in the archive extension, in any letter case: the walks of the data folder look
// at these names only.
bool hasArchiveExtension(std::string_view name) {
    return name.size() >= ArchiveExtension.size() &&
           platform::samePathIgnoringCase(name.substr(name.size() - ArchiveExtension.size()),
                                          ArchiveExtension);
}

// The data folder or archive: false after a reported failure, else the kind in hand (that of the data
// archive, or of the archives in the data folder; 0 when there are none).
bool probeGameData(int& kindInHand) {
    const std::string prefixWithoutSlash = DataFolderPrefix.substr(0, DataFolderPrefix.size() - 1);
    std::string archivePath = g_exeFolder + prefixWithoutSlash + ArchiveExtension;
    int kind = probeArchiveVersion(archivePath);
    if (kind == ArchiveKindDataMissing) {
        errorBox(formatMessage(
            translateUiText(
                u"以下のゲームデータのフォルダが見つかりませんでした、起動を中止します。\r\n\r\n %s"),
            g_exeFolder + DataFolderPrefix));
        return false;
    }
    if (kind == ArchiveKindUnknownProgram) {
        errorBox(formatMessage(
            translateUiText(u"以下のゲームデータの読み込みに失敗しました。起動を中止します。\r\n\r\n %s"),
            archivePath));
        return false;
    }
    if (kind == ArchiveKindUnpackedFolder) {
        // An information file in the data folder may choose another archive extension; its key text
        // is not used.
        findGameDataLocation(0, g_exeFolder, DataFolderPrefix, ArchiveExtension);
        std::vector<platform::DirectoryEntry> entries;
        platform::listDirectory(g_gameDataPath, entries, hasArchiveExtension);
        // Each archive is judged by its own kind; files that are not archives or cannot be opened
        // are skipped, so a stray file that sorts last does not decide the kind of the others.
        std::string earlierName;
        int earlierKind = 0;
        for (const platform::DirectoryEntry& entry : entries) {
            if (entry.isDirectory) continue;
            const int fileKind = probeArchiveVersion(g_gameDataPath + entry.name);
            if (fileKind >= 10 && fileKind <= 1999) {
                if (earlierKind != 0 && earlierKind != fileKind) {
                    errorBox(formatMessage(
                        translateUiText(
                            u"以下の2つの暗号化データの種類が異なります。\r\n暗号化のバージョンが統一されてい"
                            u"なけ"
                            u"ればデータを読み込むことはできません。\r\n起動を中断します。\r\n\r\n "
                            u"%s\r\n\r\n %s"),
                        earlierName, entry.name));
                    return false;
                }
                earlierKind = fileKind;
                earlierName = entry.name;
            } else if (fileKind == ArchiveKindUnknownProgram) {
                errorBox(formatMessage(
                    translateUiText(u"以下の暗号化データは、現在の Quorvel "
                                    u"では\r\n動作させられない未知のバージョンのため読み込めませ"
                                    u"ん。\r\n起動を中断します。\r\n\r\n %s"),
                    entry.name));
                return false;
            } else if (fileKind == ArchiveKindOtherFormat) {
                errorBox(formatMessage(
                    translateUiText(u"以下の暗号化データは、古すぎるフォーマットのため\r\n読み込むこ"
                                    u"とができませんでした。\r\n起動を中断します。\r\n\r\n %s"),
                    entry.name));
                return false;
            }
        }
        kind = earlierKind;
        archivePath = DataFolderPrefix + earlierName;
    }
    if (kind == ArchiveKindNotArchive || kind == ArchiveKindOtherFormat) {
        errorBox(formatMessage(
            translateUiText(u"以下のゲームデータが古すぎるバージョンで読み込めないか、\r\nゲームデー"
                            u"タと認識できませんでした。起動を中止します。\r\n\r\n %s"),
            archivePath));
        return false;
    }
    kindInHand = kind;
    return true;
}

// The data archive, or else the archives of the data folder in name order (the order the listing
// gives on every machine), each preloaded within the memory budget while the table of open archives
// has room; the first archive left without a slot is named in a message, and nothing after it is
// tried (no slot will free up before the game starts).
void preloadArchives() {
    g_preloadedArchives.clear();
    int64_t budget = std::min<int64_t>(platform::availableMemoryBytes() / 10 * 6, 3145728000LL);
    std::vector<std::string> candidates;
    const std::string dataArchive =
        g_exeFolder + DataFolderPrefix.substr(0, DataFolderPrefix.size() - 1) + ArchiveExtension;
    if (platform::fileExists(dataArchive)) {
        candidates.push_back(dataArchive);
    } else {
        std::vector<platform::DirectoryEntry> entries;
        platform::listDirectory(g_gameDataPath, entries, hasArchiveExtension);  // sorted by name
        for (const platform::DirectoryEntry& e : entries) {
            if (!e.isDirectory && e.name.size() > ArchiveExtension.size())
                candidates.push_back(g_gameDataPath + e.name);
        }
    }
    for (const std::string& path : candidates) {
        const int64_t size = getDataFileSize(path.c_str());
        if (size > 0 && size < kMaxPreloadedArchiveBytes && size < budget) {
            budget -= size;
            const int result = preloadArchive(path.c_str(), 0);
            if (result >= 0) g_preloadedArchives.push_back(path);
            if (result == ArchiveTableFull) {
                platform::showMessageBox(translateUiText(u"読み込みエラー"), archiveTableFullText(path));
                break;
            }
        }
        if (platform::processMessages() != 0) break;
    }
}

// The game's own fonts ("*.ttf", then "*.ttc", of the game folder and then of the data folder) are
// registered for this process only and listed by their names relative to the game folder. Fonts
// inside archives are not registered. Naming their faces reads only what the names need, within one
// budget for both folders (the files past it are reported and skipped), and a quit request ends it.
void registerPrivateFonts() {
    g_privateFontFiles.clear();
    platform::FontNamingBudget budget;
    for (const std::string& folder : {g_exeFolder, g_gameDataPath}) {
        for (const std::string& path :
             platform::addPrivateFontFolder(folder, &budget, platform::quitRequested)) {
            g_privateFontFiles.emplace_back(utf8ToUtf16(path.substr(g_exeFolder.size())));
        }
    }
}

// Removes every registered font file by the name it was registered with.
void removePrivateFonts() {
    for (const std::u16string& name : g_privateFontFiles) {
        platform::removePrivateFontFile(g_exeFolder + utf16ToUtf8(name));
    }
}

// The game folder that the entry point kept (the harness of tests keeps one too), checked readable: a
// folder that cannot be read, or whose path is too long for the system (over 4,096 bytes), is
// unusable. (The files below it are looked up from the folder itself, so the length of their whole
// paths does not matter.) On failure a message names the folder.
bool keepGameFolder() {
    const std::string folder = platform::gameFolderName();
    if (!folder.empty() && platform::canReadDirectoryInGameFolder("")) return true;
    const std::string named = folder.empty() ? platform::currentFolder() : folder;
    reportUnusableGameFolder(named.empty() ? std::string(".") : named);
    return false;
}

}  // namespace

void reportUnusableGameFolder(const std::string& folder) {
    g_uiLanguage = platform::isJapaneseLocale() ? 0 : 1;
    errorBox(formatMessage(
        translateUiText(
            u"以下のゲームフォルダに入れないか、中を読めませんでした、起動を中止します。\r\n\r\n %s"),
        folder));
}

int keepGameFolderOfCommandLine(int argc, char** argv) {
    int first = 1;
    std::string handedPath;
    const platform::HandOver handOver =
        argc > 1 ? platform::setGameFolderHandedOver(argv[1], handedPath) : platform::HandOver::NotOne;
    if (handOver != platform::HandOver::NotOne) {
        // Started again by the restart: the game folder is the one handed over, never what stands at
        // its path. One that cannot be kept (removed during play, say) is named by the path the run
        // before knew it by.
        if (handOver == platform::HandOver::NotAFolder) {
            std::fprintf(stderr, "quorvel: the game folder handed over by the restart is no open folder\n");
        }
        if (handOver != platform::HandOver::Kept) {
            reportUnusableGameFolder(handedPath.empty() ? std::string(argv[1]) : handedPath);
            return -1;
        }
        first = 2;
    } else if (argc > 1) {
        // The argument is looked up once: the folder it names is kept as the game folder. One that the
        // system cannot look up for a reason other than a missing name or a file that is no folder (too
        // long, a folder on the way that cannot be searched, a loop of links), or that cannot be
        // searched itself, is a game folder that cannot be entered.
        if (platform::setGameFolder(argv[1])) {
            first = 2;
        } else if (errno != ENOENT && errno != ENOTDIR) {
            reportUnusableGameFolder(argv[1]);
            return -1;
        } else {
            // A game folder that does not exist is not taken silently for the current one: whatever
            // start-up then says of missing data names the current folder.
            std::fputs(missingGameFolderNote(argv[1], platform::currentFolder()).c_str(), stderr);
        }
    }
    // Without a game folder given, the current folder is the game folder.
    if (first == 1 && !platform::setGameFolder(".")) {
        const std::string folder = platform::currentFolder();
        reportUnusableGameFolder(folder.empty() ? std::string(".") : folder);
        return -1;
    }
    // The dynamic loader has already read its variables: started inside the game folder, an empty or
    // relative entry there reached into it before this program ran, which the program can only say.
    std::fputs(platform::loaderReachNote().c_str(), stderr);
    // Every file of the game is reached through the folder's descriptor: the current folder becomes
    // "/", so that no library, nor the dynamic loader, nor a program run through a relative or empty
    // entry of a search path finds anything in the game folder.
    platform::leaveCurrentFolder();
    return first;
}

std::vector<std::string> splitCommandLine(const std::string& commandLine) {
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < commandLine.size() && tokens.size() < MaxTokens) {
        while (i < commandLine.size() && std::isspace(static_cast<unsigned char>(commandLine[i]))) ++i;
        if (i >= commandLine.size()) break;
        const size_t start = i;
        while (i < commandLine.size() && !std::isspace(static_cast<unsigned char>(commandLine[i]))) ++i;
        tokens.push_back(commandLine.substr(start, std::min(i - start, MaxTokenLength)));
    }
    return tokens;
}

void applyCommandLine(const std::string& commandLine) {
    const std::vector<std::string> tokens = splitCommandLine(commandLine);
    const size_t examined = std::min(tokens.size(), MaxTokensExamined);
    for (size_t i = 0; i < examined; ++i) {
        if (tokens[i] == "Test_Of_Main") {
            g_isTestPlay = 1;
        } else if (tokens[i] == "-f") {
            if (i + 1 < tokens.size()) DataFolderPrefix = tokens[i + 1] + "/";
            ++i;
        }
    }
}

std::string missingGameFolderNote(const std::string& argument, const std::string& currentFolder) {
    if (argument == "Test_Of_Main" || argument == "-f" || argument == "Use_Debug_Window")
        return std::string();
    return "quorvel: there is no folder \"" + argument + "\"; the current folder \"" + currentFolder +
           "\" is the game folder\n";
}

bool commandLineAsksForDebugWindow(const std::string& commandLine) {
    const std::vector<std::string> tokens = splitCommandLine(commandLine);
    const size_t examined = std::min(tokens.size(), MaxTokensExamined);
    for (size_t i = 0; i < examined; ++i) {
        if (tokens[i] == "Use_Debug_Window") return true;
    }
    return false;
}

ScreenChoice chooseScreenSize(int gameWidth, int gameHeight, bool snapToStandard) {
    ScreenChoice choice;
    int width = gameWidth;
    int height = gameHeight;
    if (snapToStandard) {
        int64_t best = -1;
        for (const StandardSize& size : StandardSizes) {
            const int64_t distance = std::llabs(static_cast<int64_t>(size.width) - gameWidth) +
                                     std::llabs(static_cast<int64_t>(size.height) - gameHeight);
            if (best < 0 || distance < best) {
                best = distance;
                width = size.width;
                height = size.height;
            }
        }
    }
    // A size the window cannot show falls back to 640 x 480.
    if (width <= 0 || height <= 0) {
        width = 640;
        height = 480;
    }
    choice.scale = (width == 320 && height == 240) ? 2 : 1;
    choice.width = width * choice.scale;
    choice.height = height * choice.scale;
    return choice;
}

void updateWindowCaption(int step) {
    std::string caption;
    if (step < 0) {
        caption = translateUiText(u"<TITLE><TITLE_PLUS>　 <SOFT>　 F4:画面変更 / F8:情報変更");
        caption = replaceAll(caption, "<TITLE>", gameSettingText(0));
        caption = replaceAll(caption, "<TITLE_PLUS>", gameSettingText(8));
        caption = replaceAll(caption, "<SOFT>", "");
    } else {
        caption =
            std::string(translateUiText(u"起動中です、初期化処理を行っています")) + " <GUAGE>" + "  <SOFT>";
        std::string gauge;
        for (int i = 0; i < 4; ++i) gauge += translateUiText(i < step ? u"■ " : u"□ ");
        caption = replaceAll(caption, "<GUAGE>", gauge);
        caption = replaceAll(caption, "<SOFT>",
                             g_softModeFlag >= 1 ? translateUiText(u"【ソフトウェアモード】") : "");
        platform::setWindowCaption(caption);
        platform::processMessages();
        return;
    }
    platform::setWindowCaption(caption);
}

int startGame(const std::string& commandLine) {
    g_gameIniRead = false;
    // A loader that meets an unusable data file ends the program through the orderly shutdown.
    setDataFailureExit([] { shutdownAndExit(1); });
    setProgramRestarter(restartProgramAndExit);
    g_commandLine = commandLine;
    g_isTestPlay = 0;
    applyCommandLine(commandLine);
    g_uiLanguage = platform::isJapaneseLocale() ? 0 : 1;
    const int desktopDepth = platform::desktopColorDepth();
    writeStartupLog(u"Main 初期化開始\n");

    if (!keepGameFolder()) return -1;
    // The game folder's path as it was entered: every path built on it is looked up from the folder
    // kept, wherever the folder is moved meanwhile.
    g_exeFolder = platform::gameFolder();
    g_gameDataPath = g_exeFolder + DataFolderPrefix;
    // What killed writers left in the game folder and in "Save" goes: the temporary files of
    // replacements, and those of downloads (each told by the program's check in its name or its mark's;
    // the game's own files beside them stay, whatever their names); those that another running copy of
    // the program is writing stay too. Every other folder is swept the first time this run writes into it.
    platform::startTemporarySweeps();
    platform::removeStaleTemporaryFilesInGameFolder("");
    platform::removeStaleTemporaryFilesInGameFolder("Save");
    if (g_isTestPlay && platform::fileExists(g_exeFolder + "Game_PosErrorStop.txt")) g_debugOptions |= 1;

    enableArchiveAccess(1);
    installArchiveAccess();
    removeDownloadFolder();
    std::string extension = ArchiveExtension;
    std::string keyText = findGameDataLocation(-1, g_exeFolder, DataFolderPrefix, extension);
    ArchiveExtension = extension;
    if (keyText.size() > 63) keyText.resize(63);
    int kind = 0;
    if (!probeGameData(kind)) return -1;
    // Archives of kinds 10, 11 and 12 open with the key built into the program, not the key text of
    // the information file.
    if (kind >= ArchiveKindProgram0 && kind <= ArchiveKindProgram314) keyText = builtInArchiveKeyText(kind);
    setArchiveExtension(ArchiveExtension.substr(1).c_str());
    setArchiveKeyText(keyText.c_str());
    setArchiveFilePriority(0);
    // Our copy of the key text is overwritten with bytes of the C runtime's generator (not the game
    // generator, whose sequence belongs to the game and its replays).
    for (char& c : keyText) c = static_cast<char>(std::rand());

    loadGameDat(g_gameSettings, g_exeFolder + DataFolderPrefix + "BasicData/Game.dat", true);
    // Start-up runs on while the window is inactive; the restart applies the game's own choice.
    platform::setRunWhileInactive(true);
    g_midiAvailable = 1;
    for (size_t n : {size_t{15}, size_t{16}}) {
        if (n < g_gameSettings.settingBytes.size() && g_gameSettings.settingBytes[n] < 4) {
            g_gameSettings.settingBytes[n] = 4;
        }
    }
    writeStartupLog(u"ゲーム基本情報ファイル読み込み完了\n");

    const int tileCode = gameSettingByte(0);
    if (tileCode == 48 || tileCode == 40 || tileCode == 32 || tileCode == 16) g_tileSize = tileCode;
    const ScreenChoice screen = chooseScreenSize(gameSettingWord(16), gameSettingWord(17), gameSettingByte(21) >= 1);
    g_screenScale = screen.scale;
    g_screenWidth = screen.width;
    g_screenHeight = screen.height;
    for (size_t n = 22; n <= 31 && n < g_gameSettings.settingBytes.size(); ++n)
        g_gameSettings.settingBytes[n] = 1;
    platform::setScreenSize(g_screenWidth, g_screenHeight);
    platform::setWindowResizable(true);
    platform::setSmoothScaling(gameSettingByte(18) == 1);
    g_frameStep = frameStepForRate(gameSettingByte(4));
    g_gameSystemState.reset();

    int windowMode = 1;
    readGameIni(&g_startFlag, &g_softModeFlag, &windowMode, &g_soundSwitch, &g_frameSkipSetting);
    g_gameIniRead = true;
    g_isWindowed = windowMode;
    if (desktopDepth == 24 && g_isWindowed == 1) {
        g_isWindowed = 0;
        platform::showMessageBox(
            translateUiText(u"画面モード調整"),
            translateUiText(u"24ビットカラーの画面モードでは、\r\nウィンドウモードでの起動ができ"
                            u"ません。\r\n強制的に全画面で起動します。"));
    }
    platform::setTargetDisplay(g_displayNumber >= 1 ? g_displayNumber - 1 : -1);
    platform::setWindowMode(g_isWindowed == 1);
    if (g_startFlag == 1) {
        g_isWindowed = 1;
        platform::setWindowMode(true);
        platform::showMessageBox(
            translateUiText(u"起動中です、初期化処理を行っています"),
            translateUiText(
                u"前回の起動失敗を検知しました。\r\nこのあと起動に失敗した場合は、【ゲームを閉じた後】、以下"
                u"のどちらかをお試しください。\r\n\r\n-「Config」を起動し「グラフィック表示モード」を「ソフ"
                u"トウェアモード」にする。\r\n\r\n- "
                u"または「Game.ini」を開き「SoftModeFlag」の行を「SoftModeFlag=1」に書き替える。"));
    }
    if (g_softModeFlag != 1) writeGameIni(1, 0);
    updateWindowCaption(-1);
    platform::setWindowSizeRate(1.0);

    if (platform::startUp() != 0) {
        platform::showMessageBox(translateUiText(u"エラー"),
                                 translateUiText(u"起動に失敗しました。\r\nすでにQuorvelが実行されている"
                                                 u"可能性があります。\r\n\r\n※タスクバー上"
                                                 u"にもGameを確認できない場合は、\r\n　Ctrl+Alt+"
                                                 u"Delの「タスクマネージャ」からGameプロセスを切っ"
                                                 u"てください。"));
        writeGameIni(0, 0);
        return -1;
    }
    // The drawing and text layers stand on the window.
    platform::startGraphics(g_screenWidth, g_screenHeight);
    platform::startFonts();
    platform::startAudio(platform::AudioOutput::Device);
    updateWindowCaption(0);
    for (int i = 0; i < 11; ++i) platform::waitMilliseconds(16);

    // A quit request (SIGTERM, SIGINT, the window's close box) ends start-up after any of its long steps,
    // and the program shuts down as it does when play ends.
    registerPrivateFonts();
    if (platform::quitRequested()) return 1;
    preloadArchives();
    if (platform::quitRequested()) return 1;
    // A repeat count still held from an earlier run in this process goes to that run's log first.
    flushRepeatedErrorReport();
    startErrorLog();
    updateWindowCaption(1);
    if (g_isWindowed != 0 && commandLineAsksForDebugWindow(g_commandLine)) createDebugWindow();
    // The MIDI library is used only when the game asks for it: FluidSynth with a soundfont of the game
    // folder or of the system; without a soundfont the library counts as missing.
    if (gameSettingByte(3) == 1) {
        if (openMidiLibrary(g_exeFolder)) {
            midiOpenDevice(gameSettingByte(6) == 0 ? -1 : -1100, 0);
        } else {
            platform::showMessageBox(
                translateUiText(u"初期化失敗"),
                translateUiText(u"実行ファイルの場所に「 GuruGuruSMF4.dll "
                                u"」が見つかりませんでした。\r\nMIDI再生なしで起動します。"),
                platform::MessageBoxButtons::OkCancel);
            g_midiAvailable = 0;
        }
    }
    writeGameIni(0, 0);
    loadAllDatabases(false);
    linkDatabases();
    if (platform::quitRequested()) return 1;
    writeStartupLog(u"タイトル処理開始\n");
    g_firstRestartDone = false;
    restartGame();
    return 0;
}

void restartGame() {
    // Slot writes not yet on disk are written before the new save manager drops them.
    writePendingSaveSlots();
    const bool firstPass = !g_firstRestartDone;
    g_firstRestartDone = true;
    platform::setDrawTarget(platform::backScreen());
    // Every image goes; their owners load them again below or on their next use.
    releaseCachedGraphics();
    platform::deleteAllImages();
    platform::deleteAllSoftImages();
    clearMasks();
    g_sceneControl.makeScreenBuffers();
    if (frameStepServices().reloadWindowImages) frameStepServices().reloadWindowImages();

    if (loadGameDat(g_gameSettings, g_exeFolder + DataFolderPrefix + "BasicData/Game.dat", false) == 0) {
        loadGameDat(g_gameSettings, g_exeFolder + "Game.dat", true);
    }
    platform::setSmoothScaling(gameSettingByte(18) == 1);
    platform::setRunWhileInactive(gameSettingByte(19) != 0);
    platform::setCursorVisible(g_gameSystemState.mouseCursorVisible != 0);

    g_callByNameCache.clear();
    g_commonEventNameIndex.clear();
    g_commonEvents.assign(1, CommonEvent{});
    const int messagesBefore = dataMessageCount();
    if (loadCommonEventFile("BasicData/CommonEvent.dat") == 0) failUnusableCommonEvents(messagesBefore);
    rebuildCommonEventNameIndex();
    updateWindowCaption(2);
    restartSoundManager();

    g_stopRunners = false;
    if (!g_replayPlaying) {
        g_replayRecorder = ReplayRecorder();
    } else if (std::optional<int32_t> seed = g_replayRecorder.startSeed()) {
        gameRandom(GameRandomSet, static_cast<uint32_t>(*seed));
    }
    if (!firstPass || g_isTestPlay) loadAllDatabases(false);
    selectDefaultFonts();
    loadTextIcons();
    g_sceneControl = SceneControl();
    g_sceneControl.makeScreenBuffers();
    setUpSoundScratchRows();

    // The old game's runners go before its variables: one that goes with its text input open gives the
    // text back to the old game's variable, not to the new game's.
    g_mainEventRunner = EventRunner();
    g_mapState = Game_MapState();
    g_variableDatabase = Database();
    loadDatabase(g_variableDatabase, "BasicData/CDataBase");
    g_variableStore = Game_VariableStore();
    g_gameSystemState = GameSystemState();
    // A fresh player (with its five fresh followers) shows the player graphic the game settings name.
    g_player = Game_Player();
    g_player.setGraphic(gameSettingText(7));
    g_pictureList.clear(true);
    resetSystemRequests();
    g_variableStore.systemState = &g_gameSystemState;
    const SystemValueStore live{&g_gameSystemState, true};
    for (int n = 1; n <= 4; ++n) setSystemValue(live, n, -1);

    g_saveManager = SaveManager();

    g_frameSkipSetting = std::clamp(g_frameSkipSetting, 0, 2);
    g_gameSystemState.frameSkipMode = g_frameSkipSetting;
    g_gameSystemState.frameSkipFactor = frameSkipFactorForMode(g_frameSkipSetting);

    g_sceneControl.g_sceneState = 1;
    g_sceneControl.transferPending = 0;
    g_sceneControl.transferTarget[0] = getDbNumber(g_systemDatabase, 7, 0, 0);
    g_sceneControl.transferTarget[1] = getDbNumber(g_systemDatabase, 7, 0, 1) * 2;
    g_sceneControl.transferTarget[2] = getDbNumber(g_systemDatabase, 7, 0, 2) * 2;
    g_sceneControl.makeScreenBuffers();
    g_tilesets = initTilesetList();
    loadTilesetFile(g_tilesets);
    if (g_isTestPlay) {
        linkDatabases();
        g_sceneControl.g_infoDisplayMode = 1;
    } else {
        g_sceneControl.g_infoDisplayMode = -10;
    }
    updateWindowCaption(3);
    compileCommonEvents();
    updateWindowCaption(4);
    g_mainEventRunner.start(true);
    // Every database reaches the other two (and itself) for the names that refer to them; the
    // databases were replaced above, and outside test play nothing else links them.
    linkDatabaseOwners();
}

int runGame(const std::string& commandLine) {
    const int started = startGame(commandLine);
    if (started < 0) return -1;
    if (started == 0) runMainLoop(restartGame);
    writePendingSaveSlots();
    return 0;
}

void shutDownGame() {
    // A report the game repeated until the end gets its count in the log.
    flushRepeatedErrorReport();
    abandonDebugLogSave();
    destroyDebugWindow();
    g_downloadJob.abort();
    for (const std::string& path : g_preloadedArchives) releasePreloadedArchive(path.c_str());
    g_preloadedArchives.clear();
    platform::deleteMaskPlane();
    platform::deleteAllImages();
    platform::deleteAllSoftImages();
    platform::deleteAllFonts();
    platform::deleteAllSounds();
    if (g_midiAvailable == 1) midiClearList();
    // The player's frame-skip choice is written back.
    if (g_gameIniRead) writeGameIni(0, g_frameSkipSetting);
    platform::sleepMilliseconds(100);
    removePrivateFonts();
    platform::stopFonts();
    platform::stopGraphics();
    closeMidiLibrary();
    platform::stopAudio();
    platform::shutDown();
}

int runReportingMemoryFailure(const std::function<int()>& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        platform::showMessageBox(translateUiText(u"エラー"),
                                 translateUiText(u"メモリが不足したため、ゲームを終了します。"));
        shutdownAndExit(1);
    }
}

void restartProgramAndExit() {
    // Saves still waiting to be written would be lost with the process; the shutdown abandons a
    // running download before its worker could write into the game folder behind the new process.
    writePendingSaveSlots();
    shutDownGame();
    platform::restartProgram();
    // Only reached when the program could not be started again (the reason is on the error output).
    std::fflush(nullptr);
    std::exit(1);
}

void shutdownAndExit(int exitStatus) {
    shutDownGame();
    std::fflush(nullptr);
    std::exit(exitStatus);
}
