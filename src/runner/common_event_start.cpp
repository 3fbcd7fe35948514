/*
 * Decides from an event's trigger and one variable whether its slot should hold a runner, then
 * fills or empties the slot. A slot that already holds a runner is left alone, so repeated checks
 * do not restart it.
 */
#include "runner/common_event_start.h"

#include "data/common_event.h"
#include "state/variable_store.h"

bool commonEventConditionHolds(int op, int32_t v, int32_t c) {
    switch (op) {
        case 0:
            return v > c;
        case 1:
            return v >= c;
        case 2:
            return v == c;
        case 3:
            return v <= c;
        case 4:
            return v < c;
        case 5:
            return v != c;
        case 6:
            // With c = 6, v = 7 holds and v = 5 does not; c = 0 holds for every v.
            return (v & c) == c;
        default:
            return false;
    }
}

bool commonEventStartConditionHolds(const CommonEvent& event, int32_t number) {
    // For event 12, a self variable id leaving 5 modulo 100 becomes kVarIdCommonSelf + 1205.
    int32_t id = event.conditionVariable;
    // The event's own self variable, by its absolute ID.
    if (id >= kVarIdThisCommonSelf && id < kVarIdThisCommonSelfEnd)
        id = kVarIdCommonSelf + 100 * number + id % 100;
    // The map being played: a string read of a runner may have left its start map as the override.
    g_variableStore.mapOverride = -1;
    const int32_t value = g_variableStore.getNumber(id);
    // A trigger of 34 gives operator 2 here and start kind 2 in shouldRun.
    return commonEventConditionHolds(event.trigger >> 4, value, event.conditionValue);
}

namespace {

bool shouldRun(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= g_commonEvents.size()) return false;
    const CommonEvent& event = g_commonEvents[static_cast<size_t>(index)];
    const int kind = event.trigger & 15;
    if (kind == 3) return true;
    return kind == 2 && commonEventStartConditionHolds(event, index);
}

}  // namespace

void checkCommonEventStart(CommonEventSlot& slot) {
    if (!shouldRun(slot.commonEventIndex)) {
        // Drops runners even midway, so a later start begins with a new one.
        slot.runners.clear();
        return;
    }
    if (!slot.runners.empty()) return;
    EventRunner& runner = slot.runners.emplace_back();
    runner.callDepth = 0;
    runner.isMain = false;
    runner.clear();
    runner.isParallel = 1;
}
