#pragma once
// Command codes whose handlers come with later work. The dispatch runs each as a command that does
// nothing and goes on, so whole games run from their start; this one table names them all.
#include <cstdint>
#include <span>

struct MissingHandler {
    int32_t firstCode;
    int32_t lastCode;     // inclusive
    const char* command;  // what the code does
    const char* comesWith;
};

std::span<const MissingHandler> missingHandlers();
// The entry that covers the code, or null.
const MissingHandler* findMissingHandler(int32_t code);
