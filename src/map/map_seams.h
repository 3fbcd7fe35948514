#pragma once
// Installs the map's answers into the interpreter's character-property and runner-map seams: the
// current map, its events and the party for variable IDs, and the map events, forced routes, pending
// starts, scroll and tile tables for the event runner. Operations of the event and player behaviour
// still to come keep the seams' stand-in answers.
void installMapSeams();
