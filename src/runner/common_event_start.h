#pragma once
// Start and stop of parallel common events: a slot per common event whose start kind is 2 (parallel
// while its condition holds) or 3 (parallel always) keeps the runners of that event.
#include <cstdint>
#include <vector>

#include "data/common_event.h"
#include "runner/event_runner.h"

struct CommonEventSlot {
    int32_t commonEventIndex = 0;
    std::vector<EventRunner> runners;
};

// True when the comparison operator (0 >, 1 >=, 2 ==, 3 <=, 4 <, 5 !=, 6 all bits of c set in v;
// others never) holds between v and c.
bool commonEventConditionHolds(int op, int32_t v, int32_t c);
// The start condition of a common event with the given number: its variable (its own self variable
// by number) read on the map being played, compared with its value by its operator.
bool commonEventStartConditionHolds(const CommonEvent& event, int32_t number);

// Adds one prepared, idle runner to a slot whose event should run and holds none; empties a slot
// whose event should not run. A slot naming no common event is emptied.
void checkCommonEventStart(CommonEventSlot& slot);
