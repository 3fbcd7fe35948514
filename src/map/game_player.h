#pragma once
// The character the user steers, with its five followers. Once a frame it turns direction input into
// steps, starts the map events it touches or faces when the decide key is pressed, carries the camera,
// wraps around looping maps and runs its own route; the followers replay its recorded steps and
// slides.
#include <array>
#include <cstdint>
#include <vector>

#include "map/game_character.h"

class Game_Player final : public Game_Character {
  public:
    Game_Player();

    // Full opacity and no blending.
    void refresh() override;
    // The frame's update: readInput the direction and decide keys, advance the step in progress, the
    // followers, the camera, the looping wrap, the route and the touch at the player. True when the
    // decide key started the event in front.
    bool update(bool readInput, bool advance);
    // Notes a step for the followers: while they are gathered as the gathered step, otherwise at the
    // front of the step history.
    void recordStep(int32_t d);
    // Puts every follower on the player and empties their step and slide histories.
    void gatherFollowers();
    void updateFollowers();
    // After a transfer: the walking pattern back to rest, the facing to restore, the animation timer
    // and the loaded extra graphic reset.
    void settleAfterTransfer();

    // The trigger tests; mask[t] allows trigger t (0 decide key, 1 autorun, 2 parallel, 3 player
    // touch, 4 event touch). Each is true when it hit an event.
    using TriggerMask = std::array<uint8_t, 5>;
    bool startEventsAtPlayer(const TriggerMask& mask);
    bool startEventInFront(const TriggerMask& mask);
    bool touchEventsAt(int32_t x, int32_t y, int32_t d);

    // The save form through g_saveCursor: the player, five followers, the gathering and the histories.
    void save() const;
    bool load();

    uint8_t movedThisFrame = 0;
    uint8_t followersGathered = 0;
    int32_t gatheredStep = 0;
    std::vector<Game_Character> followers;

  private:
    bool inputAllowed(bool movingAtStart) const;
    void walkByInput();
    void wrapOnLoopingMap();
    void touchAfterSlide();
};

// The one player of the running game (defined with the other globals of static storage).
extern Game_Player g_player;
