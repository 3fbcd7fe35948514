#pragma once
// What the sound manager remembers of its loads besides the handles:
// - the files whose load failed (nothing in them plays), so that a play of such a file, an effect above
//   all, which is loaded again at each play, does not read it again until it changes: a file on the disk
//   by its identity (device, inode, size and change times), an archive entry by its path and size;
// - the loads being made ready on the sound-file worker, to learn how each ends;
// - when each effect was last used, so that the effects kept loaded stay within a budget of memory, the
//   least recently used let go first.
// Everything here is bounded: the failures by kMostFailures, the rest by the handles that exist.
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>

#include "platform/files/file_identity.h"

// What tells one state of a sound file from another.
struct SoundFileKey {
    platform::FileIdentity identity;  // no file's (size -1) for an archive entry
    std::string path;                 // the path as the load opened it
    int64_t size = -1;                // the size the file layer gave

    bool operator==(const SoundFileKey& other) const {
        if (identity.size >= 0 || other.identity.size >= 0) return identity == other.identity;
        return path == other.path && size == other.size;
    }
};

class SoundLoadMemory {
  public:
    static constexpr size_t kMostFailures = 256;

    struct Preparation {
        SoundFileKey key;
        std::string name;  // the file name as game data gave it, for a report
        int kind = 0;
    };

    bool failed(const SoundFileKey& key) const;
    void rememberFailure(const SoundFileKey& key);

    void awaitPreparation(int32_t handle, Preparation preparation);
    // The load that `handle` was prepared for, now ended (and forgotten here); none when it is unknown.
    std::optional<Preparation> endPreparation(int32_t handle);

    // The effect was loaded or played now.
    void used(int32_t handle);
    // When it was last used (0: never).
    uint64_t lastUse(int32_t handle) const;
    // Forgets what is kept of a handle that is gone, or of every handle (the failures stay).
    void forget(int32_t handle);
    void forgetHandles();

    // Set by every load and every preparation that ended, cleared by whoever checks the budget.
    bool effectsChanged = false;

  private:
    std::deque<SoundFileKey> failures_;
    std::map<int32_t, Preparation> preparations_;
    std::map<int32_t, uint64_t> uses_;
    uint64_t useClock_ = 0;
};
