#pragma once
// Frame statistics, once per drawn frame: the drawn frames per second, the window caption that the
// information display mode asks for (the game's title with the key hints, or a line of frame rates),
// a notice in the caption for a few seconds after the window's scale changed, the replay's play time
// and, in test play while F8 is held, the overlay that lists what is loaded and running.
#include <cstdint>
#include <string>

#include "app/frame_pacing.h"

// Called by the frame step for every drawn frame, after the text-input boxes and before the last
// screen filter stage. The clock gives the time and the measured frame rate; the other overload
// takes the platform's clock.
void updateFrameStats();
void updateFrameStats(FrameClock& clock);

// The drawn frames per second of the last completed second.
int drawnFramesPerSecond();
// Forgets the statistics' state, as at program start (tests).
void resetFrameStats();

// The caption texts, from the current settings, scene control and "Game.ini" values.
std::string plainCaption();
std::string shortFrameRateLine(int drawnFps, int internalFps, int frameSkipIndex);
// The slowest update time of the last frames as text ("40.0ms") followed by one symbol per
// millisecond, thinning out as the time grows: at most 10 "|", 5 "■" and 6 "★".
std::string updateTimeBar(int64_t updateMicroseconds);
// A replay's play time at 60 frames a second: "hh:mm:ss".
std::string replayTimeText(int32_t frames);
