#pragma once
// A map event as a character: a copy of its definition and of the page in force. The map state holds
// one per map event, by value, in the map's event order.
//
// What is here is what the map state needs to hold and place its events; the page choice, the
// triggers, the autonomous movement and the parallel runs are added with the event behaviour.
#include <cstdint>
#include <memory>
#include <vector>

#include "data/event_records.h"
#include "interp/event_runner.h"
#include "map/game_character.h"

class Game_Event : public Game_Character {
  public:
    // A default event (id -1): what a save with more events than the map pads the list with.
    Game_Event();
    // Builds the event of a map and places it on its tile.
    Game_Event(int32_t mapId, std::shared_ptr<const MapEvent> definition);

    // The page choice.
    void refresh() override;
    // Once per frame from the map state's update.
    void update();

    int32_t mapId = -1;
    std::vector<EventRunner> parallelRunners;
    int32_t currentPage = -1;
    EventPage page;
    int32_t trigger = 0;
    uint8_t startPending = 0;
    // The map event as the map file defines it, pages included. Definitions never change while a map
    // is shown, so the event and its copies (save snapshots) share one; never null.
    std::shared_ptr<const MapEvent> definition;
    std::vector<EventCommand> commands;
    int32_t eraseRemaining = -1;
    int32_t eraseFrames = -1;
    int32_t eraseStartOpacity = 0;
};

// Appends n default events (id -1) to the list.
void appendDefaultGameEvents(std::vector<Game_Event>& events, std::size_t n);
