#pragma once
// A map event as a character: the page in force chosen by the pages' conditions, its trigger
// (0 decide key, 1 autorun, 2 parallel, 3 player touch, 4 event touch), its own movement, the runner of
// a parallel page and the erase fade. The map state holds one per map event, by value, in the map's
// event order.
#include <cstdint>
#include <memory>
#include <vector>

#include "data/event_records.h"
#include "map/game_character.h"
#include "runner/event_runner.h"

class Game_Event final : public Game_Character {
  public:
    // A default event (id -1): what a save with more events than the map pads the list with.
    Game_Event();
    // Builds the event of a map and places it on its tile.
    Game_Event(int32_t mapId, std::shared_ptr<const MapEvent> definition);

    // The page choice: the highest page whose conditions hold takes effect.
    void refresh() override;
    // Once per frame from the map state's update.
    void update();

    // No graphic or pass-through, on a cell the tiles let one stand on: the player walks over it.
    bool isWalkOver();
    // Asks the main runner to start this event, unless it has no commands or is being erased.
    void start();
    // The per-frame start test of the autorun and event-touch triggers.
    void checkStart();
    // Event touch from the cell (x, y) the event moves to.
    void touchPlayerFrom(int32_t x, int32_t y);
    // The event's steps that first test for touching the player: direction d (1..9).
    void stepTouching(int32_t d, bool turnFirst);
    void stepRandomTouching();
    void stepTowardPlayerTouching();
    void stepForwardTouching();
    // Runs the event's route (movement type 1), touching steps included.
    void runPageRoute();
    // Horizontal (1) and vertical (2) range extension of the page in cells; 0 without a page.
    int32_t rangeExtension(int axis) const;

    int32_t mapId = -1;
    std::vector<EventRunner> parallelRunners;
    int32_t currentPage = -1;
    int32_t trigger = 0;
    uint8_t startPending = 0;
    // The map event as the map file defines it, pages included. Definitions never change while a map
    // is shown, so the event and its copies (save snapshots) share one; never null.
    std::shared_ptr<const MapEvent> definition;
    // The page in force, read from the shared definition rather than copied (a map of many events
    // would otherwise copy every page's command list on entry); a default page when none is.
    const EventPage& page() const;
    // The command list of the page in force; empty when no page is.
    const std::vector<EventCommand>& commands() const;
    int32_t eraseRemaining = -1;
    int32_t eraseFrames = -1;
    int32_t eraseStartOpacity = 0;

  protected:
    void beforeStep(int32_t d) override;

  private:
    // Set while the event takes one of its touching steps.
    bool touchingSteps_ = false;
};

// Appends n default events (id -1) to the list.
void appendDefaultGameEvents(std::vector<Game_Event>& events, std::size_t n);

// True when a command list holds a command to run: every stored list ends with its end marker
// (code -1), and a list of that marker alone is empty.
bool hasCommandsToRun(const std::vector<EventCommand>& commands);

// Whether the main event runner is running a list (its map events and the player wait meanwhile).
bool mainRunnerBusy();

// Set by the frame step around the map update of its restart refresh (after a restart, a save load
// and a test-play data reload): the page choice then keeps the events' graphics and movement settings.
extern uint8_t g_keepEventAppearance;
