#pragma once
// The character the user steers, with its five followers. What is here is what the map and the
// characters' steps need of it (the followers, the step record); input, triggers, the camera and the
// followers' walk are added with the player's behaviour.
#include <cstdint>
#include <vector>

#include "map/game_character.h"

class Game_Player : public Game_Character {
  public:
    Game_Player();

    // Full opacity and no blending.
    void refresh() override;
    // Notes a step for the followers: while they are gathered as the gathered step, otherwise at the
    // front of the step history.
    void recordStep(int32_t d);

    uint8_t movedThisFrame = 0;
    uint8_t followersGathered = 0;
    int32_t gatheredStep = 0;
    std::vector<Game_Character> followers;
};

// The one player of the running game (defined with the other globals of static storage).
extern Game_Player g_player;
