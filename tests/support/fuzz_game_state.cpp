/*
 * Writes the state of the game and of the process around it as lines of text, and puts
 * process-wide values back so that successive runs start alike. readableGameState and
 * keptRuntimeState build the text from the globals and the platform, and differingLines compares
 * two such texts by line position, so the order of the lines matters. KeptRuntimeValues takes a
 * copy with now(); putBack writes it over the globals before the game's restart, and
 * putBackAfterRestart does what has to follow it. Words that differ between processes are replaced
 * on the way, so setProcessOwnWords has to come first.
 */
#include "support/fuzz_game_state.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <tuple>
#include <type_traits>
#include <vector>

#include "base/debug_log.h"
#include "base/encoding.h"
#include "base/error_report.h"
#include "base/main_globals.h"
#include "base/replay_recorder.h"
#include "base/save_cursor.h"
#include "base/shared_globals.h"
#include "data/database.h"
#include "data/database_names.h"
#include "data/database_report.h"
#include "data/image_cache.h"
#include "map/game_event.h"
#include "net/download_job.h"
#include "picture/mask_history.h"
#include "picture/picture_image_cache.h"
#include "platform/audio/audio.h"
#include "platform/fonts/fonts.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_draw.h"
#include "platform/graphics/graphics_mask.h"
#include "platform/input.h"
#include "platform/key_scan_codes.h"
#include "platform/text_input.h"
#include "platform/video/movie.h"
#include "platform/window.h"
#include "runner/frame_budget.h"
#include "sound/sound_manager.h"
#include "state/game_system_state.h"
#include "state/runner_globals.h"
#include "state/system_values.h"
#include "state/variable_store.h"
#include "text/choice_window.h"
#include "text/font_cache.h"
#include "text/message_window.h"
#include "uitext/ui_text.h"

namespace {

// System values that follow the clock or the machine, not the game: the play time and the frame's
// milliseconds (29, 30), the measured and drawn frame rates (31, 32), the date and time (76 to 82),
// whether the window is active (111); and those of the running frame, which it sets as it starts:
// whether the main runner has commands (13) and the commands run so far (108).
bool followsTheClock(int n) {
    return n == 13 || (n >= 29 && n <= 32) || (n >= 76 && n <= 82) || n == 108 || n == 111;
}

// FNV-1a, continued over each piece given.
class Fnv {
  public:
    void mix(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        // The 64-bit product wraps around, which FNV counts on. With size 0 the pointer is never
        // read, so the data() of an empty vector will do.
        for (std::size_t i = 0; i < size; ++i) hash_ = (hash_ ^ bytes[i]) * 1099511628211ull;
        // A closing 0xFF after each piece keeps the borders in the hash: "ab" and "c" feed it
        // other bytes than "a" and "bc", and an empty piece changes it too.
        hash_ = (hash_ ^ 0xFF) * 1099511628211ull;
    }
    std::string hex() const {
        char text[20];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash_));
        return text;
    }

  private:
    std::uint64_t hash_ = 14695981039346656037ull;
};

// Pairs of a word and its replacement, applied in this order. A word that contains another one has
// to stand before it, or replacing the shorter one first would break it up.
std::vector<std::pair<std::string, std::string>> g_processOwnWords;

// Every place of `what` in the text (none when it is empty) replaced by `by`.
void replaceAll(std::string& text, const std::string& what, const std::string& by) {
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // word is not replaced again: "a" by "aa" turns "aba" into "aabaa" and ends.
    for (std::size_t at = 0; !what.empty() && (at = text.find(what, at)) != std::string::npos;
         at += by.size())
        text.replace(at, what.size(), by);
}

// A text mixed into a hash as every process has it.
void mixText(Fnv& hash, const std::string& text) {
    const std::string same = withoutProcessOwnWords(text);
    hash.mix(same.data(), same.size());
}

// A hash of a database's items, cells and texts.
std::string databaseHash(const Database& db) {
    // Pieces are mixed in stored order, so swapping two different rows counts as a change just as
    // editing a cell does. A row without numbers still mixes its closing byte and is therefore
    // noticed.
    Fnv hash;
    for (const DbTypeData& type : db.typeData) {
        hash.mix(type.itemKinds.data(), type.itemKinds.size() * sizeof(std::int32_t));
        for (const DbDataRow& row : type.rows) {
            hash.mix(row.numbers.data(), row.numbers.size() * sizeof(std::int32_t));
            for (const std::string& text : row.texts) mixText(hash, text);
        }
    }
    for (const DbTypeDefinition& definition : db.typeDefinitions) {
        mixText(hash, definition.typeName);
        for (const std::string& name : definition.dataNames) mixText(hash, name);
    }
    return hash.hex();
}

// A hash of a name index: its names and numbers in the order of the names.
void mixNameIndex(Fnv& hash, const DbNameIndex& index) {
    // Copied and sorted first, so that the order in which the index hands out its entries does not
    // reach the hash. Equal names would fall in the order of their numbers.
    std::vector<std::pair<std::string, std::int32_t>> entries(index.begin(), index.end());
    std::sort(entries.begin(), entries.end());
    for (const auto& [name, number] : entries) {
        mixText(hash, name);
        hash.mix(&number, sizeof number);
    }
}

// A hash of the three databases' name indexes (types, and per type data rows and items).
std::string nameIndexHash() {
    Fnv hash;
    for (std::size_t selector = 0; selector < 3; ++selector) {
        mixNameIndex(hash, g_dbTypeNameIndex[selector]);
        for (const auto* perType : {&g_dbDataNameIndex[selector], &g_dbItemNameIndex[selector]}) {
            const std::size_t types = perType->size();
            // An empty index mixes nothing, so the number of types goes in as well; otherwise a
            // type without names added at the end would leave the hash as it was.
            hash.mix(&types, sizeof types);
            for (const DbNameIndex& index : *perType) mixNameIndex(hash, index);
        }
    }
    return hash.hex();
}

// A text on one line: its line breaks written as "\n".
std::string oneLine(const std::string& text) {
    std::string out;
    // A raw line break inside a value would add a line and shift the rest against the text it is
    // compared with in differingLines.
    for (char c : text) out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

// Values on one line, each after a blank.
class Line {
  public:
    explicit Line(const char* name) : text_(name) {}
    template <class T>
    Line& operator<<(const T& value) {
        text_ += ' ';
        // Whatever converts to a string is written as text, the rest as a number. A bool gives 0
        // or 1 and a std::uint8_t its number rather than a character, so "playing" and true after
        // the name "replay" read "replay playing 1".
        if constexpr (std::is_convertible_v<const T&, std::string>) {
            text_ += oneLine(std::string(value));
        } else {
            text_ += std::to_string(value);
        }
        return *this;
    }
    // Appends the line to the text.
    friend std::string& operator+=(std::string& out, const Line& line) { return out += line.text_ + "\n"; }

  private:
    std::string text_;
};

template <class Container>
std::string joined(const Container& items) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += ',';
        if constexpr (std::is_arithmetic_v<std::decay_t<decltype(item)>>) {
            out += std::to_string(item);
        } else {
            out += item;
        }
    }
    return out;
}

template <class Map>
std::string keysOf(const Map& map) {
    std::vector<std::string> keys;
    // The names alone are taken; a value that changed under the same key does not show here.
    for (const auto& entry : map) keys.push_back(entry.first);
    return joined(keys);
}

// The flags of a table, as 0 and 1.
template <class T, std::size_t N>
std::string flags(const T (&table)[N]) {
    std::string out;
    // One character per entry, so the position tells the index: "0100" means that entry 1 is set.
    for (const T& flag : table) out += flag != 0 ? '1' : '0';
    return out;
}

// How many entries of a table are set.
template <class T, std::size_t N>
int setCount(const T (&table)[N]) {
    return static_cast<int>(
        std::count_if(std::begin(table), std::end(table), [](const T& v) { return v != 0; }));
}

std::string shellLines() {
    std::string out;
    out += Line("screen") << g_screenWidth << g_screenHeight << "scale" << g_screenScale << "tile"
                          << g_tileSize;
    out += Line("frames") << "step" << g_frameStep << "skip" << g_frameSkipSetting << "draw area"
                          << g_drawAreaWidth << g_drawAreaHeight;
    out += Line("play") << "test" << g_isTestPlay << "windowed" << g_isWindowed << "reset cause"
                        << g_resetCause << "ended on damaged data" << g_endedOnDamagedData << "language"
                        << g_uiLanguage << "encoding" << g_encodingIndex;
    out += Line("folders") << g_exeFolder << g_gameDataPath << DataFolderPrefix << ArchiveExtension
                           << "command line" << g_commandLine;
    std::vector<std::string> fonts;
    for (const std::u16string& name : g_privateFontFiles) fonts.emplace_back(utf16ToUtf8(name));
    out += Line("private fonts") << joined(fonts) << "archives" << joined(g_preloadedArchives);
    out += Line("settings") << "screenshot" << g_screenShotFlag << "f12" << g_f12ResetFlag << "display"
                            << g_displayNumber << "old directx" << g_oldDirectXUse << "clipboard"
                            << g_clipboardUse << "main text" << g_mainTextToClipboard << "f2"
                            << g_selectedTextToClipboardF2 << "soft" << g_softModeFlag << "sound"
                            << g_soundSwitch << "proxy" << g_proxyHost << g_proxyPort;
    // Of the log the length alone is shown, counted after the process's own words are replaced,
    // since a folder path of another length would otherwise make two like runs differ.
    out += Line("debug") << "options" << g_debugOptions << "midi" << g_midiAvailable << "window"
                         << g_debugWindowOpen << "log changed" << g_debugLogChanged << "log"
                         << withoutProcessOwnWords(g_debugLogText.text()).size();
    out += Line("called by name") << keysOf(g_callByNameCache);
    out += Line("replay") << "playing" << g_replayPlaying << "stopped" << g_replayStopped;
    out += Line("missing database reads") << g_dbMissingReadCount;
    out += Line("database name indexes") << nameIndexHash();
    return out;
}

std::string runnerLines() {
    std::string out;
    // The runner is an address, which another process would have elsewhere, so the text says just
    // whether there is one. The same holds for the save buffer in windowLines.
    out += Line("runner") << "running" << (g_currentRunner != nullptr) << "map event" << g_currentMapEventId
                          << "common event" << g_currentCommonEventId << "line" << g_currentCommandLine
                          << "reserved" << g_reservedCommonEvent << "stopped" << g_stopRunners
                          << "keep appearance" << g_keepEventAppearance;
    // Reduced to whether a field is active, because its handle may differ from run to run.
    out += Line("text input") << g_textInputActive << g_textInputState << "field"
                              << (platform::activeTextInput() != 0);
    out += Line("watches") << joined(g_valWatchSet) << "pictures" << joined(g_pictureWatchSet);
    return out;
}

std::string soundLines() {
    std::string out;
    out += Line("sound volumes") << "bgm row" << g_bgmRowVolume << "bgs row" << g_bgsRowVolume << "named"
                                 << g_namedSoundVolume << "midi paused" << g_midiPaused;
    out += Line("sound scratch rows") << joined(g_soundScratchBase) << "next" << joined(g_soundScratchCursor);
    out += Line("sound files") << keysOf(g_bgmFileCache) << "effects" << keysOf(g_seFileCache);
    // Counts of what the platform holds: a sound or movie that a run created and did not release
    // raises them.
    out += Line("sounds held") << platform::soundCount() << "movies" << platform::movieCount();
    return out;
}

std::string inputLines() {
    const InputState& s = g_inputState;
    std::string out;
    out += Line("pointer") << s.mouseX << s.mouseY << "raw" << s.rawMouseX << s.rawMouseY << "before"
                           << s.prevMouseX << s.prevMouseY << "held" << flags(s.mouseHeld) << "down"
                           << flags(s.mouseDown) << "wheel" << s.wheel;
    // Small tables appear flag by flag, the key tables as a count, so one held key exchanged for
    // another leaves the line as it is.
    out += Line("buttons") << flags(s.buttons) << "live" << flags(s.liveButtons) << "directions" << s.up
                           << s.down << s.left << s.right << s.dir8 << "keys held" << setCount(s.keys)
                           << setCount(s.prevKeys) << setCount(s.keysAnyFocus) << "f keys"
                           << flags(s.fKeyHeld) << "repeats" << s.decideRepeat << s.cancelRepeat
                           << s.decideHeldFrames << s.cancelHeldFrames;
    // The disabled keys are the table's size less its enabled entries: 250 set in a table of 256
    // would give 6.
    out += Line("input enabled") << "keys off"
                                 << static_cast<int>(std::size(s.keyEnabled)) - setCount(s.keyEnabled)
                                 << "buttons" << flags(s.buttonEnabled) << "player" << flags(s.playerEnabled)
                                 << "mouse" << s.mouseEnabled << "pad" << s.padEnabled;
    out += Line("input forced") << flags(s.forcedButtons) << "keys" << setCount(s.forcedKeys) << "mouse"
                                << flags(s.forcedMouse) << s.forcedMouseX << s.forcedMouseY << "wheel"
                                << s.forcedWheelSet << s.forcedWheel << "enter" << s.enterSimulated;
    std::uint8_t keys[platform::KeyStateCount] = {};
    // Asked from the platform itself, apart from the game's record above, so a key still down
    // there shows even where the record was put back.
    platform::readKeyboardState(keys);
    out += Line("devices") << "keys down" << setCount(keys) << "mouse buttons" << platform::mouseButtons();
    out += Line("pad") << s.padButtons << "hat" << s.povTrusted << s.povRaw << s.povLastCardinal
                       << s.povDirection << "sticks" << s.stickX << s.stickY << s.stickRx << s.stickRy
                       << s.stickZ;
    return out;
}

std::string drawingLines() {
    std::string out;
    const FontCache& fonts = g_fontCache;
    out += Line("font cache") << fonts.defaultFace << joined(fonts.faceNames) << "charsets"
                              << joined(fonts.charsets) << "scale" << fonts.fontScale << "mode"
                              << fonts.defaultMode << "types" << fonts.typeNormal << fonts.typeEdge
                              << "code page" << fonts.textCodePage << "made" << fonts.creations << "icons"
                              << fonts.iconHandles.size();
    out += Line("default font") << platform::defaultFontFace() << platform::defaultFontSize()
                                << platform::defaultFontThickness() << platform::defaultFontType();
    int mode = 0, param = 0, red = 0, green = 0, blue = 0;
    platform::getBlendMode(&mode, &param);
    platform::getBrightness(&red, &green, &blue);
    out += Line("drawing") << "blend" << mode << param << "bright" << red << green << blue << "bilinear"
                           << platform::bilinearSampling() << "mask" << platform::maskUse()
                           << platform::maskPlaneExists() << "on the back screen"
                           << (platform::drawTarget() == platform::backScreen());
    // Handles are not compared, but their number is: an image, mask or font that a run left
    // undeleted shows here.
    out += Line("held") << "images" << platform::imageCount() << "soft" << platform::softImageCount()
                        << "masks" << platform::maskCount() << "fonts" << platform::fontCount();
    out += Line("picture images") << g_pictureImageNames.size() << "released" << keysOf(g_releasedImageNames)
                                  << keysOf(g_releasedImageOwners) << "cached graphics"
                                  << keysOf(g_imageCache.names);
    out += Line("mask history") << g_maskHistory.created << g_maskHistory.recording << "steps"
                                << g_maskHistory.ops.size() << "files" << keysOf(g_maskHistory.masks);
    return out;
}

std::string windowLines() {
    std::string out;
    // A window that does not exist writes no line, so its appearing or vanishing also shifts the
    // lines after it in the comparison.
    if (const MessageWindow* w = g_messageWindow) {
        out += Line("message window")
               << "open" << w->isOpen << "placed" << w->isPlaced << "cursor" << w->cursorVisible
               << w->cursorFrameCounter << "delay" << w->openDelay << "text" << w->messageText.text;
    }
    if (const ChoiceWindow* w = g_choiceWindow) {
        out += Line("choice window") << "open" << w->isOpen << w->isShown << w->fadeIn << "cursor"
                                     << w->cursorIndex << w->cursorFrameCounter << "opacity"
                                     << w->windowOpacity << w->cursorAlpha << "pulse" << w->pulseCounter
                                     << "delay" << w->openDelay << "place" << w->windowX << w->windowY
                                     << w->contentWidth << w->contentHeight << "text" << w->choiceText.text;
    }
    const SaveBufferCursor& c = g_saveCursor;
    out += Line("save cursor") << "buffer" << (c.buffer != nullptr) << c.position << c.size << "overrun"
                               << c.overrun << "version" << c.version << "database" << c.databaseOnSave
                               << "measure" << c.measureOnly;
    return out;
}

// The values of the choice window that a run leaves as it changed them, as KeptRuntimeValues keeps them.
auto choiceWindowValues(ChoiceWindow& w) {
    // A tuple of references into the window: now() copies the values out of it and putBack assigns
    // the copy to it, so one list serves both ways. Order and types have to fit choiceWindow_, and
    // the window must outlive the tuple.
    return std::tie(w.isOpen, w.isShown, w.fadeIn, w.cursorFrameCounter, w.windowOpacity, w.pulseCounter,
                    w.cursorAlpha, w.cursorIndex, w.windowX, w.windowY, w.contentWidth, w.contentHeight,
                    w.openDelay);
}

}  // namespace

// Replaces the former list as a whole. Texts made under different lists are not comparable.
void setProcessOwnWords(std::vector<std::pair<std::string, std::string>> words) {
    g_processOwnWords = std::move(words);
}

std::string withoutProcessOwnWords(std::string text) {
    for (const auto& [word, by] : g_processOwnWords) replaceAll(text, word, by);
    return text;
}

std::string readableGameState() {
    std::string out;
    const SystemValueStore live{&g_gameSystemState, true};
    for (int n = 0; n < 200; ++n)
        if (!followsTheClock(n))
            out += "value " + std::to_string(n) + " " + std::to_string(getSystemValue(live, n)) + "\n";
    for (int n = 0; n < 100; ++n)
        if (n != 55) out += "string " + std::to_string(n) + " " + oneLine(getSystemString(n)) + "\n";
    const Game_VariableStore& store = g_variableStore;
    for (std::size_t set = 0; set < store.variableSets.size(); ++set) {
        out += "set " + std::to_string(set) + ":";
        for (std::int32_t value : store.variableSets[set]) {
            out += ' ';
            out += std::to_string(value);
        }
        out += "\n";
    }
    // How many string variables and self-variable tables there are, empty ones too: a save holds them all.
    std::size_t selfTables = 0;
    for (const auto& events : store.mapSelfVariables) selfTables += events.size();
    out += "string variables " + std::to_string(store.stringVariables.size()) + " self tables " +
           std::to_string(store.mapSelfVariables.size()) + " " + std::to_string(selfTables) + "\n";
    // The own words are replaced before the cut at 4096 characters. The other way round, a path
    // lying across the cut would survive, and paths of different lengths would cut the text at
    // different places. Empty variables are skipped without loss, as the line above gives their
    // total number.
    for (std::size_t i = 0; i < store.stringVariables.size(); ++i)
        if (!store.stringVariables[i].empty())
            out += "S" + std::to_string(i) + " " +
                   oneLine(withoutProcessOwnWords(store.stringVariables[i]).substr(0, 4096)) + "\n";
    // Zero slots are left out, so a table full of zeros is known by the counts above alone. The
    // line "self 0/2/5 7" means that map 0, event 2, slot 5 holds 7.
    for (std::size_t map = 0; map < store.mapSelfVariables.size(); ++map)
        for (std::size_t event = 0; event < store.mapSelfVariables[map].size(); ++event)
            for (std::size_t slot = 0; slot < store.mapSelfVariables[map][event].size(); ++slot)
                if (store.mapSelfVariables[map][event][slot] != 0)
                    out += "self " + std::to_string(map) + "/" + std::to_string(event) + "/" +
                           std::to_string(slot) + " " +
                           std::to_string(store.mapSelfVariables[map][event][slot]) + "\n";
    for (std::size_t event = 0; event < store.commonSelfNumbers.size(); ++event)
        for (std::size_t slot = 0; slot < store.commonSelfNumbers[event].size(); ++slot)
            if (store.commonSelfNumbers[event][slot] != 0)
                out += "common self " + std::to_string(event) + "/" + std::to_string(slot) + " " +
                       std::to_string(store.commonSelfNumbers[event][slot]) + "\n";
    for (std::size_t event = 0; event < store.commonSelfStrings.size(); ++event)
        for (std::size_t slot = 0; slot < store.commonSelfStrings[event].size(); ++slot)
            if (!store.commonSelfStrings[event][slot].empty())
                out += "common self string " + std::to_string(event) + "/" + std::to_string(slot) + " " +
                       oneLine(store.commonSelfStrings[event][slot]) + "\n";
    // Ends before 9180009, which is read as a string below. The last digit of the number names the
    // line.
    for (std::int32_t id = 9180000; id < 9180009; ++id)
        out +=
            "player " + std::to_string(id % 10) + " " + std::to_string(g_variableStore.getNumber(id)) + "\n";
    out += "player graphic " + g_variableStore.getString(9180009) + "\n";
    // Hashes stand in for the contents, so a difference tells which of the user, variable and
    // system databases changed but not where.
    out += "databases " + databaseHash(g_userDatabase) + " " + databaseHash(g_variableDatabase) + " " +
           databaseHash(g_systemDatabase) + "\n";
    out += KeptRuntimeValues::Window::now().describe();
    return out;
}

// Needs the runtime started, because the groups ask the platform as well as the globals.
std::string keptRuntimeState() {
    return shellLines() + runnerLines() + soundLines() + inputLines() + drawingLines() + windowLines();
}

// Compares by position and does not align the texts, so a line present on one side alone usually
// makes the lines after it differ too. Lines a, b against lines a, c give one pair, was b and now
// c; equal texts give an empty string.
std::string differingLines(const std::string& then, const std::string& now) {
    auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\n', at);
            // Without a closing line break end is npos, and the length then runs to the end of the
            // text, which is also where the loop stops.
            out.push_back(text.substr(at, end - at));
            at = end == std::string::npos ? text.size() : end + 1;
        }
        return out;
    };
    const std::vector<std::string> a = lines(then), b = lines(now);
    std::string out;
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const std::string was = i < a.size() ? a[i] : "(none)", is = i < b.size() ? b[i] : "(none)";
        // The whole lines are compared but at most 200 characters of each are shown, so a pair may
        // look alike when the difference lies further on.
        if (was != is) out += "  was: " + was.substr(0, 200) + "\n  now: " + is.substr(0, 200) + "\n";
    }
    return out;
}

// Asks the platform for the real window and takes the game's own flag beside it, since the two are
// separate values and putBack restores both.
KeptRuntimeValues::Window KeptRuntimeValues::Window::now() {
    Window w;
    w.windowed = platform::isWindowed();
    w.maximized = platform::isWindowMaximized();
    w.borderless = platform::isWindowBorderless();
    w.cursorVisible = platform::isCursorVisible();
    w.mouseClipped = platform::isMouseClipped();
    w.sizeRate = platform::windowSizeRate();
    platform::getWindowClientSize(w.clientWidth, w.clientHeight);
    platform::getWindowPosition(w.x, w.y);
    w.isWindowedFlag = g_isWindowed;
    return w;
}

std::string KeptRuntimeValues::Window::describe() const {
    char text[200];
    // The buffer's size bounds the line, and the rate is rounded to three decimals, so a smaller
    // change of it does not show.
    std::snprintf(
        text, sizeof text,
        "window: windowed %d maximised %d borderless %d cursor %d clip %d rate %.3f client %dx%d at "
        "%d,%d flag %d\n",
        windowed, maximized, borderless, cursorVisible, mouseClipped, sizeRate, clientWidth, clientHeight, x,
        y, isWindowedFlag);
    return text;
}

void KeptRuntimeValues::Window::putBack() const {
    // A window that is still as it was is left alone, and none of the platform calls below that
    // change it are made.
    if (now() == *this) return;
    if (platform::isWindowed() != windowed) platform::setWindowMode(windowed);
    // A maximised window is restored before the size and position are set, while the opposite
    // step, maximising, waits until the size is back.
    if (platform::isWindowMaximized() && !maximized) platform::restoreWindow();
    platform::setWindowBorderless(borderless);
    platform::setWindowSizeRate(sizeRate);
    int width = 0, height = 0;
    // Measured after mode, border and rate are back, because these may have changed the size; it
    // is set just when it still differs.
    platform::getWindowClientSize(width, height);
    if (width != clientWidth || height != clientHeight)
        platform::setWindowClientSize(clientWidth, clientHeight);
    if (maximized && !platform::isWindowMaximized()) platform::maximizeWindow();
    // Comes after the steps that may move the window, so that the kept place is the one that
    // stays.
    platform::setWindowPosition(x, y);
    platform::setCursorVisible(cursorVisible);
    platform::setMouseClip(mouseClipped);
    g_isWindowed = isWindowedFlag;
}

// To be called once the game is set up and before a run has changed anything: what the globals
// hold now is what each later putBack returns to.
KeptRuntimeValues KeptRuntimeValues::now() {
    KeptRuntimeValues kept;
    kept.window_ = Window::now();
    kept.frameSkip_ = g_frameSkipSetting;
    kept.drawAreaWidth_ = g_drawAreaWidth;
    kept.drawAreaHeight_ = g_drawAreaHeight;
    kept.resetCause_ = g_resetCause;
    kept.proxyHost_ = g_proxyHost;
    kept.proxyPort_ = g_proxyPort;
    kept.lastErrorText_ = g_lastErrorText;
    kept.mouseCursorVisible_ = g_gameSystemState.mouseCursorVisible;
    kept.bgmRowVolume_ = g_bgmRowVolume;
    kept.bgsRowVolume_ = g_bgsRowVolume;
    kept.namedSoundVolume_ = g_namedSoundVolume;
    // Without a choice window the member keeps its initial values, and a later putBack that finds
    // a window would write those into it. So the copy should be taken once the window exists.
    if (g_choiceWindow != nullptr) kept.choiceWindow_ = choiceWindowValues(*g_choiceWindow);
    kept.input_ = g_inputState;
    kept.saveCursor_ = g_saveCursor;
    kept.currentMapEventId_ = g_currentMapEventId;
    kept.currentCommonEventId_ = g_currentCommonEventId;
    kept.currentCommandLine_ = g_currentCommandLine;
    // These two are copied with the rest but written back in putBackAfterRestart, not in putBack.
    kept.textInputActive_ = g_textInputActive;
    kept.textInputState_ = g_textInputState;
    kept.debugLogChanged_ = g_debugLogChanged;
    kept.dbTypeNames_ = g_dbTypeNameIndex;
    kept.dbDataNames_ = g_dbDataNameIndex;
    kept.dbItemNames_ = g_dbItemNameIndex;
    return kept;
}

// Belongs before the restart, which still reads some of the values set here. What now() copied is
// written from the copy; the other globals go to fixed start values such as false, 0, null or -1.
void KeptRuntimeValues::putBack() const {
    window_.putBack();
    g_frameSkipSetting = frameSkip_;
    g_drawAreaWidth = drawAreaWidth_;
    g_drawAreaHeight = drawAreaHeight_;
    g_resetCause = resetCause_;
    g_proxyHost = proxyHost_;
    g_proxyPort = proxyPort_;
    g_lastErrorText = lastErrorText_;
    // Left set, it would show in the next run's text, where shellLines prints it, although that
    // run's data was whole.
    g_endedOnDamagedData = false;
    // The restart shows or hides the pointer as the game-system state it is about to replace says.
    g_gameSystemState.mouseCursorVisible = mouseCursorVisible_;
    g_replayPlaying = g_replayStopped = false;
    // A map's music takes its volume from the music row last started (system values 95 and 97).
    g_bgmRowVolume = bgmRowVolume_;
    g_bgsRowVolume = bgsRowVolume_;
    g_namedSoundVolume = namedSoundVolume_;
    g_midiPaused = false;
    // The runners' shared globals: a run that ended inside a command leaves its runner named.
    g_currentRunner = nullptr;
    g_currentMapEventId = currentMapEventId_;
    g_currentCommonEventId = currentCommonEventId_;
    g_currentCommandLine = currentCommandLine_;
    g_reservedCommonEvent = -1;
    g_stopRunners = false;
    g_keepEventAppearance = 0;
    g_pictureWatchSet.clear();
    g_valWatchSet.clear();
    // The input record (the restart keeps the pointer's place) and the poll's memory of earlier frames.
    g_inputState = input_;
    // Record and memory go back together; a poll still remembering the last run's keys could act
    // on them in the next run's first frames.
    resetInputPollMemory();
    if (g_choiceWindow != nullptr) choiceWindowValues(*g_choiceWindow) = choiceWindow_;
    // What the save cursor keeps of the last save read or written (the version, the database flag).
    if (g_saveCursor.buffer == nullptr) g_saveCursor = saveCursor_;
    g_dbMissingReadCount = 0;
    g_lastHttpStatus = 0;
    g_debugLogText.clear();
    // Set after the clear, so the kept value stands whatever clearing does to the flag.
    g_debugLogChanged = debugLogChanged_;
    // A row insert or removal shifts the data names of its type; the restart builds the indexes again
    // only in test play.
    g_dbTypeNameIndex = dbTypeNames_;
    g_dbDataNameIndex = dbDataNames_;
    g_dbItemNameIndex = dbItemNames_;
    // The download job's published values (system values 43 to 48) and start history: what a
    // release leaves stays for the game across a restart.
    g_downloadJob.forgetResults();
    // The font layer reports each unreadable file or unknown face once per process.
    platform::forgetFontReports();
    // A frame that ended on its time budget hands its command count to the next one.
    { const FrameBudgetScope unspent; }
}

void KeptRuntimeValues::putBackAfterRestart() const {
    // The flag and the state go back as a pair behind the restart, so whatever it did to them is
    // overwritten.
    g_textInputActive = textInputActive_;
    g_textInputState = textInputState_;
    // Nothing is done when no mask plane was made. Otherwise the plane and its history go
    // together: drawingLines prints both, and a history left behind would describe a plane that no
    // longer exists.
    if (g_maskHistory.created != 0) {
        platform::deleteMaskPlane();
        g_maskHistory = MaskHistory();
    }
}
