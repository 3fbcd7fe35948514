#pragma once
// Installs the map's answers into the interpreter's character-property and runner-map seams: the
// current map, its events and the party for variable IDs, and the map events, forced routes, pending
// starts, erasing, scroll and tile tables for the event runner.
#include "runner/runner_map_seam.h"

void installMapSeams();

// The live map's scroll, size and loops and the player's cell, as the seam and the frame step read them.
MapScrollView liveMapScrollView();
