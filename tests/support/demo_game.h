#pragma once
// The demo game that `make run` plays, written from the fixture writers: a meadow map with a path,
// flowers, a wall, trees and an animated pond painted at write time; a looping theme (Ogg Vorbis
// written at write time) as BGM row 0; an opening event that sets a few variables, starts the theme,
// shows a title string picture and a badge picture, greets the player in the message
// window and asks a question in the choice window (the answer goes into V3), then moves the badge.
#include <string>

// Writes the folder; false with a reason when a file cannot be written.
bool writeDemoGame(const std::string& folder, std::string* error = nullptr);
