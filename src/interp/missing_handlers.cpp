#include "interp/missing_handlers.h"

namespace {

constexpr MissingHandler kMissingHandlers[] = {
    {220, 222, "save and load, save-slot variables", "save, load and save-slot commands"},
};

}  // namespace

std::span<const MissingHandler> missingHandlers() {
    return kMissingHandlers;
}

const MissingHandler* findMissingHandler(int32_t code) {
    for (const MissingHandler& entry : kMissingHandlers)
        if (code >= entry.firstCode && code <= entry.lastCode) return &entry;
    return nullptr;
}
