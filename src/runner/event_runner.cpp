/*
 * Steps through the command list of an event, frame by frame. A begin function clears the old run
 * and sets the command source, and update then loops over child runs, wait checks and commands
 * until something has to wait. Variable access turns IDs relative to the run into absolute ones
 * and goes to the store shared by the runners. Globals naming the current event, line and runner
 * are set before commands execute, so that reports can tell where they came from. Copying, moving
 * and destroying must also settle who owns an open text input, a waiting window and the runner
 * handle.
 */
#include "runner/event_runner.h"

#include <utility>

#include "base/encoding.h"
#include "base/error_report.h"
#include "base/main_globals.h"
#include "data/database_report.h"
#include "platform/text_input.h"
#include "runner/common_event_start.h"
#include "runner/frame_budget.h"
#include "runner/message_handover.h"
#include "runner/runner_handle.h"
#include "runner/runner_links.h"
#include "runner/runner_map_seam.h"
#include "state/character_property_seam.h"
#include "state/runner_globals.h"
#include "state/scene_control.h"
#include "state/variable_store.h"
#include "text/text_expansion.h"
#include "text/window_runner_links.h"
#include "uitext/ui_text.h"

namespace {

// Marks a runner-relative ID that names nothing because the run has no such event.
constexpr int32_t kNamesNothing = INT32_MIN;

int currentMapId() {
    return characterPropertySeam().currentMapId();
}

int sceneState() {
    return g_sceneControl.g_sceneState;
}

// Appends one line for a watched variable to the debug log.
void traceWatchedValue(int32_t id, const std::string& value) {
    // The ID must be absolute, as the setters pass it, because the watch set is searched for
    // exactly that number.
    if (g_debugWindowOpen < 1 || g_valWatchSet.empty() || !g_valWatchSet.count(id)) return;
    std::string line = formatUiText(u"# ValWatch=>  %d = %s", id, value.c_str());
    line += "\r\n     -->[";
    if (g_currentMapEventId != -1) line += "MapEv" + std::to_string(g_currentMapEventId) + "/";
    if (g_currentCommonEventId != -1) line += formatUiText(u"ｺﾓﾝ%d/", g_currentCommonEventId);
    line += formatUiText(u"%d行]", g_currentCommandLine);
    // The line is put together in UTF-8 and converted in one piece before it joins the log.
    g_debugLogText += utf8ToCodePage(line, gameLocaleName());
    g_debugLogText += "\r\n";
    g_debugLogChanged = 1;
}

}  // namespace

EventRunner::EventRunner() {
    branchState.fill(0);
}

EventRunner::~EventRunner() {
    // The error report reads the running chain through g_currentRunner: never leave it dangling.
    if (g_currentRunner == this) g_currentRunner = nullptr;
    // A window that closes later must not find its way back to a runner that no longer exists, and
    // the handle must stop leading to it.
    forgetWaitingRunner(this);
    releaseRunnerHandle(*this);
    // An open text input is abandoned: the variable gets the text it had before typing. The platform
    // keeps its field table for the whole process, so this is safe also while the program's static
    // objects are destroyed; the variable store outlives every runner (it is constructed before them).
    closeOwnTextInput(true);
}

// A handle of 0 means that this runner has no field open, so calling it twice does no harm. The
// destructor asks for the old text back; assignment and start drop the field without touching the
// variable.
void EventRunner::closeOwnTextInput(bool giveBackText) {
    if (textInputHandle == 0) return;
    g_textInputActive = 0;
    platform::deleteTextInput(textInputHandle);
    g_textInputState = -1;
    textInputHandle = 0;
    if (giveBackText) setString(textInputVariable, textInputText);
}

void EventRunner::copyFrom(const EventRunner& o) {
    copyFields(o);
    // Ends the child runs this runner had. The copies made next are whole trees, since the copy
    // constructor brings each child's own children along.
    children.clear();
    for (const auto& child : o.children) children.push_back(std::make_unique<EventRunner>(*child));
    ownCommands = o.ownCommands;
    autoStartCommonEvents = o.autoStartCommonEvents;
    // The kit field stays with the runner that opened it: a copy (a save snapshot) that goes away
    // must not delete the field the live runner is still waiting on.
    textInputHandle = 0;
    // The download job knows the original by its handle and would never release a copy's wait.
    downloadWaiting = 0;
    adoptChildren();
}

void EventRunner::copyFields(const EventRunner& o) {
    isMain = o.isMain;
    callDepth = o.callDepth;
    commandIndex = o.commandIndex;
    waitingForMessage = o.waitingForMessage;
    waitingForMoves = o.waitingForMoves;
    inputWaiting = o.inputWaiting;
    startMapId = o.startMapId;
    mapEventId = o.mapEventId;
    commonEventId = o.commonEventId;
    waitFrames = o.waitFrames;
    parent = o.parent;
    branchState = o.branchState;
    commandSource = o.commandSource;
    commonListIndex = o.commonListIndex;
    // Only the pointer is copied: both runners then read the same outside list, which has to
    // outlive them both. A list of the runner's own is handled by the callers of this method.
    externalCommands = o.externalCommands;
    loopIndents = o.loopIndents;
    loopCounters = o.loopCounters;
    lastKeyCode = o.lastKeyCode;
    lastPadCode = o.lastPadCode;
    textInputHandle = o.textInputHandle;
    textInputVariable = o.textInputVariable;
    textInputText = o.textInputText;
    textInputNoCancel = o.textInputNoCancel;
    requestedKeyCode = o.requestedKeyCode;
    downloadWaiting = o.downloadWaiting;
    waitCharacter = o.waitCharacter;
    isParallel = o.isParallel;
    // The pointer refers to the run of the other runner. Until a new command is set, arg gives 0
    // and text gives an empty string.
    currentCommand = nullptr;
    returnVariable = o.returnVariable;
    returnSource = o.returnSource;
    waitingForScroll = o.waitingForScroll;
    rangeResumeLine = o.rangeResumeLine;
    rangeResumeElement = o.rangeResumeElement;
}

// Needed after each copy or move: the children still name the runner they came from as their
// parent.
void EventRunner::adoptChildren() {
    for (auto& child : children) child->parent = this;
}

EventRunner::EventRunner(const EventRunner& other) {
    copyFrom(other);
}

EventRunner& EventRunner::operator=(const EventRunner& other) {
    // Without this test a self-assignment would clear the children before copying them.
    if (this == &other) return *this;
    // This runner's own run ends here: a window it waits for must not write into the copied run, and
    // a text input field it opened goes with it.
    forgetWaitingRunner(this);
    closeOwnTextInput(false);
    // Has to follow the closing above, because it overwrites the handle and the old field could
    // then no longer be deleted.
    copyFrom(other);
    return *this;
}

EventRunner::EventRunner(EventRunner&& other) noexcept {
    *this = std::move(other);
}

EventRunner& EventRunner::operator=(EventRunner&& other) noexcept {
    if (this == &other) return *this;
    // The children are moved, never copied: a copy of a child with an open text input would delete
    // that field when it went away. This runner's own run ends here, and a field it opened with it (a
    // restart puts a fresh runner in the main runner's place).
    closeOwnTextInput(false);
    // Takes over the other runner's text input handle too, so this runner's own field must be
    // closed by now.
    copyFields(other);
    children = std::move(other.children);
    ownCommands = std::move(other.ownCommands);
    autoStartCommonEvents = std::move(other.autoStartCommonEvents);
    other.textInputHandle = 0;  // the field now belongs to this runner
    // The old wait is dropped first. The other way round, the wait just taken over from the other
    // runner would be forgotten with it.
    forgetWaitingRunner(this);
    moveWaitingRunner(&other, this);
    moveRunnerHandle(other, *this);
    adoptChildren();
    return *this;
}

void EventRunner::start(bool main) {
    // A run started again (a test play's data refresh) ends the field the old run had open.
    closeOwnTextInput(false);
    callDepth = 0;
    isMain = main;
    if (main) {
        autoStartCommonEvents.clear();
        // Only the low four bits of the trigger count, so 0x01 and 0x21 both qualify. The events
        // are copied, and later changes to the common events do not reach this list until the next
        // start.
        for (const CommonEvent& event : g_commonEvents)
            if ((event.trigger & 0x0F) == 1) autoStartCommonEvents.push_back(event);
    }
    clear();
}

// Leaves commandIndex, callDepth and the auto-start list alone. The begin functions set the index
// themselves after calling this.
void EventRunner::clear() {
    // The run ends: a window still open for it closes later without writing into the next run.
    forgetWaitingRunner(this);
    startMapId = 0;
    mapEventId = -1;
    commonEventId = -1;
    waitingForMessage = waitingForMoves = inputWaiting = false;
    waitFrames = 0;
    commandSource = CommandSource::None;
    commonListIndex = -1;
    externalCommands = nullptr;
    children.clear();
    // Zeroes the first 50 levels; the constructor is what zeroes the whole array.
    std::fill(branchState.begin(), branchState.begin() + 50, 0);
    loopIndents.clear();
    loopCounters.clear();
    lastKeyCode = lastPadCode = 0;
    returnVariable = returnSource = 0;
    rangeResumeLine = -1;
}

// The commands arrive by value and then belong to this run, so it goes on unchanged if the event
// they came from is altered meanwhile.
void EventRunner::beginOwnRun(std::vector<EventCommand> commands, int32_t mapEvent, int32_t commonEvent) {
    // Resets mapEventId to -1. checkAutoStart passes that very field in, which works because the
    // parameter is a copy made before the reset.
    clear();
    ownCommands = std::move(commands);
    startMapId = currentMapId();
    mapEventId = mapEvent;
    commonEventId = commonEvent;
    commandSource = CommandSource::Own;
    commandIndex = 0;
}

void EventRunner::beginCommonEventRun(int32_t commonEvent, int32_t mapEvent) {
    clear();
    startMapId = currentMapId();
    mapEventId = mapEvent;
    commonEventId = commonEvent;
    // Only the index of the common event is kept, not its commands, unlike in beginOwnRun.
    commandSource = CommandSource::CommonEvent;
    commonListIndex = commonEvent;
    commandIndex = 0;
}

void EventRunner::beginExternalRun(const std::vector<EventCommand>* commands, int32_t mapEvent,
                                   int32_t commonEvent) {
    clear();
    startMapId = currentMapId();
    mapEventId = mapEvent;
    commonEventId = commonEvent;
    // A null list gives a run without a source. Otherwise the caller keeps ownership, and the list
    // must live until finish or clear drops the pointer.
    commandSource = commands ? CommandSource::External : CommandSource::None;
    externalCommands = commands;
    commandIndex = 0;
}

void EventRunner::finish() {
    commandSource = CommandSource::None;
    commonListIndex = -1;
    externalCommands = nullptr;
    commandIndex = -1;
    rangeResumeLine = -1;
    loopIndents.clear();
    loopCounters.clear();
    // On a reset the map is left alone, and mapEventId keeps its value.
    if (g_resetRequested) return;
    // Only the outermost main run gives the map event its facing back. Setting the ID to -1
    // afterwards keeps a second finish from doing it again.
    if (isMain && callDepth == 0 && mapEventId >= 0 && runnerMapSeam().eventPageCount(mapEventId) >= 0) {
        runnerMapSeam().restoreEventFacing(mapEventId);
        mapEventId = -1;
    }
}

// Starts at most one run per call, in a fixed order: the reserved common event, then a pending map
// event, then the first auto-start event whose condition holds.
void EventRunner::checkAutoStart() {
    runnerMapSeam().refreshEventsIfRequested();
    if (g_reservedCommonEvent >= 0) {
        const int32_t reserved = g_reservedCommonEvent;
        // Cleared before the run begins, so that a reservation starts one run only. A number
        // beyond the list is dropped, and this call then starts nothing else.
        g_reservedCommonEvent = -1;
        if (static_cast<size_t>(reserved) < g_commonEvents.size())
            beginOwnRun(g_commonEvents[static_cast<size_t>(reserved)].commands, mapEventId, reserved);
        return;
    }
    std::vector<EventCommand> pageCommands;
    const int32_t pending = runnerMapSeam().takePendingEvent(&pageCommands);
    if (pending >= 0) {
        // An empty page still gets a list with an end command, so the run has something to finish
        // on.
        if (pageCommands.empty()) pageCommands.push_back(endOfListCommand());
        beginOwnRun(std::move(pageCommands), pending, -1);
        return;
    }
    // The first match wins. Events further down get their turn only when a later check finds the
    // ones before them not holding.
    for (const CommonEvent& event : autoStartCommonEvents) {
        const bool holds = commonEventStartConditionHolds(event, event.number);
        if (holds) {
            beginOwnRun(event.commands, -1, event.number);
            return;
        }
    }
}

void EventRunner::passReturnValue() {
    if (returnVariable == 0) return;
    // The last two digits of the source ID choose the kind: a source ending in 07 is passed as
    // text, one ending in 12 as a number.
    const int32_t slot = returnSource % 100;
    if (slot >= 5 && slot <= 9)
        setString(returnVariable, getString(returnSource));
    else
        setNumber(returnVariable, getNumber(returnSource));
    // Cleared so that the value is handed over once; 0 stands for no return value wanted.
    returnVariable = returnSource = 0;
}

// True when the run may execute commands now. The first wait that still holds ends the check, so
// the later ones are not looked at and waitFrames does not count down meanwhile.
bool EventRunner::runWaitChecks() {
    if (!updateTextInput()) return false;
    if (downloadWaiting != 0 || waitingForMessage) return false;
    if (g_sceneControl.transitionHoldsGame()) return false;
    if (waitCharacter != kNoWaitCharacter) {
        // The character is looked up afresh at each check. If it no longer exists, the wait ends
        // instead of holding the run forever.
        std::optional<CharacterSelector> who = findCharacter(waitCharacter);
        if (who && runnerMapSeam().forcedRouteActive(*who)) return false;
        waitCharacter = kNoWaitCharacter;
    }
    if (waitingForMoves) {
        if (runnerMapSeam().anyForcedRouteActive()) return false;
        waitingForMoves = false;
    }
    if (waitingForScroll) {
        if (runnerMapSeam().scrollRunning()) return false;
        waitingForScroll = false;
    }
    // Returns false even if this very update ends the wait, so the commands go on at the next
    // check.
    if (inputWaiting) {
        updateInputWait();
        return false;
    }
    if (waitFrames > 0) {
        // With 5 frames to wait and a step of 2 the count goes 5, 3, 1, -1: three checks are held
        // back and the fourth lets the run go on.
        waitFrames -= g_frameStep;
        return false;
    }
    if (runnerMapSeam().transferToOtherMapPending() || sceneState() == 0) return false;
    return true;
}

void EventRunner::update() {
    if (g_stopRunners || g_resetRequested) return;
    // Set here for reports made before the first command, and again further down because the
    // update of a child overwrites them.
    g_currentMapEventId = mapEventId;
    g_currentCommonEventId = commonEventId;
    g_currentCommandLine = commandIndex;
    for (;;) {
        if (g_resetRequested) return;
        // A frame past its time budget ends here; the next frame goes on from this point.
        if (g_frameBudgetSpent) return;
        // The counter is shared by the runners and goes up with each pass of this loop, including
        // passes that only serve a child.
        if (++g_commandsThisFrame > kCommandsPerFrameLimit) {
            const int64_t ms = frameElapsedMicroseconds() / 1000;
            std::string timing;
            // The timing line is added only for a slow frame: from 17 ms on at a step of 1, and
            // from 34 ms on at a step of 2.
            if (ms >= 17 * static_cast<int64_t>(g_frameStep))
                timing = formatUiText(
                    u"1フレームの処理時間が %d "
                    u"msになっています、1フレームの処理はなるべく%dms以下にしてください",
                    static_cast<int>(ms), 16 * g_frameStep);
            reportRunnerError(
                translateUiTextCopy(
                    u"1フレームあたりの処理が500万回を越えました！ 無限ループに入った疑いがあります"),
                timing, currentEventLocationText());
            // The short wait makes runWaitChecks end this runner's frame, which breaks an endless
            // loop without ending the run. The count starts anew so that the report does not
            // repeat at once.
            waitFrames = 3;
            g_commandsThisFrame = 0;
        }
        // Children run before this runner's own commands, and only the first one is updated. When
        // it ends and another is left, that one waits for the next update; when it was the last,
        // this run goes on in the same frame.
        if (!children.empty()) {
            children.front()->update();
            if (g_stopRunners || g_resetRequested || sceneState() <= 0) return;
            if (children.front()->isIdle()) {
                // The return value is passed on before the finished child is removed.
                passReturnValue();
                children.erase(children.begin());
            }
            if (!children.empty()) return;
        }
        if (!runWaitChecks()) return;
        if (isIdle()) {
            // Only the outermost main run looks for new events. If one was started, the second
            // test fails and its first command runs in this same pass.
            if (isMain && callDepth == 0) checkAutoStart();
            if (isIdle()) return;
        }
        g_currentMapEventId = mapEventId;
        g_currentCommonEventId = commonEventId;
        g_currentCommandLine = commandIndex;
        runnerMapSeam().requestMapRefresh();
        // Set right before the commands, since a child updated above may have put itself here.
        g_currentRunner = this;
        const bool result = executeCommands();
        if (!result || sceneState() <= 0 || g_resetRequested) return;
        // Missing reads are gathered while the commands run and reported once with the current
        // line, however many there were.
        if (g_dbMissingReadCount >= 1) {
            reportRunnerError(formatUiText(u"Ev%d Common%d Line%d DBの存在しない部分を読みに行こうとしました",
                                           mapEventId, commonEventId, commandIndex),
                              std::string(), std::string());
            g_dbMissingReadCount = 0;
        }
        // Leaves before the step, so that the index still points at the command where the runners
        // were stopped.
        if (g_stopRunners) return;
        ++commandIndex;
    }
}

// A map event owns ten self variables and a common event a hundred. For map event 12 an ID ending
// in 3 becomes kVarIdMapSelf + 123, and for common event 7 one ending in 42 becomes
// kVarIdCommonSelf + 742. IDs outside the relative ranges pass unchanged.
int32_t EventRunner::absoluteId(int32_t id, bool forString) const {
    // Map-event self variables hold numbers only: the string accessors hand 1,100,000+ to the store
    // as it is, which names no string there.
    if (!forString && id >= kVarIdThisMapEventSelf && id < kVarIdThisMapEventSelf + 100000)
        return mapEventId < 0 ? kNamesNothing : kVarIdMapSelf + mapEventId * 10 + id % 10;
    if (id >= kVarIdThisCommonSelf && id < kVarIdThisCommonSelfEnd)
        return commonEventId < 0 ? kNamesNothing : kVarIdCommonSelf + commonEventId * 100 + id % 100;
    if (id >= kVarIdThisEventProperty && id < kVarIdThisEventPropertyEnd)
        return mapEventId < 0 ? kNamesNothing : kVarIdMapEventProperty + mapEventId * 10 + id % 10;
    return id;
}

int32_t EventRunner::getNumber(int32_t id) {
    // Numbers below the first variable ID stand for themselves, so callers can pass an operand
    // without knowing whether it is a literal or a variable.
    if (id < kVarIdMapSelf) return id;
    const int32_t target = absoluteId(id);
    if (target == kNamesNothing) return 0;
    // Set before each access because the store is shared and another runner may have left its own
    // start map there.
    g_variableStore.mapOverride = startMapId;
    return g_variableStore.getNumber(target);
}

std::string EventRunner::getString(int32_t id) {
    const int32_t target = absoluteId(id, true);
    // A missing event shows up as the error text here, while getNumber gives 0 for the same case.
    if (target == kNamesNothing) return kVariableErrorText;
    g_variableStore.mapOverride = startMapId;
    return g_variableStore.getString(target);
}

void EventRunner::setNumber(int32_t id, int32_t value) {
    const int32_t target = absoluteId(id);
    // Nothing is stored without the event. Only the self variables of a map event are reported;
    // the other relative IDs are dropped silently.
    if (target == kNamesNothing) {
        if (id >= kVarIdThisMapEventSelf && id < kVarIdThisMapEventSelf + 100000)
            reportRunnerError(
                formatUiText(
                    u"マップEvのセルフ変数に格納しようとしましたが、呼出元マップEvがありませんでした => %d",
                    id),
                currentEventLocationText(), std::string());
        return;
    }
    // The test repeats part of the one in traceWatchedValue so that the number is not turned into
    // text when nothing is watched.
    if (g_debugWindowOpen >= 1 && !g_valWatchSet.empty()) traceWatchedValue(target, std::to_string(value));
    g_variableStore.mapOverride = startMapId;
    g_variableStore.setNumber(target, value);
}

void EventRunner::setString(int32_t id, const std::string& value) {
    const int32_t target = absoluteId(id, true);
    if (target == kNamesNothing) return;
    traceWatchedValue(target, value);
    g_variableStore.mapOverride = startMapId;
    g_variableStore.setString(target, value);
}

int32_t EventRunner::arg(size_t k) const {
    return currentCommand ? currentCommand->arg(k) : 0;
}

const std::string& EventRunner::text(size_t k) const {
    // A static string, because the method returns a reference that must stay valid after the call.
    static const std::string empty;
    if (!currentCommand || k >= currentCommand->texts.size()) return empty;
    return currentCommand->texts[k];
}

// Levels outside the array read as closed, and setBranchAt ignores them, so nesting that goes too
// deep never touches memory beyond it.
int32_t EventRunner::branchAt(int level) const {
    if (level < 0 || level >= kBranchLevels) return kBranchClosed;
    return branchState[static_cast<size_t>(level)];
}

void EventRunner::setBranchAt(int level, int32_t value) {
    if (level < 0 || level >= kBranchLevels) return;
    branchState[static_cast<size_t>(level)] = value;
}

void EventRunner::findBlockEnd() {
    const std::vector<EventCommand>* list = commandList();
    if (!list) return;
    const int level = indent();
    const int32_t size = static_cast<int32_t>(list->size());
    for (int32_t i = commandIndex + 1; i < size; ++i) {
        if ((*list)[static_cast<size_t>(i)].indent == level) {
            // Stops one short, because update adds 1 after the command. From index 10, with the
            // next command of the same indent at 15, the index becomes 14 and the run goes on at
            // 15.
            commandIndex = i - 1;
            return;
        }
    }
    // No command of that indent: the list is malformed; leave it past its end, where the run finishes.
    commandIndex = size - 1;
}

std::optional<CharacterSelector> EventRunner::findCharacter(int32_t operand) {
    const int32_t r = getNumber(operand);
    const CharacterPropertySeam& characters = characterPropertySeam();
    CharacterSelector who;
    // The values -3 to -7 give the numbers 1 to 5, and -2 gives 0, each with the first selector
    // field true. Below -7 there is no character.
    if (r <= -3) {
        if (r < -7) return std::nullopt;
        who = CharacterSelector{true, -r - 2};
    } else if (r == -2) {
        who = CharacterSelector{true, 0};
    } else if (r == -1) {
        // -1 means the event of this run, so a run without a map event finds nobody.
        if (mapEventId < 0) return std::nullopt;
        who = CharacterSelector{false, mapEventId};
    } else {
        who = CharacterSelector{false, r};
    }
    if (!characters.exists(who)) return std::nullopt;
    return who;
}

std::string EventRunner::expandText(const std::string& source) {
    return expandTextCodes(mapEventId, commonEventId, startMapId, false, false, nullptr, nullptr, false, source);
}

std::string EventRunner::expandMessageText(const std::string& source) {
    // Both strings are read anew at each call and passed by address, so these locals must live
    // until the expansion returns.
    const std::string prefix = g_variableStore.getString(kVarIdSystemStrings + 26);
    const std::string suffix = g_variableStore.getString(kVarIdSystemStrings + 27);
    return expandTextCodes(mapEventId, commonEventId, startMapId, false, true, &prefix, &suffix, true, source);
}

std::string EventRunner::expandValuesOnly(const std::string& source) {
    // Takes the map of the moment, where the two methods above use the map on which the run
    // started.
    return expandTextCodes(mapEventId, commonEventId, characterPropertySeam().currentMapId(), true, false, nullptr,
                           nullptr, false, source);
}

void releaseRunnerWaitingForWindow(EventRunner& runner) {
    // The run does not continue inside this call; the next runWaitChecks no longer stops at the
    // message.
    runner.waitingForMessage = false;
}

void setWaitingRunnerBranch(EventRunner& runner, int level, int32_t value) {
    // A level outside the branch array is ignored, as setBranchAt checks the range.
    runner.setBranchAt(level, value);
}
