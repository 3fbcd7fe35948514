// Commands that move a run elsewhere or end it: leave a loop, erase an event, end the game, give a
// character a move route, jump to a label. The calls are in call_commands.cpp.
#include <deque>

#include "base/error_report.h"
#include "runner/event_runner.h"
#include "runner/runner_links.h"
#include "runner/runner_map_seam.h"
#include "state/game_state_links.h"
#include "state/runner_globals.h"
#include "state/scene_control.h"
#include "state/variable_store.h"
#include "uitext/ui_text.h"

namespace {

bool isLoopEndCode(int32_t code) {
    return code == 498 || (code >= 498000 && code <= 498999);
}
bool isLoopEndForLabels(int32_t code) {
    return code == 498 || code == 498000 || code == 498001;
}
bool isLoopStartCode(int32_t code) {
    return code == 170 || code == 179 || code == 179000;
}

// Loop entry of a loop start: indent x 10 + 1 for an endless loop, indent x 10 for a counted one.
int32_t loopEntry(const EventCommand& command) {
    return command.indent * 10 + (command.args[0] == 170 ? 1 : 0);
}

int32_t codeOf(const EventCommand& command) {
    return command.args.empty() ? 0 : command.args[0];
}

}  // namespace

void EventRunner::cmdLoopBreak() {
    if (loopIndents.empty()) return;
    const std::vector<EventCommand>* list = commandList();
    if (!list) return;
    const int32_t level = loopIndents.back();
    const int32_t last = static_cast<int32_t>(list->size()) - 1;
    for (int32_t i = commandIndex + 1; i < last; ++i) {
        const EventCommand& command = (*list)[static_cast<size_t>(i)];
        if (isLoopEndCode(codeOf(command)) && command.indent == level) {
            loopIndents.pop_back();
            loopCounters.pop_back();
            commandIndex = i;
            return;
        }
    }
}

bool EventRunner::cmdEraseEvent() {
    const RunnerMapSeam& map = runnerMapSeam();
    const int32_t target = getNumber(arg(1));
    auto fadeLength = [&] { return getNumber(arg(2)) < 0 ? 0 : getNumber(arg(2)); };
    if (arg(1) <= -1) {
        if (mapEventId < 0) {
            if (commonEventId >= 0)
                reportRunnerError(
                    translateUiTextCopy(
                        u"【エラー】イベントの一時消去：コモンイベントを一時消去することはできません。"),
                    currentEventLocationText(), std::string());
            // Nothing to erase: the run goes on with the next command next frame, rather than
            // standing on this command (and reporting) for ever.
            ++commandIndex;
            return false;
        }
        if (startMapId != characterPropertySeam().currentMapId()) {
            finish();
            return false;
        }
        const int32_t frames = fadeLength();
        if (map.eventPageCount(mapEventId) >= 0) map.eraseEvent(mapEventId, frames);
        finish();
        if (isMain && callDepth == 0) checkAutoStart();
        return false;
    }
    if (map.eventPageCount(target) >= 0) map.eraseEvent(target, fadeLength());
    ++commandIndex;
    return false;
}

bool EventRunner::cmdGameEnd() {
    // The program is not ended from inside the command: the scene state -1 ends the main loop, and the
    // main routine shuts down in order (saves written, kit closed).
    g_sceneControl.g_sceneState = -1;
    finish();
    requestShutdown();
    return true;
}

bool EventRunner::cmdMoveRoute() {
    std::optional<CharacterSelector> who = findCharacter(arg(1));
    if (!who || !currentCommand || !currentCommand->moveRoute) return true;
    const MoveRoute& stored = *currentCommand->moveRoute;
    if (stored.routeFlags & 4) waitCharacter = arg(1);
    MoveRoute route = stored;
    if (gameDataVersion() >= 230) {
        // Operands that name variables are read now, with "this event" meaning the moved character.
        const int32_t savedEvent = mapEventId;
        mapEventId = who->isPartySlot ? (who->number == 0 ? -2 : -2 - who->number) : who->number;
        for (RouteCommand& step : route.commands) {
            const bool twice = step.code == 28 || step.code == 55;
            for (size_t j = 0; j < step.args.size(); ++j) {
                if (twice && j == 0) continue;
                step.args[j] = getNumber(step.args[j]);
                if (twice) step.args[j] = getNumber(step.args[j]);
            }
        }
        mapEventId = savedEvent;
    }
    const bool runTwice = g_variableStore.getNumber(kVarIdSystemValues + 50) != 0;
    runnerMapSeam().applyMoveRoute(*who, route, runTwice);
    return true;
}

bool EventRunner::cmdJumpToLabel() {
    const std::vector<EventCommand>* list = commandList();
    if (!list) return true;
    const std::string wanted = expandText(text(0));
    const int32_t size = static_cast<int32_t>(list->size());
    std::vector<int32_t> loops;   // the walk's stack of loop entries
    std::deque<int32_t> changes;  // loop entries to apply, front first; -1 leaves a loop
    auto pop = [&loops]() -> int32_t {
        if (loops.empty()) return -1;
        const int32_t top = loops.back();
        loops.pop_back();
        return top;
    };
    auto matches = [&](const EventCommand& command) {
        return codeOf(command) == 212 && !command.texts.empty() && expandText(command.texts[0]) == wanted;
    };
    int32_t label = -1;
    int phase = 1;
    for (int32_t i = 0; i < size; ++i) {
        const EventCommand& command = (*list)[static_cast<size_t>(i)];
        const int32_t code = codeOf(command);
        if (phase == 1) {
            if (i == commandIndex) {
                phase = 2;
            } else if (matches(command)) {
                label = i;
                phase = 3;
                continue;
            } else if (isLoopStartCode(code)) {
                loops.push_back(loopEntry(command));
            } else if (isLoopEndForLabels(code)) {
                pop();
            }
            if (phase == 1) continue;
        }
        if (phase == 2) {
            if (matches(command) && i != commandIndex) {
                label = i;
                break;
            }
            if (isLoopStartCode(code)) {
                loops.push_back(loopEntry(command));
                changes.push_back(loopEntry(command));
            } else if (isLoopEndForLabels(code)) {
                pop();
                changes.push_back(-1);
            }
            continue;
        }
        // Phase 3: from the earlier label up to this command, undoing newest first.
        if (i == commandIndex) break;
        if (isLoopStartCode(code)) {
            loops.push_back(loopEntry(command));
            changes.push_front(-1);
        } else if (isLoopEndForLabels(code)) {
            const int32_t entry = pop();
            if (entry >= 0) changes.push_front(entry);
        }
    }
    if (label < 0) return true;
    for (const int32_t entry : changes) {
        if (entry == -1) {
            if (!loopIndents.empty()) {
                loopIndents.pop_back();
                loopCounters.pop_back();
            }
        } else {
            loopIndents.push_back(entry / 10);
            loopCounters.push_back(entry % 10 == 1 ? kEndlessLoopCount : 0);
        }
    }
    commandIndex = label;
    return true;
}
