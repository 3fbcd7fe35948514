// The message (101), the choice set-up (102 and a choice right after a message) and the debug text (106)
// with its directives. Messages and choices are handed to their windows through the scene control.
#include <cstdlib>

#include "base/encoding.h"
#include "base/error_report.h"
#include "base/file_helpers.h"
#include "base/shared_globals.h"
#include "base/string_helpers.h"
#include "platform/message_box.h"
#include "runner/event_runner.h"
#include "runner/message_handover.h"
#include "runner/runner_links.h"
#include "state/runner_globals.h"
#include "state/variable_store.h"
#include "uitext/ui_text.h"

namespace {

// Leading decimal digits, with one sign, after leading blanks; 0 when none.
int32_t leadingInteger(const std::string& text) {
    return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

// The text is kept only while the log window is open (1), but the changed flag is set either way.
void appendDebugLine(const std::string& utf8Line) {
    if (g_debugWindowOpen == 1) {
        g_debugLogText += utf8ToCodePage(utf8Line, gameLocaleName());
        g_debugLogText += "\r\n";
    }
    g_debugLogChanged = 1;
}

// Splits a watch directive's rest into on/off and the number text.
bool parseSwitch(const std::string& rest, std::string* numberText) {
    // "ON=12" gives true and "12", "OFF=12" gives false and "12". Text with neither prefix counts
    // as off with the whole rest as the number, so a bare "12" ends a watch.
    if (rest.rfind("ON=", 0) == 0) {
        *numberText = rest.substr(3);
        return true;
    }
    *numberText = rest.rfind("OFF=", 0) == 0 ? rest.substr(4) : rest;
    return false;
}

}  // namespace

// Returns false, with nothing changed, while a message or choice text is still pending. Otherwise
// it hands the text over, starts the wait and, when a choice command follows directly, starts that
// choice in the same step.
bool EventRunner::cmdMessage() {
    if (!pendingMessageText().empty() || !pendingChoiceText().empty()) return false;
    const std::string expanded = expandMessageText(text(0));
    waitingForMessage = true;
    messageWaitKind() = 1;
    messageWaitRunner() = this;
    // Empty pending text means that no message is pending, so an empty message is handed over as
    // one blank; lastMessageText() keeps the real, empty text.
    pendingMessageText() = expanded.empty() ? std::string(" ") : expanded;
    lastMessageText() = expanded;
    messageOpenDelay() = g_variableStore.getNumber(kVarIdSystemValues + 10);
    // The Game.ini options "MainText_to_ClipBoard" and "ClipBoard_Use" both on: the message goes to
    // the clipboard with its escapes in source form.
    if (g_mainTextToClipboard >= 1 && g_clipboardUse >= 1) copyTextToClipboard(expandEscapeBlocks(expanded));
    // A close request (command 105) closes the message that is showing; one left from before this
    // message does not reach it.
    messageCloseAtOnce() = 0;
    const std::vector<EventCommand>* list = commandList();
    const size_t next = static_cast<size_t>(commandIndex) + 1;
    if (list && next < list->size() && !(*list)[next].args.empty() && (*list)[next].args[0] == 102) {
        // Moves the runner's position onto the choice, so that the choice counts as the command
        // now running.
        ++commandIndex;
        currentCommand = &(*list)[next];
        messageWithChoice() = 1;
        choiceClosedUnderMessage() = 0;
        if (!startChoice((*list)[next])) messageWithChoice() = 0;
    }
    return true;
}

// Example: a word of 0x132 gives 2 choices, cancel bits 3 and so cancel case 1, and options 1.
// Returns false when there was nothing to choose, which makes cmdMessage take back its
// message-with-choice flag.
bool EventRunner::startChoice(EventCommand choice) {
    const int32_t word = choice.args.size() > 1 ? choice.args[1] : 0;
    choiceCloseAtOnce() = 0;
    choiceCount() = word & 0x0F;
    for (int k = 0; k < 10; ++k) choiceTexts()[k].clear();
    bool allEmpty = true;
    for (size_t k = 0; k < choice.texts.size(); ++k) {
        const std::string expanded = expandText(choice.texts[k]);
        // Each text adds a line break, so the pending text is not empty even when all the choices
        // are; the all-empty path must clear it, or the next cmdMessage would be refused. Texts
        // after the tenth go in here but not into choiceTexts().
        pendingChoiceText() += expanded + "\n";
        if (k < 10) choiceTexts()[k] = expanded;
        if (!expanded.empty()) allEmpty = false;
    }
    waitingForMessage = true;
    choiceCancelCase() = ((word >> 4) & 0x0F) - 2;
    choiceOptions() = (word >> 8) & 0x0F;
    choiceWaitRunner() = this;
    choiceResultSlot() = choice.indent;
    if (allEmpty) {
        // Nothing to show: the cancel case is taken at once.
        choiceCloseAtOnce() = 1;
        messageCloseAtOnce() = 0;
        pendingChoiceText().clear();
        // The branch gets the cancel bits as they stand, without the 2 taken off above. A command
        // without texts comes here too.
        setBranchAt(choice.indent, (word >> 4) & 0x0F);
        waitingForMessage = false;
        return false;
    }
    return true;
}

bool EventRunner::cmdDebugText() {
    const std::string& x = text(0);
    // This directive does not return: the box is shown and the same text then goes on to the debug
    // log below.
    if (x.rfind("MessageBox:", 0) == 0) platform::showMessageBox("Message", expandText(x.substr(11)));
    if (x.rfind("PictureWatch:", 0) == 0) {
        std::string numberText;
        const bool on = parseSwitch(x.substr(13), &numberText);
        const int32_t picture = leadingInteger(expandText(numberText));
        if (on) {
            g_pictureWatchSet.insert(picture);
            appendDebugLine(formatUiText(u"# 開始 ﾋﾟｸﾁｬ番号監視 %d", picture));
        } else {
            g_pictureWatchSet.erase(picture);
            appendDebugLine(formatUiText(u"# 終了 ﾋﾟｸﾁｬ番号監視 %d", picture));
        }
        return true;
    }
    if (x.rfind("ValWatch:", 0) == 0) {
        std::string numberText;
        const bool on = parseSwitch(x.substr(9), &numberText);
        int32_t id = leadingInteger(expandText(numberText));
        // IDs that mean "this event" are turned into fixed ones now, so the watch stays on the
        // event that asked. With map event 5 an ID ending in 3 becomes kVarIdMapSelf + 53; with
        // common event 12 one ending in 07 becomes kVarIdCommonSelf + 1207.
        if (id >= kVarIdThisMapEventSelf && id < kVarIdThisMapEventSelf + 100000) {
            if (mapEventId == -1) {
                reportRunnerError(formatUiText(u"マップEvのセルフ変数に格納しようとしましたが、呼出元マップEv"
                                               u"がありませんでした => %d",
                                               id),
                                  currentEventLocationText(), std::string());
                return true;
            }
            id = kVarIdMapSelf + mapEventId * 10 + id % 10;
        } else if (id >= kVarIdThisCommonSelf && id < kVarIdThisCommonSelfEnd) {
            id = kVarIdCommonSelf + commonEventId * 100 + id % 100;
        } else if (id >= kVarIdThisEventProperty && id < kVarIdThisEventPropertyEnd) {
            id = kVarIdMapEventProperty + mapEventId * 10 + id % 10;
        }
        if (on) {
            g_valWatchSet.insert(id);
            appendDebugLine(formatUiText(u"# 開始 変数監視=> %d", id));
        } else {
            g_valWatchSet.erase(id);
            appendDebugLine(formatUiText(u"# 停止 変数監視=> %d", id));
        }
        return true;
    }
    if (g_debugWindowOpen != 1) return true;
    std::string line = replaceAll(expandText(x), "\n", "\r\n");
    g_debugLogText += utf8ToCodePage(expandEscapeBlocks(line), gameLocaleName());
    std::string location = " -->[";
    if (g_currentMapEventId != -1) location += "MapEv" + std::to_string(g_currentMapEventId) + "/";
    if (g_currentCommonEventId != -1) location += formatUiText(u"ｺﾓﾝ%d/", g_currentCommonEventId);
    location += formatUiText(u"%d行]", g_currentCommandLine);
    g_debugLogText += utf8ToCodePage(location, gameLocaleName());
    g_debugLogText += "\r\n";
    g_debugLogChanged = 1;
    return true;
}
