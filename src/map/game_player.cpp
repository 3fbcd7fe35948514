#include "map/game_player.h"

Game_Player::Game_Player() {
    id = -2;
    isPlayer = 1;
    diagonalFallback = 1;
    // The player is built before the game-system state (construction order): its extra graphic
    // takes system value 36 at its first update.
    extraGraphicLoaded = -1;
    followers.resize(5);
    for (int k = 0; k < 5; ++k) {
        Game_Character& f = followers[static_cast<std::size_t>(k)];
        f.id = -3 - k;
        f.passThrough = 1;
        f.isFollower = 1;
    }
}

void Game_Player::refresh() {
    opacity = 255;
    blendMode = 0;
}

void Game_Player::recordStep(int32_t d) {
    if (followersGathered)
        gatheredStep = d;
    else
        stepHistory.insert(stepHistory.begin(), d);
    stepRecorded = 1;
}
