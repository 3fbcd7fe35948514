/*
 * Brings up and takes down the global state that sound tests run on, and gives the tests ways to
 * fill and inspect it. The start opens graphics and audio before it builds the game's sound lists;
 * the stop puts default values back into the globals and shuts audio and graphics down last. In
 * between, tests write database rows, read handles and reports back, and step the fades by hand.
 * The MIDI function table starts out default-built, and recordMidiCalls replaces its entries with
 * ones that write to a shared log.
 */
#include "sound/sound_test_game.h"

#include <cstdio>

#include "base/main_globals.h"
#include "base/shared_globals.h"
#include "data/database.h"
#include "data/database_cells.h"
#include "data/game_settings.h"
#include "platform/audio/audio.h"
#include "platform/graphics/graphics.h"
#include "sound/midi_library.h"
#include "sound/sound_length_question.h"
#include "sound/sound_manager.h"
#include "state/game_system_state.h"
#include "support/database_writer.h"
#include "support/sound_fixtures.h"
#include "uitext/ui_text.h"

void SoundTestGame::SetUp() {
    startSoundTestWorld();
}

void SoundTestGame::TearDown() {
    stopSoundTestWorld();
}

void startSoundTestWorld() {
    // A failed ASSERT leaves only this function, so the steps below are skipped. GoogleTest still
    // calls TearDown then, so stopSoundTestWorld also has to cope with a partial start.
    ASSERT_TRUE(platform::startGraphics(64, 64));
    ASSERT_TRUE(platform::startAudio(platform::AudioOutput::Offline));
    // Each test's game starts with no length questions, as a restart leaves it.
    g_soundLengthQuestions.dropAll();
    g_uiLanguage = 0;
    g_frameStep = 1;
    g_midiAvailable = 1;
    g_ggs4Functions = MidiLibraryFunctions{};
    SoundTestGame::midiCalls().clear();
    setUpSoundListGame();
    g_midiPaused = false;
}

void stopSoundTestWorld() {
    g_soundManager = SoundManager();
    g_ggs4Functions = MidiLibraryFunctions{};
    g_systemDatabase = Database();
    g_gameSystemState = GameSystemState();
    g_gameSettings = GameSettings();
    platform::stopAudio();
    platform::stopGraphics();
}

void SoundTestGame::writeSound(const std::string& name, int frames, int rate) {
    std::vector<float> samples = rampStereo(frames);
    for (float& v : samples) v *= 0.1f;
    folder.writeFile(name, encodeFloatWav(samples, rate));
}

void SoundTestGame::setRow(int kind, int row, const std::string& name, int volume, int pitch, int item3) {
    // A kind's list sits one place further on in the database: kind 0 is written at 1, kind 2 at
    // 3.
    setDbString(g_systemDatabase, kind + 1, row, 0, name);
    setDbNumber(g_systemDatabase, kind + 1, row, 1, volume);
    setDbNumber(g_systemDatabase, kind + 1, row, 2, pitch);
    setDbNumber(g_systemDatabase, kind + 1, row, 3, item3);
}

int SoundTestGame::rowHandle(int kind, int row) {
    auto found = g_soundManager.rowHandles[kind].find(row);
    // Using find keeps the query from inserting a row, as operator[] would; 0 is the answer for a
    // row without a handle.
    return found == g_soundManager.rowHandles[kind].end() ? 0 : found->second;
}

void SoundTestGame::updates(int n) {
    for (int i = 0; i < n; ++i) g_soundManager.updateFades();
}

bool SoundTestGame::reported(const std::string& piece) {
    for (const std::string& report : ReportCapture::reports())
        if (report.find(piece) != std::string::npos) return true;
    return false;
}

std::vector<std::string>& SoundTestGame::midiCalls() {
    // One log serves the whole process, which is why startSoundTestWorld clears it.
    static std::vector<std::string> calls;
    return calls;
}

void SoundTestGame::recordMidiCalls() {
    MidiLibraryFunctions& f = g_ggs4Functions;
    // The lambdas capture nothing and reach the log through the static midiCalls(). The unnamed
    // fourth argument is left out of the text.
    f.play = [](int option, int id, int position, int, int shift) {
        midiCalls().push_back("play " + std::to_string(option) + " " + std::to_string(id) + " " +
                              std::to_string(position) + " " + std::to_string(shift));
    };
    f.stop = [](int) { midiCalls().push_back("stop"); };
    f.pause = [] { midiCalls().push_back("pause"); };
    f.restart = [] { midiCalls().push_back("restart"); };
    f.setMasterTempo = [](float factor) {
        char text[32];
        // Two decimals are kept, so a factor of 0.504 is logged as "tempo 0.50".
        std::snprintf(text, sizeof text, "tempo %.2f", factor);
        midiCalls().push_back(text);
    };
    f.setMasterVolume = [](int value) { midiCalls().push_back("volume " + std::to_string(value)); };
    f.addListFromMemory = [](const void*, int, int, int id) {
        midiCalls().push_back("add " + std::to_string(id));
    };
    f.deleteListItem = [](int id) { midiCalls().push_back("delete " + std::to_string(id)); };
}
