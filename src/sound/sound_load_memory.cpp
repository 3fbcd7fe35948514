/*
 * Failed files sit in a queue searched from front to back by key, while pending preparations and
 * last uses are maps by handle, emptied without touching the failures.
 */
#include "sound/sound_load_memory.h"

#include <algorithm>

bool SoundLoadMemory::failed(const SoundFileKey& key) const {
    return std::find(failures_.begin(), failures_.end(), key) != failures_.end();
}

void SoundLoadMemory::rememberFailure(const SoundFileKey& key) {
    // With neither identity nor path, keys would compare by size alone, so one failure would block
    // unrelated files.
    if (key.identity.size < 0 && key.path.empty()) return;
    if (failed(key)) return;
    // At the limit the oldest failure goes, so that file can be read again.
    if (failures_.size() >= kMostFailures) failures_.pop_front();
    failures_.push_back(key);
}

void SoundLoadMemory::awaitPreparation(int32_t handle, Preparation preparation) {
    preparations_[handle] = std::move(preparation);
}

std::optional<SoundLoadMemory::Preparation> SoundLoadMemory::endPreparation(int32_t handle) {
    auto found = preparations_.find(handle);
    if (found == preparations_.end()) return std::nullopt;
    Preparation preparation = std::move(found->second);
    preparations_.erase(found);
    return preparation;
}

void SoundLoadMemory::used(int32_t handle) {
    // Counting starts at 1, which leaves 0 to mean never used.
    uses_[handle] = ++useClock_;
}

uint64_t SoundLoadMemory::lastUse(int32_t handle) const {
    auto found = uses_.find(handle);
    return found == uses_.end() ? 0 : found->second;
}

void SoundLoadMemory::forget(int32_t handle) {
    preparations_.erase(handle);
    uses_.erase(handle);
}

// The use clock runs on, so later uses still get higher numbers.
void SoundLoadMemory::forgetHandles() {
    preparations_.clear();
    uses_.clear();
}
