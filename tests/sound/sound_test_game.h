#pragma once
// A game for the sound tests: a temporary game folder, the three sound lists in the system database
// (20 rows each, so rows 10..19 are the scratch rows), the mixer started offline, error reports
// collected, a fresh sound manager and game-system state, and the MIDI library's calls recorded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/report_test_support.h"

// The set-up and tear-down of SoundTestGame without the folder and report capture, for fixtures that
// derive from another one.
void startSoundTestWorld();
void stopSoundTestWorld();

class SoundTestGame : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

  public:
    // Writes a row of the kind's list: file name, volume, pitch, item 3.
    static void setRow(int kind, int row, const std::string& name, int volume = 0, int pitch = 0,
                       int item3 = 0);
    static int rowHandle(int kind, int row);
    // Runs the per-frame update n times.
    static void updates(int n = 1);
    static bool reported(const std::string& piece);
    // The MIDI library's calls, one text each ("play 1 4 0 -3", "volume -127", "tempo 1.00"...).
    static std::vector<std::string>& midiCalls();
    static void recordMidiCalls();

  protected:
    // Writes Data/<name>: a float WAV of `frames` frames (a quiet ramp), 48 kHz unless given.
    void writeSound(const std::string& name, int frames = 48000, int rate = 48000);

    TempGameFolder folder;
    ReportCapture capture;
};
