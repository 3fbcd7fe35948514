#include "state/variable_store_save.h"

#include <algorithm>

#include "base/escape_conversions.h"
#include "base/game_random.h"
#include "base/save_cursor.h"
#include "data/common_event.h"
#include "state/variable_store.h"

namespace {

// Counts a save may hold for the variable sets and the common events.
constexpr int32_t kMaxSavedSetCount = 9999;
constexpr int32_t kMaxSavedCommonEventCount = 10000;

void writeText(const std::string& text) {
    g_saveCursor.writeText32(text);
}

bool readText(std::string& text) {
    SaveBufferCursor& c = g_saveCursor;
    if (!(c.version < kSaveVersionTextLength32 ? c.readText16(text) : c.readText32(text))) return false;
    if (c.version < kSaveVersionCurrentTextEscapes) text = upgradeTextEscapes(std::move(text));
    return true;
}

// A signed 32-bit count. Negative or above maxCount: false without the overrun flag (a damaged part,
// not a short one). A count whose elements, each at least elementBytes long, cannot fit in what
// remains would run out of bytes anyway: it fails at once with the overrun flag, before anything is
// sized to it.
// Both count readers leave the count 0 when they fail, so no path uses an unread count.
bool readCountField(int32_t& count, int32_t maxCount, int32_t elementBytes) {
    count = 0;
    SaveBufferCursor& c = g_saveCursor;
    int32_t stored;
    if (!c.readI32(stored)) return false;
    if (stored < 0 || stored > maxCount) return false;
    if (int64_t{stored} * elementBytes > int64_t{c.remaining()}) return c.fail();
    count = stored;
    return true;
}

bool readByteCount(size_t& count, int32_t elementBytes) {
    count = 0;
    uint8_t n;
    if (!g_saveCursor.readU8(n)) return false;
    if (int32_t{n} * elementBytes > g_saveCursor.remaining()) return g_saveCursor.fail();
    count = n;
    return true;
}

bool readValues(std::vector<int32_t>& values, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (!g_saveCursor.readI32(values[i])) return false;
    return true;
}

}  // namespace

bool Game_VariableStore::save() const {
    SaveBufferCursor& c = g_saveCursor;
    // Reading the state gives the generator one first if it has none yet.
    c.writeI32(gameRandom(GameRandomRead));

    c.writeI32(static_cast<int32_t>(mapSelfVariables.size()));
    for (const auto& events : mapSelfVariables) {
        c.writeI32(static_cast<int32_t>(events.size()));
        for (const auto& slots : events) {
            const uint8_t n = static_cast<uint8_t>(slots.size());
            c.writeU8(n);
            for (size_t i = 0; i < n; ++i) c.writeI32(slots[i]);
        }
    }

    c.writeI32(static_cast<int32_t>(variableSets.size()));
    for (const auto& set : variableSets) {
        c.writeI32(static_cast<int32_t>(set.size()));
        for (int32_t v : set) c.writeI32(v);
    }

    c.writeI32(static_cast<int32_t>(stringVariables.size()));
    for (const std::string& s : stringVariables) writeText(s);

    c.writeI32(static_cast<int32_t>(commonSelfNumbers.size()));
    for (const auto& numbers : commonSelfNumbers) {
        const uint8_t n = static_cast<uint8_t>(numbers.size());
        c.writeU8(n);
        for (size_t i = 0; i < n; ++i) c.writeI32(numbers[i]);
    }

    c.writeI32(static_cast<int32_t>(commonSelfStrings.size()));
    for (const auto& strings : commonSelfStrings) {
        const uint8_t n = static_cast<uint8_t>(strings.size());
        c.writeU8(n);
        for (size_t i = 0; i < n; ++i) writeText(strings[i]);
    }
    return true;
}

bool Game_VariableStore::load(bool intoLiveGame) {
    SaveBufferCursor& c = g_saveCursor;
    // Lists are resized below: cell pointers taken before are stale from here on.
    ++g_variableStoreGeneration;

    int32_t randomState;
    if (!c.readI32(randomState)) return false;
    if (intoLiveGame) gameRandom(GameRandomSet, static_cast<uint32_t>(randomState));

    int32_t mapCount;
    if (!readCountField(mapCount, INT32_MAX, 4)) return false;
    mapSelfVariables.resize(static_cast<size_t>(mapCount));
    for (auto& events : mapSelfVariables) {
        int32_t eventCount;
        if (!readCountField(eventCount, INT32_MAX, 1)) return false;
        events.resize(static_cast<size_t>(eventCount));
        for (auto& slots : events) {
            size_t n;
            if (!readByteCount(n, 4)) return false;
            slots.resize(n);
            if (!readValues(slots, n)) return false;
        }
    }

    int32_t setCount;
    if (!readCountField(setCount, kMaxSavedSetCount, 4)) return false;
    variableSets.resize(static_cast<size_t>(setCount));
    for (auto& set : variableSets) {
        int32_t n;
        if (!readCountField(n, INT32_MAX, 4)) return false;
        // A set sized from the system database keeps its size; the part past the saved values is 0.
        if (set.size() < static_cast<size_t>(n)) set.resize(static_cast<size_t>(n));
        if (!readValues(set, static_cast<size_t>(n))) return false;
        std::fill(set.begin() + n, set.end(), 0);
    }

    int32_t stringCount;
    if (!readCountField(stringCount, INT32_MAX, 2)) return false;
    if (stringVariables.size() < static_cast<size_t>(stringCount))
        stringVariables.resize(static_cast<size_t>(stringCount));
    for (int32_t i = 0; i < stringCount; ++i)
        if (!readText(stringVariables[static_cast<size_t>(i)])) return false;
    for (size_t i = static_cast<size_t>(stringCount); i < stringVariables.size(); ++i)
        stringVariables[i].clear();

    // Common events added to the game since the save keep (or get) their self variables.
    const size_t gameCommonEvents = g_commonEvents.size();
    int32_t numberCount;
    if (!readCountField(numberCount, kMaxSavedCommonEventCount, 1)) return false;
    if (static_cast<size_t>(numberCount) < gameCommonEvents) {
        commonSelfNumbers.resize(gameCommonEvents);
        for (size_t i = static_cast<size_t>(numberCount); i < gameCommonEvents; ++i)
            commonSelfNumbers[i].resize(kCommonSelfSlots, 0);
    } else {
        commonSelfNumbers.resize(static_cast<size_t>(numberCount));
    }
    for (int32_t e = 0; e < numberCount; ++e) {
        auto& numbers = commonSelfNumbers[static_cast<size_t>(e)];
        size_t n;
        if (!readByteCount(n, 4)) return false;
        numbers.resize(n);
        if (!readValues(numbers, n)) return false;
    }

    int32_t stringListCount;
    if (!readCountField(stringListCount, kMaxSavedCommonEventCount, 1)) return false;
    if (static_cast<size_t>(stringListCount) < gameCommonEvents) {
        commonSelfStrings.resize(gameCommonEvents);
        for (size_t i = static_cast<size_t>(stringListCount); i < gameCommonEvents; ++i)
            commonSelfStrings[i].resize(kCommonSelfStringSlots);
    } else {
        commonSelfStrings.resize(static_cast<size_t>(stringListCount));
    }
    for (int32_t e = 0; e < stringListCount; ++e) {
        auto& strings = commonSelfStrings[static_cast<size_t>(e)];
        size_t n;
        if (!readByteCount(n, 2)) return false;
        strings.resize(n);
        for (std::string& s : strings)
            if (!readText(s)) return false;
    }
    return true;
}
