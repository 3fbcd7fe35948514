#pragma once
// The character a selector of the interpreter names: a map event of the current map by its event ID,
// the player (party slot 0) or a follower (slots 1-5); null when there is none. The pointer is valid
// until the map's event list or the party changes.
#include "state/character_property_seam.h"

class Game_Character;

Game_Character* gameCharacterOf(CharacterSelector who);
