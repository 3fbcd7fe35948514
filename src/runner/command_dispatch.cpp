// The dispatch loop and the commands it carries out itself: flags, waits, loops, branch bookkeeping and
// a few small scene commands.
#include <algorithm>
#include <cstdint>

#include "base/error_report.h"
#include "runner/common_event_compiler.h"
#include "runner/event_runner.h"
#include "runner/fast_opcodes.h"
#include "runner/frame_budget.h"
#include "runner/message_handover.h"
#include "runner/runner_links.h"
#include "runner/runner_map_seam.h"
#include "state/game_system_state.h"
#include "state/runner_globals.h"
#include "state/screen_hold.h"
#include "state/variable_store.h"
#include "uitext/ui_text.h"

namespace {

int32_t saturatingMinusOne(int32_t value) {
    return value == INT32_MIN ? INT32_MIN : value - 1;
}

// Commands whose handlers do real work (files, images, sound, text, databases, the map, called
// events): the frame's time budget is checked after each of them. The rest only move through the list
// or set a flag of the runner, and are counted toward the next look at the clock.
bool mayTakeLong(int32_t code) {
    switch (code) {
        case 101: case 102: case 106: case 112: case 121: case 122: case 123: case 124: case 125: case 126:
        case 130: case 140: case 141: case 150: case 151: case 160: case 161: case 162: case 173: case 174:
        case 175: case 177: case 178: case 201: case 210: case 211: case 220: case 221: case 222: case 240:
        case 241: case 242: case 250: case 251: case 252: case 260: case 270: case 281: case 290: case 300:
        case 10001:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool EventRunner::executeCommands() {
    --commandIndex;
    for (;;) {
        if (g_commandsThisFrame >= kCommandsPerFrameLimit || g_resetRequested) return true;
        ++commandIndex;
        g_currentCommandLine = commandIndex;
        const std::vector<EventCommand>* list = commandList();
        if (!list || commandIndex < 0 || static_cast<size_t>(commandIndex) >= list->size()) {
            // A list without its end command, or a jump beyond it: the run ends there.
            finish();
            return true;
        }
        currentCommand = &(*list)[static_cast<size_t>(commandIndex)];
        // The fast codes of compiled common events skip the dispatch table: they are most of what a
        // compiled loop runs.
        const int32_t code = currentCommand->args.empty() ? 0 : currentCommand->args[0];
        // A frame past its time budget ends after the command that spent it (the run loop stops
        // before the next one); costly commands look at the clock, cheap ones are counted.
        if (code >= kFastCommentRun) {
            if (const int ran = runFastCommands(*this, *list); ran > 0) {
                if (countTowardFrameBudget(ran)) return true;
                continue;
            }
        }
        // The plain variable operation is the most frequent command of lists run as loaded; a
        // compiled one (with jump targets) keeps the compiled arithmetic of the dispatch.
        if (code == 121 && currentCommand->compiled().jumpTargets.empty()) {
            if (const int ran = runPlainCommands(*this, *list); ran > 0) {
                if (countTowardFrameBudget(ran)) return true;
                continue;
            }
        }
        bool budgetSpent = false;
        if (code < kFastCommentRun || !runFastOpcode(*this, *currentCommand)) {
            bool result = true;
            const After after = dispatchCommand(*currentCommand, &result);
            budgetSpent = mayTakeLong(code) ? checkFrameBudget() : countTowardFrameBudget(1);
            if (after == After::Return) return result;
        } else {
            budgetSpent = countTowardFrameBudget(1);
        }
        if (++g_commandsThisFrame >= kCommandsPerFrameLimit || budgetSpent) return true;
    }
}

EventRunner::After EventRunner::dispatchCommand(const EventCommand& command, bool* result) {
    // However often a command's own loop meets an error, it reports each kind once.
    const OneReportPerKind reportsOfThisCommand;
    const int32_t code = command.args.empty() ? 0 : command.args[0];
    switch (code) {
        case -1:
        case 172:
            finish();
            return After::Return;
        case 101:
            *result = cmdMessage();
            return After::Return;
        case 102:
            if (!pendingMessageText().empty() || !pendingChoiceText().empty()) {
                *result = false;
                return After::Return;
            }
            messageWithChoice() = 0;
            choiceClosedUnderMessage() = 0;
            startChoice(command);
            return After::Return;
        case 104:
            choiceCloseAtOnce() = 1;
            return After::Return;
        case 105:
            messageCloseAtOnce() = 1;
            return After::Return;
        case 106:
            cmdDebugText();
            return After::GoOn;
        case 107:
            if (g_debugWindowOpen == 1) {
                g_debugLogText.clear();  // the memory goes back with the text
                g_debugLogChanged = 1;
            }
            return After::GoOn;
        case 111:
            if (const std::vector<int32_t>& jumps = command.compiled().jumpTargets; jumps.size() >= 12 && jumps[0] == 1)
                runCompiledNumberBranch(*this, command);
            else
                cmdBranchNumber();
            return After::GoOn;
        case 112:
            cmdBranchString();
            return After::GoOn;
        case 121:
            if (!runPreparedVariableOperation(*this, command) && !runPlainVariableOperation(*this, command) &&
                !cmdVariableOperation()) {
                *result = false;  // split by the frame budget: run again from there next frame
                return After::Return;
            }
            return After::GoOn;
        case 130:
            *result = cmdTransfer();
            return After::Return;
        case 141:
            reportRunnerError(
                translateUiTextCopy(u"【合成音声】＜エラー＞ ZELK Game "
                                    u"ForgeVer2.00より、合成音声機能は使用できなくなりました。"),
                translateUiTextCopy(u"この処理は実行されません。"), currentEventLocationText());
            return After::GoOn;
        case 151:
            *result = cmdColorTone();
            return After::Return;
        case 161:
            *result = cmdTransitionPrepare();
            return After::Return;
        case 162:
            *result = cmdTransitionExecute();
            return After::Return;
        case 160: {
            const int32_t frames = command.args.size() >= 4 ? getNumber(arg(3)) : (arg(2) & 0xFFFF);
            const bool flag = ((arg(2) >> 16) & 1) != 0;
            // Kept in the game-system state, so a loaded save chooses the same transition again.
            g_gameSystemState.transitionId = arg(1);
            g_gameSystemState.transitionFrames = frames;
            g_gameSystemState.transitionFlag = flag ? 1 : 0;
            g_sceneControl.setTransitionImage(arg(1), frames, flag);
            return After::Return;
        }
        case 170:
            loopIndents.push_back(command.indent);
            loopCounters.push_back(kEndlessLoopCount);
            return After::GoOn;
        case 171:
            cmdLoopBreak();
            return After::GoOn;
        case 173:
            *result = cmdEraseEvent();
            return After::Return;
        case 174:
            g_sceneControl.g_sceneState = 0;
            g_variableStore.setNumber(kVarIdSystemValues + 120, 2);
            finish();
            return After::Return;
        case 175:
            cmdGameEnd();
            return After::Return;
        case 176:
            runNextPass();
            return After::GoOn;
        case 177:
            freezeScreen();
            return After::Return;
        case 178:
            unfreezeScreen();
            return After::Return;
        case 179:
            runCountedLoopStart(command);
            return After::GoOn;
        case 180:
            waitFrames = getNumber(arg(1)) < 0 ? 0 : getNumber(arg(1));
            return After::Return;
        case 201:
            *result = cmdMoveRoute();
            return After::Return;
        case 202:
            waitingForMoves = true;
            return After::Return;
        case 210:
            *result = cmdCallEvent();
            return After::Return;
        case 211:
            runReserveEvent();
            return After::Return;
        case 213:
            if (command.compiled().jumpTargets.empty())
                cmdJumpToLabel();
            else
                runCompiledLabelJump(*this, command);
            return After::GoOn;
        case 240:
            cmdTilePassability();
            return After::Return;
        case 241:
            cmdTilesetChange();
            return After::Return;
        case 242:
            *result = cmdChangeTiles();
            return After::Return;
        case 230:
            g_gameSystemState.movementDuringEvents = 1;
            return After::Return;
        case 231:
            g_gameSystemState.movementDuringEvents = 0;
            return After::Return;
        case 280:
        case 1002:
            return After::Return;
        case 122:
            // Back to the run loop even when done: an opened text input is waited for there.
            *result = cmdStringOperation();
            return After::Return;
        case 123:
            *result = cmdKeyInput();
            return After::Return;
        case 124:
            cmdVariableOperationPlus();
            return After::GoOn;
        case 125:
            cmdSimulateKeyInput();
            return After::GoOn;
        case 126:
            cmdKeyInputControl();
            return After::GoOn;
        case 140:
            cmdSound();  // its result is not used
            return After::GoOn;
        case 150:
            cmdPicture();
            return After::GoOn;
        case 250:
            cmdDatabase();
            return After::GoOn;
        case 270:
            *result = cmdPartyGraphics();
            return After::Return;
        case 281:
            // Back to the run loop: a waited scroll holds the runner there until the view has arrived.
            *result = cmdScrollScreen();
            return After::Return;
        case 251:
            cmdDatabaseCsv();
            return After::GoOn;
        case 252:
            cmdDatabaseInsert();
            return After::GoOn;
        case 260:
            // Back to the run loop: a runner that now waits for the download stops there.
            *result = cmdDownload();
            return After::Return;
        case 220:
            // Back to the run loop: a load has replaced the game the list belonged to.
            *result = cmdSaveLoad();
            return After::Return;
        case 221:
            *result = cmdReadSaveData();
            return After::Return;
        case 222:
            *result = cmdWriteSaveData();
            return After::Return;
        case 290:
            *result = cmdEffect();
            return After::Return;
        case 10001:
            *result = cmdSystemExtended();
            return After::Return;
        case 300:
            *result = cmdCallEventByName();
            return After::Return;
        case 401:
        case 420:
        case 402:
        case 421:
            runInlineBranchHeader(command);
            return After::GoOn;
        case 498:
            runLoopEnd(command);
            return After::GoOn;
        case 499:
            setBranchAt(command.indent, kBranchClosed);
            return After::GoOn;
        default:
            // Comments, labels, codes without effect and fast codes without their jump targets.
            return After::GoOn;
    }
}

bool EventRunner::runInlineBranchHeader(const EventCommand& command) {
    const int32_t code = command.args[0];
    const std::vector<int32_t>& jumps = command.compiled().jumpTargets;
    const bool precomputed = (code == 401 || code == 420) && jumps.size() >= 2;
    if (precomputed && jumps[0] == 2) {
        commandIndex = jumps[1] - 1;
        return true;
    }
    if (branchAt(command.indent) == arg(1)) {
        setBranchAt(command.indent, kBranchClosed);
        return true;
    }
    if (precomputed)
        commandIndex = jumps[1] - 1;
    else
        findBlockEnd();
    return false;
}

void EventRunner::runLoopEnd(const EventCommand& command) {
    if (loopCounters.empty()) return;  // a loop end without its start: nothing to repeat
    if (loopCounters.back() <= 0) {
        loopIndents.pop_back();
        loopCounters.pop_back();
        return;
    }
    --loopCounters.back();
    const std::vector<EventCommand>& list = *commandList();
    for (int32_t i = commandIndex - 1; i >= 0; --i) {
        if (list[static_cast<size_t>(i)].indent == command.indent) {
            commandIndex = i;
            return;
        }
    }
}

void EventRunner::runNextPass() {
    if (!loopCounters.empty() && loopCounters.back() <= 0) {
        cmdLoopBreak();
        return;
    }
    if (loopIndents.empty()) return;
    --loopCounters.back();
    const std::vector<EventCommand>& list = *commandList();
    for (int32_t i = commandIndex - 1; i >= 0; --i) {
        if (list[static_cast<size_t>(i)].indent == loopIndents.back()) {
            commandIndex = i;
            return;
        }
    }
}

void EventRunner::runCountedLoopStart(const EventCommand& command) {
    loopIndents.push_back(command.indent);
    loopCounters.push_back(saturatingMinusOne(getNumber(arg(1))));
    if (getNumber(arg(1)) <= 0) cmdLoopBreak();
}

void EventRunner::runReserveEvent() {
    int64_t v = getNumber(arg(1));
    if (v >= 500000) {
        const int64_t count = static_cast<int64_t>(g_commonEvents.size());
        if (v >= 600000) {
            if (count == 0) return;
            const int64_t i = std::clamp<int64_t>(commonEventId + (v - 600100), 0, count - 1);
            v = 500000 + i;
        }
        g_reservedCommonEvent = static_cast<int>(v % 500000);
        return;
    }
    const RunnerMapSeam& map = runnerMapSeam();
    const int32_t event = static_cast<int32_t>(v);
    std::vector<EventCommand> current;
    const int32_t pageCount = map.eventPageCount(event);
    if (pageCount >= 0 && pageCount > getNumber(arg(2)) && map.eventCurrentCommands(event, &current) &&
        !current.empty() && map.eventEraseLength(event) == -1)
        map.requestEventStart(event);
}
