#pragma once
// The event runner: runs one list of event commands across frames. It keeps the position in the list,
// the waits that hold it back, the state of open branches and loops, the runner it has called (its
// child) and the identity of the event it works for. Every command handler is an operation of the
// runner it runs in; handlers answer true (done, go on) or false (stop for this frame).
//
// The runner never keeps a pointer into a list that can move: its commands are its own copy, a common
// event named by index (looked up in g_commonEvents on every access) or an outside list whose owner
// guarantees it for the length of the run. Children are held through stable heap storage.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/common_event.h"
#include "data/event_records.h"
#include "state/character_property_seam.h"

// Where a runner's command list lives.
enum class CommandSource : uint8_t {
    None,         // idle
    Own,          // ownCommands
    CommonEvent,  // g_commonEvents[commonListIndex].commands
    External,     // a list owned elsewhere (a map event's page), valid for the run
};

inline constexpr int kBranchLevels = 500;
inline constexpr int32_t kBranchClosed = -100;
inline constexpr int32_t kEndlessLoopCount = 2000000000;
inline constexpr int kMaxCallDepth = 500;
// Hard cap on the nesting of the whole call chain (calls by name report past kMaxCallDepth, stop here).
inline constexpr int kMaxChainDepth = 1000;
inline constexpr int kCommandsPerFrameLimit = 5000000;
inline constexpr int kNoWaitCharacter = -1000;

class EventRunner {
  public:
    EventRunner();
    ~EventRunner();
    // Member by member; children are copied deeply and their parent pointers set to the copy. An
    // open text-input field is not copied (the copy has none); a move takes it over.
    EventRunner(const EventRunner& other);
    EventRunner& operator=(const EventRunner& other);
    EventRunner(EventRunner&& other) noexcept;
    EventRunner& operator=(EventRunner&& other) noexcept;

    // ---- life cycle ----
    void start(bool main);
    void clear();
    // Starts a run of a copy of a list (map-event pages, reserved and auto-started common events).
    void beginOwnRun(std::vector<EventCommand> commands, int32_t mapEvent, int32_t commonEvent);
    // Starts a run of a common event's own list (no copy).
    void beginCommonEventRun(int32_t commonEvent, int32_t mapEvent);
    // Starts a run of a list owned elsewhere; the owner keeps it alive and in place for the run.
    void beginExternalRun(const std::vector<EventCommand>* commands, int32_t mapEvent, int32_t commonEvent);
    void update();
    bool executeCommands();
    void finish();
    void checkAutoStart();
    // The list being run; null while idle or when the list it names is gone.
    const std::vector<EventCommand>* commandList() const {
        switch (commandSource) {
            case CommandSource::Own:
                return &ownCommands;
            case CommandSource::CommonEvent:
                if (commonListIndex < 0 || static_cast<size_t>(commonListIndex) >= g_commonEvents.size())
                    return nullptr;
                return &g_commonEvents[static_cast<size_t>(commonListIndex)].commands;
            case CommandSource::External:
                return externalCommands;
            case CommandSource::None:
                break;
        }
        return nullptr;
    }
    bool isIdle() const { return commandSource == CommandSource::None; }

    // ---- operand access ----
    int32_t getNumber(int32_t id);
    std::string getString(int32_t id);
    void setNumber(int32_t id, int32_t value);
    void setString(int32_t id, const std::string& value);
    // Integer argument k of the current command (args[0] is the code); 0 when missing.
    int32_t arg(size_t k) const;
    // Text k of the current command; empty when missing.
    const std::string& text(size_t k) const;
    int indent() const { return currentCommand ? currentCommand->indent : 0; }
    // branchState of an indent level; reads of a level outside 0..499 give kBranchClosed.
    int32_t branchAt(int level) const;
    void setBranchAt(int level, int32_t value);

    // ---- utilities ----
    void findBlockEnd();
    std::optional<CharacterSelector> findCharacter(int32_t operand);
    // Text with its codes expanded for this run: its calling map event, its common event and the map
    // it started on (the plain form every command uses).
    std::string expandText(const std::string& text);
    // The message form: a leading "@" line sets system value 0, and system strings 26 and 27 are put
    // before and after the text.
    std::string expandMessageText(const std::string& text);
    // The values-only form of the sound and call-by-name commands: only value codes are expanded, and
    // self variables are read on the map being played.
    std::string expandValuesOnly(const std::string& text);

    // ---- command handlers ----
    bool cmdMessage();
    bool startChoice(EventCommand choice);
    bool cmdBranchNumber();
    bool cmdBranchString();
    bool cmdDebugText();
    // False when a spent frame budget split its range: it goes on where it stopped when run again.
    bool cmdVariableOperation();
    void cmdLoopBreak();
    bool cmdEraseEvent();
    bool cmdGameEnd();
    bool cmdMoveRoute();
    bool cmdCallEvent();
    bool cmdCallEventByName();
    bool cmdJumpToLabel();
    bool cmdStringOperation();
    bool cmdDatabase();
    bool cmdDatabaseCsv();
    bool cmdDatabaseInsert();
    bool cmdKeyInput();
    bool cmdSound();
    bool cmdDownload();
    // Save, load and replay (220); one variable of a save slot read (221) or written (222).
    bool cmdSaveLoad();
    bool cmdReadSaveData();
    bool cmdWriteSaveData();
    bool cmdSystemExtended();
    void cmdSimulateKeyInput();
    void cmdKeyInputControl();
    void cmdPicture();
    bool cmdVariableOperationPlus();
    bool cmdEffect();
    void cmdTilePassability();
    void cmdTilesetChange();
    bool cmdChangeTiles();
    bool cmdPartyGraphics();
    bool cmdScrollScreen();
    bool cmdTransfer();
    bool cmdColorTone();
    // Returns false (retry next frame) while a message or choice window is open or a transition runs.
    bool cmdTransitionPrepare();
    bool cmdTransitionExecute();
    // A tile number operand: a literal through the chip-number conversion, a variable's value shifted
    // past the autotile slots as the game's version asks.
    int64_t tileNumberOperand(size_t index);
    // One read of the key-input command: at once from cmdKeyInput, or once a frame while inputWaiting.
    void updateInputWait();
    // Run-loop step of an open text-input field: finishes it on Escape, a simulated Enter or when
    // the field is done, writing the typed (or, cancelled, the former) text into its variable. False
    // while the field is still being typed in.
    bool updateTextInput();

    // ---- fields ----
    bool isMain = false;
    int32_t callDepth = 0;
    int32_t commandIndex = -1;
    bool waitingForMessage = false;
    bool waitingForMoves = false;
    bool inputWaiting = false;
    int32_t startMapId = 0;
    int32_t mapEventId = -1;
    int32_t commonEventId = -1;
    int32_t waitFrames = 0;
    std::vector<std::unique_ptr<EventRunner>> children;
    EventRunner* parent = nullptr;
    std::array<int32_t, kBranchLevels> branchState{};
    CommandSource commandSource = CommandSource::None;
    int32_t commonListIndex = -1;
    const std::vector<EventCommand>* externalCommands = nullptr;
    std::vector<EventCommand> ownCommands;
    std::vector<CommonEvent> autoStartCommonEvents;
    std::vector<int32_t> loopIndents;
    std::vector<int32_t> loopCounters;
    int32_t lastKeyCode = 0;
    int32_t lastPadCode = 0;
    int32_t textInputHandle = 0;
    int32_t textInputVariable = 0;
    std::string textInputText;
    int32_t textInputNoCancel = 0;
    int32_t requestedKeyCode = 0;
    int32_t downloadWaiting = 0;
    // The runner's slot in the handle table (runner_handle.h); 0 while nobody holds a handle to it.
    uint32_t handleSlot = 0;
    int32_t waitCharacter = kNoWaitCharacter;
    int32_t isParallel = 0;
    const EventCommand* currentCommand = nullptr;
    int32_t returnVariable = 0;
    int32_t returnSource = 0;
    bool waitingForScroll = false;
    // A variable-operation range that the frame budget split: the command's line and the element it
    // goes on from (-1: none).
    int32_t rangeResumeLine = -1;
    int64_t rangeResumeElement = 0;

  private:
    // The dispatch of one command; see command_dispatch.cpp.
    enum class After { GoOn, Return };
    After dispatchCommand(const EventCommand& command, bool* result);
    bool runInlineBranchHeader(const EventCommand& command);
    void runLoopEnd(const EventCommand& command);
    void runNextPass();
    void runCountedLoopStart(const EventCommand& command);
    void runReserveEvent();
    void runStringOperationForm(int32_t target);
    int32_t absoluteId(int32_t id, bool forString = false) const;
    bool runWaitChecks();
    void passReturnValue();
    void appendCommonEventChild(int32_t commonEvent);
    // Deletes the text input field this runner opened, if any, and marks the input abandoned. The
    // text the variable had before typing is given back only where the run ends on its own
    // (`giveBackText`): a runner replaced by another run (a restart, a loaded save) leaves the variables
    // to the state that replaces them.
    void closeOwnTextInput(bool giveBackText);
    void copyFrom(const EventRunner& other);
    void copyFields(const EventRunner& other);
    void adoptChildren();
};

// A command of code -1, the end of a list.
inline EventCommand endOfListCommand() {
    EventCommand command;
    command.args = {-1};
    return command;
}

// The main runner: runs map events whose start is pending, the reserved common event and the
// automatically starting common events.
extern EventRunner g_mainEventRunner;
