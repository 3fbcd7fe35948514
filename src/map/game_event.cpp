#include "map/game_event.h"

namespace {

const std::shared_ptr<const MapEvent>& emptyDefinition() {
    static const std::shared_ptr<const MapEvent> empty = std::make_shared<const MapEvent>();
    return empty;
}

}  // namespace

Game_Event::Game_Event() : definition(emptyDefinition()) {
    id = -1;
    passThrough = 1;
}

Game_Event::Game_Event(int32_t mapId_, std::shared_ptr<const MapEvent> definition_)
    : mapId(mapId_), definition(definition_ ? std::move(definition_) : emptyDefinition()) {
    const MapEvent& d = *definition;
    id = d.id;
    erased = 0;
    passThrough = 1;
    moveTo(d.x, d.y, 0);
    if (!d.pages.empty()) {
        const uint8_t options = d.pages.front().moveRoute.optionBits;
        if (options & 0x40) {
            cellY = static_cast<int32_t>(2 * int64_t{d.y} - 1);
            drawY = restY();
        }
        if (options & 0x80) {
            cellX = static_cast<int32_t>(2 * int64_t{d.x} - 1);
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
