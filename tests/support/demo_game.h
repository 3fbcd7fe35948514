#pragma once
// The demo game that `make run` plays, written from the fixture writers: a meadow map with a path,
// flowers, a wall, trees and an animated pond painted at write time; a looping theme (Ogg Vorbis
// written at write time) as BGM row 0 and a chime as SE row 0; an opening event that gives the player
// its chip and a friend who follows, sets a few variables, starts the theme, shows a title string
// picture and a badge picture, greets the player in the message window and asks a question in the
// choice window (the answer goes into V3), then moves the badge. On the map, the villager (map event
// 1, tile 8,5) chimes, counts the talks in V4 and speaks with a colour code and a star icon, then
// offers to save to slot 1, load slot 1, or nothing; the signpost (map event 2, tile 3,5) gives a hint,
// or in test play runs a command on a party member who cannot exist, so the error report shows.
#include <string>

// Writes the folder; false with a reason when a file cannot be written.
bool writeDemoGame(const std::string& folder, std::string* error = nullptr);
