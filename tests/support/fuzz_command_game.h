#pragma once
// The game the command fuzz target runs its inputs in: the command lists of an input (fuzzCommandLists)
// become the common events and the pages of the map events of a game with two maps, whose events start
// in parallel, by themselves, on the decide key and on touch; the game folder holds small pictures, a
// window skin, sounds, a movie, the font its texts are drawn in and two saves to load (one written by
// this program, one of an old format), and the texts name a loopback HTTP server of this process. The run steps frames with keys
// pressed, inside a guarded game folder.
//
// One game serves every input of a process: the folder is written and the runtime started on it
// once (graphics, fonts, the audio device and the MIDI synthesiser with them). Before each input
// the folder is brought back to its start (only what the last input changed is written again) with
// the input's common events and maps, and the game is restarted as the restart command and F12
// restart it: the restart reads the data again and makes the game-wide objects anew. What the
// runtime keeps for the whole process across a restart and an input can change (the random state, the
// reset cause, the window and the pointer's visibility, the music rows' volumes, the input record, the
// download job's values, the once-per-process reports, the frame-skip and proxy settings, ...) is put
// back as a new process has it (fuzz_game_state.h), so an input gives the same result whatever ran
// before it. The game's own end (the program told to end: a damaged data file, a save without a map
// loaded into the game) ends the run, not the process.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "data/event_records.h"
#include "runner/frame_budget.h"
#include "support/runtime_harness.h"

// The plan of the fuzz game for the lists: common events, the two maps and their events, and the
// database rows naming the window images and sounds that runGuardedCommands writes beside it.
GameFolderPlan fuzzGamePlan(const std::vector<std::vector<EventCommand>>& lists);

// Does what every run shares, once: the network of its own, the loopback server, the guarded game
// folder with its files and saves (a run of the game writes one), and the runtime started on it. Later
// calls do nothing.
void prepareFuzzCommandGame();

// Runs the command lists that the bytes describe from the game's start for a number of frames with keys
// pressed; the findings of the guard, empty when nothing outside the game folder was touched. The
// frames' time budget is counted in the commands run, and each frame ends with the sweeps its writes
// started and waits for a download's worker, so that a run ends the same in every process. The
// game's state (its variables, say) stays as the run left it until the next run. A run the game ended
// returns as any other (fuzzGameState tells it).
std::string runGuardedCommands(std::span<const std::uint8_t> bytes, int frames);

// The clock the frames' time budget is measured on during runs (null: the harness's own, which counts
// the commands run, each as about what it takes on an idle machine, so that a frame ends after the same
// commands in every process, however busy the machine).
void setFuzzFrameClock(FrameBudgetClock clock);

// With the check on, each run compares, right after the game's restart, what a game can read (every
// system value and system string but those that follow the clock, the variables, strings and self
// variables, the player, the databases, the window), what the runtime keeps outside the state the
// restart replaces (keptRuntimeState: what would reach the run through its frames, such as the music
// rows' volumes) and the files of the folder with what they were at the reset of a run of nothing once
// the game was set up, as a new process has them; a difference is one of the run's findings: something
// a run left behind that a new process would not have. Off at first; it costs a walk of the folder per
// run.
void setFuzzStateCheck(bool on);

// What the game holds now, as text: what a game can read and what the runtime keeps (as the check
// compares them), the number of error reports of the last run, whether the game ended it, the font
// layer's reports, and the files of the game folder with a hash of each (of a save, of what it holds
// without the scramble keys the clock chose). The guarded folder's path and the loopback server's
// address, each process's own, stand replaced wherever they occur, in the files' bytes too. Two runs of
// one input give the same text whatever ran before each, in any process.
std::string fuzzGameState();

// Moves this thread (and the threads it starts later) into a network of its own that has only the
// loopback device, so that a download named by fuzzed data reaches nothing but this machine. False
// when the system refuses (no privilege); runGuardedCommands then leaves downloads out.
bool isolateNetwork();
