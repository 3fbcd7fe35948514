#pragma once
// Where the variable store meets the map scene: the current map's ID and the characters (map events of
// the current map, the player and the followers) whose properties variable IDs 9,100,000-9,189,999
// read and write. The map scene installs its operations with setCharacterPropertySeam when the
// program's globals are built; a store used without a map (the interpreter's own tests) sees map 0,
// no map events, no party (every property read gives 0 or -1, every
// write is dropped).
#include <cstdint>
#include <string>

// One character: a map event of the current map by its event ID, or a party slot (0 the player,
// 1-5 the followers).
struct CharacterSelector {
    bool isPartySlot = false;
    int32_t number = 0;
};

// Raw fields of a character as the store reads and writes them; the store does the conversions
// (tiles, direction rules, shadow system values).
enum class CharacterField {
    HalfTileX,
    HalfTileY,
    Height,
    Direction,  // numpad code, 16-bit signed
    OffsetX,    // sub-tile pixel offset
    OffsetY,
    ShadowNumber,  // first byte of the shadow list; -1 when the list is empty (a write is then dropped)
    HasEightDirectionChip,  // 1 or 0; read only
};

struct CharacterPropertySeam {
    // The ID of the map being played (g_currentMapId of the map scene).
    int32_t (*currentMapId)() = nullptr;
    // Number of followers in the party (0-5).
    int (*followerCount)() = nullptr;
    // Whether the selected character exists (a map event with that ID on the current map, or a party
    // slot within the party).
    bool (*exists)(CharacterSelector who) = nullptr;
    int32_t (*readField)(CharacterSelector who, CharacterField field) = nullptr;
    void (*writeField)(CharacterSelector who, CharacterField field, int32_t value) = nullptr;
    // Game_Character::slideBy: moves the character by a pixel offset.
    void (*slideBy)(CharacterSelector who, int32_t dx, int32_t dy) = nullptr;
    std::string (*graphic)(CharacterSelector who) = nullptr;
    // Game_Character::setGraphic, and marks the character graphics for reloading.
    void (*setGraphic)(CharacterSelector who, const std::string& fileName) = nullptr;
};

// Installs the map scene's operations (null members fall back to the no-map answers) and returns the seam
// before.
CharacterPropertySeam setCharacterPropertySeam(const CharacterPropertySeam& seam);
// The operations in use, every member non-null.
const CharacterPropertySeam& characterPropertySeam();
