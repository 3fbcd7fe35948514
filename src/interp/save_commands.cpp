// The save commands: 220 saves the game to a slot or a named file, loads it back or loads it to replay
// its recorded input; 221 reads one variable of a save without loading it; 222 writes one. The save
// manager does the work; the handlers choose the file, check its name and hand over.
#include <string>

#include "base/error_report.h"
#include "base/path_helpers.h"
#include "base/string_helpers.h"
#include "runner/event_runner.h"
#include "runner/runner_links.h"
#include "save/save_manager.h"
#include "state/runner_globals.h"
#include "state/variable_ids.h"
#include "state/variable_store.h"
#include "uitext/ui_text.h"

namespace {

const std::string kDefaultSaveStem = "Save/SaveData";

// A file name from a string: the stored backslash form 0x01 0x02 0x01 and doubled backslashes become
// single backslashes.
std::string fileNameFromString(std::string name) {
    for (std::string next; (next = replaceAll(name, "\x01\x02\x01", "\\")) != name;) name = next;
    for (std::string next; (next = replaceAll(name, "\\\\", "\\")) != name;) name = next;
    return name;
}

struct SaveFileChoice {
    int32_t slot = 0;
    std::string name;
};

void reportNegativeSlot() {
    reportRunnerError(translateUiTextCopy(u"ERROR -1番目以下のデータを読みに行っています"),
                      currentEventLocationText(), std::string());
}

}  // namespace

bool EventRunner::cmdSaveLoad() {
    writePendingSaveSlots();
    // Everything the command needs is taken now: a load replaces the lists the command lives in.
    const int32_t operation = arg(1);
    SaveFileChoice file;
    const std::string asText = getString(arg(2));
    if (asText != kVariableErrorText) {
        file.name = fileNameFromString(asText);
    } else {
        file.slot = getNumber(arg(2));
        file.name = kDefaultSaveStem;
    }
    if (!isSafeGamePath(1, file.name)) {
        reportPathOutsideGameFolder(file.name);
        return true;
    }
    if (operation < 0 || operation > 2) return true;
    // A negative slot would save to one file ("-01") and load from none: refused for every operation.
    if (file.slot < 0) {
        reportNegativeSlot();
        return true;
    }
    switch (operation) {
        case 0:
            saveGameToSlot(file.slot, file.name);
            break;
        case 1:
            if (isParallel >= 1) {
                reportRunnerError(
                    translateUiTextCopy(
                        u"【エラー】クラッシュの危険があるため、並列実行イベント内でのロードはできません！"),
                    currentEventLocationText(), std::string());
                break;
            }
            if (g_saveManager.loadSlot(file.slot, true, false, file.name)) {
                // The command list this runner ran may be gone with the old game: nothing of it is read
                // from here on.
                currentCommand = nullptr;
                cmdTransitionExecute();
                g_stopRunners = true;
                // The main runner is idle after the load. Its children stay until the restart refresh
                // starts it anew: the runner running now may be one of them.
                g_mainEventRunner.commandSource = CommandSource::None;
                g_mainEventRunner.commonListIndex = -1;
                g_mainEventRunner.externalCommands = nullptr;
                g_mainEventRunner.currentCommand = nullptr;
            }
            break;
        case 2:
            if (g_saveManager.loadSlot(file.slot, false, true, file.name)) g_stopRunners = true;
            break;
    }
    return true;
}

namespace {

// The file of commands 221 and 222 and the variable inside the save.
bool chooseSlotFile(EventRunner& runner, SaveFileChoice& file, int32_t& variableId) {
    const int32_t where = runner.arg(2);
    if (isValidVariableCode(where)) {
        file.slot = runner.getNumber(where);
        file.name = kDefaultSaveStem;
    } else {
        file.name = fileNameFromString(runner.getString(where));
    }
    variableId = runner.arg(3);
    if (runner.currentCommand && runner.currentCommand->args.size() >= 5 && (runner.arg(4) & 1) != 0)
        variableId = runner.getNumber(variableId);
    if (!isSafeGamePath(1, file.name)) {
        reportPathOutsideGameFolder(file.name);
        return false;
    }
    return true;
}

}  // namespace

bool EventRunner::cmdReadSaveData() {
    SaveFileChoice file;
    int32_t variableId = 0;
    if (!chooseSlotFile(*this, file, variableId)) return true;
    // A negative slot reads as the save manager's default (0, or its error text), with a report.
    if (file.slot < 0) reportNegativeSlot();
    const int32_t target = arg(1);
    if (isValidVariableCode(target)) {
        setNumber(target, g_saveManager.readSlotNumber(file.slot, variableId, file.name));
    } else {
        setString(target, g_saveManager.readSlotString(file.slot, variableId, file.name));
    }
    return true;
}

bool EventRunner::cmdWriteSaveData() {
    SaveFileChoice file;
    int32_t variableId = 0;
    if (!chooseSlotFile(*this, file, variableId)) return true;
    if (file.slot < 0) {
        reportNegativeSlot();
        return true;
    }
    const int32_t source = arg(1);
    if (isValidVariableCode(source)) {
        g_saveManager.writeSlotNumber(file.slot, variableId, getNumber(source), file.name);
    } else {
        g_saveManager.writeSlotString(file.slot, variableId, getString(source), file.name);
    }
    return true;
}
