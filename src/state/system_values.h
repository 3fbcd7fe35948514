#pragma once
// System values (variable IDs 9,000,000 + N) and system strings (9,900,000 + N): the runtime's settings
// and state as game data reads and writes them. The variable store forwards those IDs here. Most values
// are fields of the game-system state the store points at; the others belong to the subsystem that owns
// them and are read or changed through it.
#include <string>

class GameSystemState;

inline constexpr int kSystemValueIdBase = 9000000;
inline constexpr int kSystemStringIdBase = 9900000;
// The runtime version game data sees as system value 115 (version x 100).
inline constexpr int kRuntimeVersionTimes100 = 314;

// The store side of an access: the game-system state the store points at (null reads 0 everywhere)
// and whether the store is the live one. The map scroll and the sound manager's volume corrections
// change only through the live store; other effects on live objects happen for any store.
struct SystemValueStore {
    GameSystemState* systemState = nullptr;
    bool isLive = false;
};

int getSystemValue(const SystemValueStore& store, int n);
void setSystemValue(const SystemValueStore& store, int n, int value);
// A system string; an N that names none reads as the empty string, and writes to it are ignored.
std::string getSystemString(int n);
void setSystemString(int n, const std::string& value);
