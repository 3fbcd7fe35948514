// The string operation command (code 122): builds a source text, applies one operation with the
// target's current text and stores the result; the event runner's handler is
// EventRunner::cmdStringOperation. The sound-length query asks the sound subsystem; the queries about
// the map scene and pictures are answered in string_queries.cpp.
#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <string_view>

#include "base/encoding.h"
#include "base/error_report.h"
#include "base/escape_conversions.h"
#include "base/input_state.h"
#include "base/main_globals.h"
#include "base/path_helpers.h"
#include "base/shared_globals.h"
#include "base/string_helpers.h"
#include "data/file_layer.h"
#include "data/game_settings.h"
#include "interp/string_queries.h"
#include "platform/files/files.h"
#include "platform/fonts/fonts.h"
#include "platform/text_input.h"
#include "runner/event_runner.h"
#include "runner/runner_links.h"
#include "runner/string_operations.h"
#include "sound/sound_values.h"
#include "state/game_state_links.h"
#include "state/game_system_state.h"
#include "state/runner_globals.h"
#include "state/variable_ids.h"
#include "text/font_cache_links.h"
#include "uitext/ui_text.h"

namespace {

const std::string LiteralBackslash("\x01\x02\x01", 3);

struct QueryTag {
    const char* tag;
    const char* failure;
};
// The tags answered by other subsystems, with what a query without an answer gives.
constexpr std::array<QueryTag, 5> NeighbourTags{{
    {"<<GET_MAPEVENT_ID_FROM_NAME>>", "-1"},
    {"<<GET_MAPEVENT_NAME_FROM_ID>>", "<<NotFound>>"},
    {"<<GET_FILENAME_FROM_PICTURE>>", "<<NotFound>>"},
    {"<<GET_TILE_FILENAME>>", "<<NotFound>>"},
    {"<<GET_MAPEV_FILENAME>>", "<<NotFound>>"},
}};

bool gameTextsAreUtf8() {
    return g_gameSettings.textsAreUtf8 != 0;
}

void reportOutsideFolder(const std::string& second) {
    reportRunnerError(
        translateUiTextCopy(u"[文字列操作] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"),
        second, currentEventLocationText());
}

// The kit's default font draws the text-input box: the game's default font size at the screen scale,
// the face of the kit's default font slot and the text renderer's thickness, anti-aliased unless the
// game draws its texts plain.
void setTextInputBoxFont() {
    constexpr int TextRendererThickness = 5;
    const int64_t scale = g_screenScale > 0 ? g_screenScale : 1;
    const int64_t size = std::clamp<int64_t>(int64_t{g_gameSystemState.defaultFontSize} * scale, 0,
                                             std::numeric_limits<int>::max());
    const std::string face =
        g_gameSystemState.fontFaceName.empty() ? platform::defaultFontFace() : g_gameSystemState.fontFaceName;
    platform::setDefaultFont(face, static_cast<int>(size), TextRendererThickness,
                             gameTextDrawMode() == 0 ? platform::FontAntialiased : platform::FontPlain);
}

std::string refusalText() {
    return gameFolderRefusalText();
}

// The state of one string operation between its steps.
struct StringOperation {
    EventRunner& runner;
    int32_t target = 0;
    int kind = 0;
    int32_t sourceId = 0;  // the variable S came from (source kinds 1 and 2)
    int encoding = 0;      // argument 4, 0 when the command has none
    std::string s{}, t0{};
    bool waiting = false;  // the answer of a query comes in a later frame: the command runs again then

    bool sourceIsVariable() const { return kind == 1 || kind == 2; }
    void reportBadCharacter() const {
        reportRunnerError(translateUiTextCopy(u"【文字列操作】処理に失敗しました。ファイル読み込み時の文字コ"
                                              u"ードが違う可能性があります(内部処理はUTF-8)"),
                          s, currentEventLocationText());
    }
    // Operation 5: a query or a file read. False when nothing is to be stored (or, with `waiting` set,
    // not yet).
    bool queryOrRead();
    // Operation 6; never stores.
    void writeFile() const;
    // Operation 7. False when nothing is to be stored.
    bool listFolder();
};

bool StringOperation::queryOrRead() {
    s = escapesToSourceText(s);
    if (s.starts_with("<<")) {
        auto argumentAfter = [&](std::string_view tag) { return s.substr(tag.size()); };
        if (s.starts_with("<<GET_FILE_EXIST>>")) {
            std::string name = argumentAfter("<<GET_FILE_EXIST>>");
            std::intptr_t find = isGameFileNameAllowed(name) ? findFirstDataFile(name.c_str(), nullptr) : -1;
            if (find != -1) closeDataFileFind(find);
            s.assign(1, find != -1 ? '1' : '0');
            return true;
        }
        if (s.starts_with("<<GET_SOUNDTIME>>")) {
            const std::string name = argumentAfter("<<GET_SOUNDTIME>>");
            SoundLengthAnswer answer;
            if (isGameFileNameAllowed(name)) answer = askSoundFileLength(name);
            if (!answer.ready) {
                // Found by a walk through the file: asked again next frame, while the frames go on.
                waiting = true;
                return false;
            }
            s = intToText(answer.milliseconds);
            return true;
        }
        if (s.starts_with("<<GET_COMMONEVENT_ID_FROM_NAME>>")) {
            auto found = g_commonEventNameIndex.find(argumentAfter("<<GET_COMMONEVENT_ID_FROM_NAME>>"));
            s = found == g_commonEventNameIndex.end() ? "-1" : intToText(found->second);
            return true;
        }
        if (s.starts_with("<<GET_STRING_WIDTH_COUNT>>")) {
            std::string text = argumentAfter("<<GET_STRING_WIDTH_COUNT>>");
            text = replaceAll(replaceAll(text, LiteralBackslash, "X"), "\\", "X");
            text = escapesToSourceText(runner.expandText(text));
            text = replaceAll(replaceAll(text, "\r\n", ""), "\n", "");
            s = intToText(textDisplayWidth(text));
            return true;
        }
        for (const QueryTag& query : NeighbourTags) {
            if (!s.starts_with(query.tag)) continue;
            std::string answer;
            if (!answerStringQuery(query.tag, argumentAfter(query.tag), answer)) answer = query.failure;
            s = answer;
            return true;
        }
    }
    std::string text;
    if (readGameTextFile(s, encoding, gameTextsAreUtf8(), gameLocaleName(), text) ==
        StringFileRead::Refused) {
        if (g_isTestPlay) reportOutsideFolder(refusalText());
        return false;
    }
    s = text;
    return true;
}

void StringOperation::writeFile() const {
    const std::string location = currentEventLocationText();
    // Outside test play an empty name goes on and fails where the file is opened.
    if (s.empty() && g_isTestPlay) {
        reportRunnerError(
            translateUiTextCopy(
                u"[文字列操作] テスト専用エラー:書き込み先が空欄です。ファイル出力しませんでした。"),
            location, "");
        return;
    }
    if (s.find(':') != std::string::npos || s.find("..") != std::string::npos) {
        if (g_isTestPlay) reportOutsideFolder(refusalText());
        return;
    }
    const std::string name = escapesToSourceText(s);
    const StringFileWrite result =
        writeGameTextFile(name, escapesToSourceText(t0), encoding == 1, gameTextsAreUtf8(), gameLocaleName());
    switch (result) {
        case StringFileWrite::Done:
            break;
        case StringFileWrite::Refused:
        case StringFileWrite::UnsafePath:
            reportPathOutsideGameFolder(s);
            break;
        case StringFileWrite::DatabaseFile:
            reportRunnerError(translateUiTextCopy(u"【文字列操作】Basicdataと名の付くフォルダ内に.datや."
                                                  u"projectファイルを出力することはできません。"),
                              name, location);
            break;
        case StringFileWrite::EmptyName:  // no file can be opened under an empty name
        case StringFileWrite::OpenFailed:
            reportRunnerError(
                translateUiTextCopy(u"【テキスト出力】 ファイルを出力できませんでした。"),
                translateUiTextCopy(u"フォルダが存在しないか、アクセス制限されている可能性があります"), name);
            break;
    }
}

bool StringOperation::listFolder() {
    s = escapesToSourceText(s);
    // A folder written with a leading "/" names no folder of the game: nothing is listed and the text
    // is stored as it is; test play says why. A path that would be refused without the "/" (a second
    // "/", "..", a drive) is refused as such below.
    if (s.starts_with('/') && (s.size() == 1 || isSafeGamePath(1, std::string_view(s).substr(1)))) {
        if (g_isTestPlay)
            reportRunnerError(
                translateUiTextCopy(u"[文字列操作] ﾃｽﾄ専用ｴﾗｰ:フォルダのファイルリスト取得では"),
                translateUiTextCopy(u"先頭に「/」を入れても機能しません。"), currentEventLocationText());
        return true;
    }
    std::string list;
    switch (listGameFolder(s, list)) {
        case StringFolderList::Unsafe:
            if (g_isTestPlay) reportOutsideFolder(s);
            return false;
        case StringFolderList::Missing:
            reportRunnerError(translateUiTextCopy(u"【文字列操作】指定されたフォルダが存在しません。"), s,
                              currentEventLocationText());
            return false;
        case StringFolderList::NotFolder:
        case StringFolderList::Done:
            s = list;
            return true;
    }
    return false;
}

}  // namespace

bool EventRunner::cmdStringOperation() {
    if (!currentCommand) return true;
    const int32_t word = arg(2);
    const int op = (word >> 8) & 0xF;
    const bool alternative = (word & 0x40000) != 0;
    StringOperation operation{*this};
    operation.kind = word & 0xF;
    operation.target = (word & 0x10) ? getNumber(arg(1)) : arg(1);
    if (currentCommand->args.size() >= 5) operation.encoding = arg(4);
    const bool needsTarget =
        (op == 1 && !alternative) || op == 6 || op == 8 || op == 9 || op == 10 || op == 11 || op == 15;
    if (needsTarget) operation.t0 = getString(operation.target);

    switch (operation.kind) {
        case 0:
            operation.s = expandText(text(0));
            break;
        case 1:
            operation.sourceId = arg(3);
            operation.s = getString(operation.sourceId);
            break;
        case 2:
            operation.sourceId = isValidVariableCode(arg(3)) ? getNumber(arg(3)) : arg(3);
            operation.s = getString(operation.sourceId);
            break;
        case 3: {
            if (g_textInputActive) return false;
            g_textInputActive = 1;
            g_textInputState = 1;
            setTextInputBoxFont();
            int64_t length = getNumber(arg(3));
            if (gameDataVersion() < 230 || !gameTextsAreUtf8()) length = length * 3 / 2;
            length = std::clamp<int64_t>(length, 4, 5000);
            const bool cancelAllowed = (word & 0x1000) != 0;
            const int handle = platform::makeTextInput(static_cast<int>(length), cancelAllowed);
            platform::setActiveTextInput(handle);
            textInputHandle = handle;
            textInputNoCancel = cancelAllowed ? 0 : 1;
            textInputVariable = operation.target;
            textInputText = operation.t0;
            if (word & 0x2000)
                platform::setTextInputText(handle, unescapeBackslashes(getString(operation.target)));
            operation.t0.clear();
            break;
        }
        default:
            break;
    }

    std::string& s = operation.s;
    std::string& t0 = operation.t0;
    if (alternative && op == 0) {
        s = expandEscapeBlocks(s);
    } else if (alternative && op == 1) {
        StringCharacterCut cut = cutLastCharacter(s);
        if (cut.badLeadByte) operation.reportBadCharacter();
        if (operation.sourceIsVariable()) setString(operation.sourceId, cut.rest);
        s = cut.character;
    } else {
        switch (op) {
            case 2:
                s = firstLineOf(s);
                break;
            case 3: {
                std::string rest;
                s = firstLineOf(s, &rest);
                if (operation.sourceIsVariable()) setString(operation.sourceId, rest);
                break;
            }
            case 4: {
                StringCharacterCut cut = cutFirstCharacter(s);
                if (cut.badLeadByte) operation.reportBadCharacter();
                if (operation.sourceIsVariable()) setString(operation.sourceId, cut.rest);
                s = cut.character;
                break;
            }
            case 5:
                if (!operation.queryOrRead()) return !operation.waiting;
                break;
            case 6:
                operation.writeFile();
                return true;
            case 7:
                if (!operation.listFolder()) return true;
                break;
            case 8:
                t0 = removeOccurrences(t0, s);
                s.clear();
                break;
            case 9:
                t0 = replaceOccurrences(t0, s, expandText(text(1)));
                s.clear();
                break;
            case 10:
                t0 = textBeforeFirst(t0, s);
                s.clear();
                break;
            case 11:
                t0 = textAfterFirst(t0, s);
                s.clear();
                break;
            case 14: {
                std::string encoded;
                if (readGameFileBase64(s, encoded) == StringFileRead::Refused) {
                    if (g_isTestPlay) reportOutsideFolder(refusalText());
                    return true;
                }
                t0 = encoded;
                s.clear();
                break;
            }
            default:
                break;  // 0, 12, 13 assign; 1, 15 append
        }
    }

    const std::string result = t0 + (s.empty() ? std::string() : expandText(s));
    if (isValidVariableCode(operation.target))
        setNumber(operation.target, leadingDecimalValue(result));
    else
        setString(operation.target, result);
    return true;
}

bool EventRunner::updateTextInput() {
    if (textInputHandle == 0) return true;
    const bool escape = g_inputState.escPressed;
    const int status = platform::textInputStatus(textInputHandle);
    const bool finished = (escape && (gameDataVersion() <= 202 || textInputNoCancel == 0)) ||
                          g_inputState.enterSimulated || status != platform::TextInputTyping;
    if (!finished) return false;
    g_textInputActive = 0;
    // A field the platform no longer knows counts as cancelled: the variable keeps its former text.
    if (escape || status == platform::TextInputCancelled || status < 0) {
        platform::deleteTextInput(textInputHandle);
        g_textInputState = -1;
        textInputHandle = 0;
        textInputNoCancel = 0;
        setString(textInputVariable, textInputText);
        return true;
    }
    g_textInputState = 0;
    std::string typed = platform::textInputText(textInputHandle);
    platform::deleteTextInput(textInputHandle);
    textInputHandle = 0;
    // A typed backslash is stored as the text escape that stands for one, so that it is shown as
    // typed instead of starting a text code.
    typed.erase(std::remove(typed.begin(), typed.end(), '\x01'), typed.end());
    textInputText += replaceAll(typed, "\\", LiteralBackslash);
    setString(textInputVariable, textInputText);
    return true;
}
