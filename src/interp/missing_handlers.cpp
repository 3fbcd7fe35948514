#include "interp/missing_handlers.h"

// Every command code has its handler now; the list stays, empty, for codes that may come later.

std::span<const MissingHandler> missingHandlers() {
    return {};
}

const MissingHandler* findMissingHandler(int32_t code) {
    for (const MissingHandler& entry : missingHandlers())
        if (code >= entry.firstCode && code <= entry.lastCode) return &entry;
    return nullptr;
}
