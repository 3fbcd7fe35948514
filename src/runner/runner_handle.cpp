/*
 * Resolves slot-and-generation pairs to runner addresses through one table. The table holds each
 * address and the runner holds its slot number in handleSlot, so making, releasing and moving a
 * handle must change both sides together.
 */
#include "runner/runner_handle.h"

#include <vector>

#include "runner/event_runner.h"

namespace {

struct HandleSlot {
    EventRunner* runner = nullptr;
    uint32_t generation = 1;
};

// Slots are reused once freed; their generation grows at every release, so an old handle never names
// the slot's next runner.
std::vector<HandleSlot>& slots() {
    // Allocated once and never freed, so a runner destroyed during static destruction can still
    // release its slot.
    static std::vector<HandleSlot>* table = new std::vector<HandleSlot>();
    return *table;
}
std::vector<uint32_t>& freeSlots() {
    static std::vector<uint32_t>* list = new std::vector<uint32_t>();
    return *list;
}

}  // namespace

RunnerHandle runnerHandleOf(EventRunner& runner) {
    if (runner.handleSlot != 0)
        return RunnerHandle{runner.handleSlot, slots()[runner.handleSlot - 1].generation};
    uint32_t slot = 0;
    if (!freeSlots().empty()) {
        slot = freeSlots().back();
        freeSlots().pop_back();
    } else {
        slots().push_back(HandleSlot{});
        slot = static_cast<uint32_t>(slots().size());
    }
    slots()[slot - 1].runner = &runner;
    runner.handleSlot = slot;
    return RunnerHandle{slot, slots()[slot - 1].generation};
}

EventRunner* findRunner(RunnerHandle handle) {
    if (handle.slot == 0 || handle.slot > slots().size()) return nullptr;
    const HandleSlot& entry = slots()[handle.slot - 1];
    return entry.generation == handle.generation ? entry.runner : nullptr;
}

void releaseRunnerHandle(EventRunner& runner) {
    const uint32_t slot = runner.handleSlot;
    runner.handleSlot = 0;
    if (slot == 0 || slot > slots().size()) return;
    HandleSlot& entry = slots()[slot - 1];
    entry.runner = nullptr;
    // With slot 3 at generation 1, the old handle {3, 1} now finds null and the slot's next runner
    // gets {3, 2}.
    ++entry.generation;
    freeSlots().push_back(slot);
}

void moveRunnerHandle(EventRunner& from, EventRunner& to) {
    if (&from == &to) return;
    // Frees the slot of `to` before its handleSlot is overwritten. The moved slot keeps its
    // generation, so handles already given out find the new address.
    releaseRunnerHandle(to);
    const uint32_t slot = from.handleSlot;
    from.handleSlot = 0;
    if (slot == 0 || slot > slots().size()) return;
    slots()[slot - 1].runner = &to;
    to.handleSlot = slot;
}
