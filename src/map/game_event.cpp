#include "map/game_event.h"

Game_Event::Game_Event() {
    id = -1;
    passThrough = 1;
}

Game_Event::Game_Event(int32_t mapId_, const MapEvent& definition_) : mapId(mapId_), definition(definition_) {
    id = definition.id;
    erased = 0;
    passThrough = 1;
    moveTo(definition.x, definition.y, 0);
    if (!definition.pages.empty()) {
        const uint8_t options = definition.pages.front().moveRoute.optionBits;
        if (options & 0x40) {
            cellY = static_cast<int32_t>(2 * int64_t{definition.y} - 1);
            drawY = restY();
        }
        if (options & 0x80) {
            cellX = static_cast<int32_t>(2 * int64_t{definition.x} - 1);
            drawX = restX();
        }
    }
    refresh();
}

void Game_Event::refresh() {}

void Game_Event::update() {
    updateFrame();
}

void appendDefaultGameEvents(std::vector<Game_Event>& events, std::size_t n) {
    events.reserve(events.size() + n);
    for (std::size_t i = 0; i < n; ++i) events.emplace_back();
}
