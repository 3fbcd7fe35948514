#include "save/save_manager.h"

#include <cstdio>
#include <utility>

#include "base/shared_globals.h"

void SaveManager::moveFrom(SaveManager& other) {
    slotCache.clear();
    slotCache = std::move(other.slotCache);
    other.slotCache.clear();
    loadedPaths.clear();
    loadedPaths = std::move(other.loadedPaths);
    other.loadedPaths.clear();
    missingPaths.clear();
    missingPaths = std::move(other.missingPaths);
    other.missingPaths.clear();
    currentLoadPath = std::move(other.currentLoadPath);
    other.currentLoadPath.clear();
    pendingWrites.clear();
    pendingWrites = std::move(other.pendingWrites);
    other.pendingWrites.clear();
    writesAwaitingRoom.clear();
    writesAwaitingRoom = std::move(other.writesAwaitingRoom);
    other.writesAwaitingRoom.clear();
}

void SaveManager::clearSlots() {
    slotCache.clear();
    loadedPaths.clear();
    missingPaths.clear();
}

SaveState& SaveManager::entry(const std::string& path) {
    auto found = slotCache.find(path);
    if (found != slotCache.end()) return found->second;
    return slotCache.try_emplace(path).first->second;
}

std::string saveFileName(int32_t slot, const std::string& name) {
    // The name is formed in a buffer of 256 bytes, its terminating zero included; a longer name is
    // refused rather than cut, so that it never addresses another file.
    char buffer[256];
    int length = slot == 0 ? std::snprintf(buffer, sizeof buffer, "%s", name.c_str())
                           : std::snprintf(buffer, sizeof buffer, "%s%.2i.sav", name.c_str(), slot);
    if (length < 0 || length >= static_cast<int>(sizeof buffer)) return std::string();
    // A name with a zero byte inside ends there, as the formatting does.
    return std::string(buffer, static_cast<size_t>(length));
}

std::string savePathFor(int32_t slot, const std::string& name) {
    std::string file = saveFileName(slot, name);
    if (file.empty()) return std::string();
    return g_exeFolder + file;
}
