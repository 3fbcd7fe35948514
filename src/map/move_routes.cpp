// The route runner of a character. The route codes come with the move routes; until then a route
// has nothing to run, and a forced route ends at once so that nothing waits on it.
#include "map/game_character.h"

void Game_Character::runMoveRoute() {
    if (routeForced) {
        routeForced = 0;
        route = savedRoute;
        routeIndex = savedRouteIndex;
        savedRoute = MoveRoute();
        savedRouteIndex = 0;
    }
}
