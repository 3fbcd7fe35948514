#pragma once
// The appearance conditions of a map-event page.
#include <cstdint>

#include "data/event_records.h"

// How page conditions read a number by variable ID. The variable store installs its reader here;
// until one is installed, IDs below 1,000,000 are literals and every other ID reads 0.
using VariableNumberReader = std::int32_t (*)(std::int32_t variableId);
VariableNumberReader setPageConditionNumberReader(VariableNumberReader reader);

// True when the page's conditions hold for the map event eventId. Conditions are tested in order
// and the first one not in use ends the test with true.
bool checkEventPageConditions(const EventPage& page, std::int32_t eventId);
