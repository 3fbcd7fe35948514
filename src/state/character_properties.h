#pragma once
// Character properties by variable ID (9,100,000-9,189,999): ID mod 10 selects the property of a map
// event of the current map ((ID - 9,100,000) / 10) or of a party slot ((ID - 9,180,000) / 10, 0 the
// player, 1-5 the followers). The characters are reached through the character property seam.
#include <cstdint>
#include <string>

struct SystemValueStore;

// A map event that does not exist reads 0, a party slot beyond the followers -1.
int32_t getCharacterProperty(int32_t id);
// Writes to a missing character are dropped. A shadow write to the player or a follower also sets its
// shadow system value (36, 87-91) through store.
void setCharacterProperty(const SystemValueStore& store, int32_t id, int32_t value);
// Property 9, the graphic file name; every other property and a missing character read "<<ERROR>>".
std::string getCharacterPropertyString(int32_t id);
// Sets the graphic for property 9; anything else is ignored.
void setCharacterPropertyString(int32_t id, const std::string& value);
