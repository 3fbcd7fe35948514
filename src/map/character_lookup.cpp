/*
 * Resolves a selector to a pointer into the live player, follower or event storage, without
 * copying the character.
 */
#include "map/character_lookup.h"

#include "map/game_player.h"
#include "map/map_state.h"

Game_Character* gameCharacterOf(CharacterSelector who) {
    if (!who.isPartySlot) {
        const int index = findMapEventIndex(g_mapState.map, who.number);
        // The index comes from the map data, so it is checked against the live event list too.
        if (index < 0 || static_cast<std::size_t>(index) >= g_mapState.events.size()) return nullptr;
        return &g_mapState.events[static_cast<std::size_t>(index)];
    }
    if (who.number == 0) return &g_player;
    if (who.number >= 1 && static_cast<std::size_t>(who.number) <= g_player.followers.size())
        return &g_player.followers[static_cast<std::size_t>(who.number - 1)];
    return nullptr;
}
