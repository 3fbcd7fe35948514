#pragma once
// Run-time errors in game data: shown over the running game, logged, and the game goes on.
#include <string>

// Shows a report of up to three parts and appends it to "Game_ErrorLog.txt". When flushPendingSaves
// is set, pending save slots are written first.
void showErrorReport(bool flushPendingSaves, std::string part1, std::string part2, std::string part3);

// The text naming the event command now running, for use as one part of a report.
std::string currentEventLocationText();
