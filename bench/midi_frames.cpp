// MIDI at the size cap while the game's frames run, with an audio thread rendering beside them as the
// device would: the longest time the game's thread spends in what a frame does with the sound (the
// mixer's calls, the MIDI volume, position and playing state, and the start of the music), as a share
// of the frame of 16.6 ms (goal under 5 %); and the longest audio block in which the music started or
// looped, as a ratio of an ordinary block (the median) of the same run. Two files of 16 MB: dense
// notes, started again every second; and system-exclusive messages at tick 0 before a short tune,
// which loops. The time each file takes to register (checked and read on the game's thread, once) is
// printed too. And a play by file name through the sound manager, as a game's event makes it: the two
// files at the cap, two more of 16 MB of plain notes (4-byte events, each with its status byte, and
// the same notes in 3-byte events under running status) and one of 64 KB started by name in turn
// every half second, each rewritten just before
// (so that the play reads, checks and parses it on the game's thread, in its frame), and each also
// played once more unchanged (which shares what was made of it): the longest start of each size
// (goals: under 250 ms for a file at the cap on a machine of two cores, well under a millisecond for
// 64 KB), whether the length read in the frame of every play, and the longest of the other frames as
// a share of the frame (goal under 5 %). Then, apart, a file of 16 MB of 65,535 tracks whose notes all
// fall at the same ticks, rewritten three times: its length asked as a game asks it (read, checked and
// timed in the frame) and a start by name ten frames later (goals: under 250 ms on two cores), and the
// longest of the frames while it plays.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "base/shared_globals.h"
#include "data/database.h"
#include "data/file_layer.h"
#include "data/file_size_limits.h"
#include "data/game_settings.h"
#include "platform/audio/audio.h"
#include "platform/audio/midi_synth.h"
#include "platform/files/files.h"
#include "ratio_reporter.h"
#include "sound/midi_library.h"
#include "sound/sound_manager.h"
#include "sound/sound_values.h"
#include "state/game_system_state.h"
#include "support/database_writer.h"
#include "support/midi_fixtures.h"
#include "support/report_test_support.h"
#include "support/sound_fixtures.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFrameMilliseconds = 1000.0 / 60;

enum Case { kDenseNotes, kExclusiveAtTickZero, kFourByteEvents, kRunningStatus };
const char* const kCaseNames[] = {"dense notes, started every second",
                                  "system-exclusive messages at tick 0, looping"};

// The cap filled by 65,535 tracks, each of notes at the ticks of all the others.
std::string manyTracksAtTheCap() {
    constexpr int kTracks = 65535;
    std::string file = midiHeader(1, kTracks, 480);
    const size_t perTrack = (static_cast<size_t>(kMaxMidiFileBytes) - file.size()) / kTracks;
    for (int t = 0; t < kTracks; ++t) {
        std::string track;
        for (int k = 0; track.size() + 4 + 4 + 8 <= perTrack; ++k)
            track += {static_cast<char>(k == 0 ? 0 : 1), '\x90', static_cast<char>(36 + t % 48),
                      static_cast<char>(k % 2 == 0 ? 0x50 : 0)};
        track.append("\x00\xFF\x2F\x00", 4);
        file += midiChunk("MTrk", track);
    }
    return file;
}

// A file of one track filling the cap, or `size` bytes.
std::string fileAtTheCap(int which, size_t size = static_cast<size_t>(kMaxMidiFileBytes)) {
    const size_t cap = size - 64;
    std::string track;
    track.reserve(cap);
    if (which == kDenseNotes) {
        // A chord of four notes on every tick, each held for a tick.
        track.append("\x00\xC0\x00", 3);
        for (int tick = 0; track.size() + 64 < cap; ++tick) {
            const char root = static_cast<char>(36 + tick % 48);
            for (int i = 0; i < 4; ++i) track += {'\x00', '\x90', static_cast<char>(root + 4 * i), '\x50'};
            for (int i = 0; i < 4; ++i)
                track += {static_cast<char>(i == 0 ? 1 : 0), '\x80', static_cast<char>(root + 4 * i), '\x00'};
        }
    } else if (which == kFourByteEvents || which == kRunningStatus) {
        // Notes on one channel, started and ended by note-on messages (velocity 0 ends one): every
        // event has the same status, written each time or left to running status.
        const bool running = which == kRunningStatus;
        track.append("\x00\x90\x3C\x40", 4);
        for (int tick = 0; track.size() + 64 < cap; ++tick) {
            const char note = static_cast<char>(36 + tick % 48);
            track += '\x00';
            if (!running) track += '\x90';
            track += {note, '\x50', '\x01'};
            if (!running) track += '\x90';
            track += {note, '\x00'};
        }
    } else {
        const std::string message("\x00\xF0\x05\x7D\x01\x02\x03\xF7", 8);  // non-commercial: ignored
        while (track.size() + message.size() + 32 < cap) track += message;
        // Then half a second of a note.
        track.append("\x00\x90\x45\x64", 4);
        appendMidiNumber(track, 480);
        track.append("\x80\x45\x00", 3);
    }
    track.append("\x00\xFF\x2F\x00", 4);
    return midiHeader(0, 1, 480) + midiChunk("MTrk", track);
}

struct CaseResult {
    double registerMilliseconds = 0;
    double longestWaitMilliseconds = 0;
    double longestStartOrLoopBlock = 0;
    double medianBlock = 0;
    int startsAndLoops = 0;
};
CaseResult g_results[2];

void BM_FrameWaitWithMidiAtTheCap(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    const std::string file = fileAtTheCap(which);
    const std::string wav = encodeFloatWav(std::vector<float>(9600, 0.1f), 48000);
    CaseResult& result = g_results[which];
    for (auto _ : state) {
        const int effect = platform::loadSoundFromMemory(wav.data(), wav.size());
        platform::playSound(effect, true, true);
        const Clock::time_point registering = Clock::now();
        if (!platform::addMidiListItem(1, file.data(), file.size())) state.SkipWithError("not registered");
        result.registerMilliseconds =
            std::chrono::duration<double, std::milli>(Clock::now() - registering).count();

        // The audio thread: renders a block of 1024 frames each 21.3 ms as the device asks for them
        // (at once when it falls behind), noting how long each took and whether the music started or
        // looped in it (its position went back).
        std::atomic<bool> stop{false};
        std::atomic<int> startsAndLoops{0};
        std::vector<double> ordinary, seams;
        std::thread audio([&] {
            std::vector<float> block(2 * 1024);
            int64_t last = platform::midiPositionMilliseconds();
            Clock::time_point due = Clock::now();
            while (!stop) {
                due += std::chrono::microseconds(1024 * 1000000 / 48000);
                std::this_thread::sleep_until(due);
                const Clock::time_point begin = Clock::now();
                platform::renderAudio(block.data(), 1024);
                const double took = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
                const int64_t now = platform::midiPositionMilliseconds();
                if (now < last) {
                    seams.push_back(took);
                    ++startsAndLoops;
                } else {
                    ordinary.push_back(took);
                }
                last = now;
            }
        });

        // The game's thread: a frame every 16.6 ms, for at most 30 s, until the music has started or
        // looped three times.
        double longest = 0;
        Clock::time_point next = Clock::now();
        for (int frame = 0; frame < 60 * 30 && startsAndLoops < 3; ++frame) {
            next += std::chrono::microseconds(16667);
            std::this_thread::sleep_until(next);
            const Clock::time_point begin = Clock::now();
            if (frame % 60 == 0 && (which == kDenseNotes || frame == 0)) platform::playMidi(1, 0, 0);
            platform::takeDamagedSound();
            platform::soundPlayingState(effect);
            platform::setSoundVolume(effect, frame % 256);
            platform::setMidiMasterVolume(-(frame % 20));
            benchmark::DoNotOptimize(platform::midiPlaying());
            benchmark::DoNotOptimize(platform::midiPositionMilliseconds());
            longest =
                std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
        }
        stop = true;
        audio.join();
        platform::stopMidi();
        platform::deleteMidiListItem(1);
        platform::deleteSound(effect);

        result.longestWaitMilliseconds = longest;
        result.startsAndLoops = startsAndLoops;
        result.longestStartOrLoopBlock = seams.empty() ? 0 : *std::max_element(seams.begin(), seams.end());
        if (!ordinary.empty()) {
            std::nth_element(ordinary.begin(), ordinary.begin() + ordinary.size() / 2, ordinary.end());
            result.medianBlock = ordinary[ordinary.size() / 2];
        }
        state.SetIterationTime(longest / 1000);
    }
}
BENCHMARK(BM_FrameWaitWithMidiAtTheCap)
    ->Arg(kDenseNotes)
    ->Arg(kExclusiveAtTickZero)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The longest of some spans: on the clock, and in processor time of the game's thread (which a busy
// machine does not stretch).
struct Longest {
    double wall = 0, processor = 0;
    void note(double wallMilliseconds, double processorMilliseconds) {
        wall = std::max(wall, wallMilliseconds);
        processor = std::max(processor, processorMilliseconds);
    }
};

double threadProcessorMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct ByNameResult {
    Longest startAtTheCap;              // a play by name of a file at the cap, read and parsed
    Longest startFourByteEvents;        // the same for the file of 4-byte events
    Longest startRunningStatus;         // and for the same notes under running status
    Longest startSmall;                 // the same for the file of 64 KB
    Longest askManyTracks;              // a length asked of the file of 65,535 tracks
    Longest startManyTracks;            // a play by name of it
    double longestManyTracksFrame = 0;  // the other frames while it plays
    int32_t askedLength = -1;           // what the length question answered
    bool askedLengthPlays = true;       // the length that its plays read
    Longest startUnchanged;             // a play by name of a file played before, unchanged
    double longestOtherFrame = 0;       // the frames without a start
    double readMilliseconds = 0;        // reading one file at the cap whole, alone, at its fastest
    int starts = 0;
    bool lengthKnownAtOnce = true;  // every play read its length in its own frame
    bool played = false;
};
ByNameResult g_byName;

// The sound manager of a game whose BGM list has 20 rows (the last ten scratch rows), in a game
// folder that holds the files.
void setUpSoundManager() {
    g_midiAvailable = 1;
    setUpSoundListGame();
}

// Moves a file's change time on: to the player it is another file, to be read again.
void touch(const std::string& path) {
    const timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
    utimensat(AT_FDCWD, path.c_str(), now, 0);
}

double millisecondsSince(Clock::time_point begin) {
    return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

void BM_FrameWaitWithMidiStartedByName(benchmark::State& state) {
    TempGameFolder folder;
    const char* const names[] = {"dense.mid", "small.mid", "exclusive.mid", "four.mid", "running.mid"};
    constexpr int kNames = 5;
    folder.writeFile("dense.mid", fileAtTheCap(kDenseNotes));
    folder.writeFile("exclusive.mid", fileAtTheCap(kExclusiveAtTickZero));
    folder.writeFile("four.mid", fileAtTheCap(kFourByteEvents));
    folder.writeFile("running.mid", fileAtTheCap(kRunningStatus));
    folder.writeFile("small.mid", fileAtTheCap(kDenseNotes, 64 << 10));
    folder.writeFile("many.mid", manyTracksAtTheCap());
    sync();  // the files are on disk before the frames start, as a game's are
    if (!openMidiLibrary(folder.path())) state.SkipWithError("no MIDI library");
    setUpSoundManager();
    ByNameResult& result = g_byName;
    // What reading the file whole costs by itself.
    result.readMilliseconds = 1e9;
    for (int i = 0; i < 5; ++i) {
        std::string image;
        const Clock::time_point begin = Clock::now();
        readWholeDataFile("Data/dense.mid", image, kMaxMidiFileBytes);
        result.readMilliseconds = std::min(result.readMilliseconds, millisecondsSince(begin));
    }
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::thread audio([&] {
            std::vector<float> block(2 * 1024);
            Clock::time_point due = Clock::now();
            while (!stop) {
                due += std::chrono::microseconds(1024 * 1000000 / 48000);
                std::this_thread::sleep_until(due);
                platform::renderAudio(block.data(), 1024);
            }
        });
        // A start every half second: a file rewritten just before, then the same file unchanged.
        constexpr int kStarts = 4 * kNames;
        Clock::time_point next = Clock::now();
        for (int frame = 0; frame < 30 * kStarts; ++frame) {
            const bool starting = frame % 30 == 0;
            const int start = frame / 30;
            const std::string name = names[start / 2 % kNames];
            const bool rewritten = start % 2 == 0;
            if (starting && rewritten) touch(folder.path() + "Data/" + name);
            next += std::chrono::microseconds(16667);
            std::this_thread::sleep_until(next);
            const Clock::time_point begin = Clock::now();
            const double processorBegin = threadProcessorMilliseconds();
            if (starting) {
                // Stopped first, so that the same file is started afresh rather than changed in place.
                g_soundManager.play(SoundBgm, -1, 0, 0, -1);
                const int32_t row = g_soundManager.playByName(SoundBgm, 0, 0, 100, 100, 0, name);
                if (row != -10) g_soundManager.play(SoundBgm, row, 0, 0, 0);
                if (currentSoundLength(SoundBgm) <= 0) result.lengthKnownAtOnce = false;
                Longest& longest = !rewritten              ? result.startUnchanged
                                   : name == "small.mid"   ? result.startSmall
                                   : name == "four.mid"    ? result.startFourByteEvents
                                   : name == "running.mid" ? result.startRunningStatus
                                                           : result.startAtTheCap;
                longest.note(millisecondsSince(begin), threadProcessorMilliseconds() - processorBegin);
                ++result.starts;
            }
            g_soundManager.updateFades();
            benchmark::DoNotOptimize(currentSoundPosition(SoundBgm));
            benchmark::DoNotOptimize(currentSoundLength(SoundBgm));
            benchmark::DoNotOptimize(platform::midiPlaying());
            if (!starting)
                result.longestOtherFrame = std::max(result.longestOtherFrame, millisecondsSince(begin));
            if (currentSoundPosition(SoundBgm) > 0) result.played = true;
            // The frames after a long one keep their spacing rather than catching up at once.
            next = std::max(next, Clock::now());
        }
        // The file of many tracks, apart: its length asked, then a start by name ten frames later.
        bool awaiting = false;  // the question of a file of more than a megabyte waits for its walk
        for (int frame = 0; frame < 30 * 3; ++frame) {
            const bool asking = frame % 30 == 0, starting = frame % 30 == 10;
            if (asking) touch(folder.path() + "Data/many.mid");
            next += std::chrono::microseconds(16667);
            std::this_thread::sleep_until(next);
            const Clock::time_point begin = Clock::now();
            const double processorBegin = threadProcessorMilliseconds();
            if (asking || awaiting) {
                // A MIDI file of more than a megabyte is timed on the sound-file worker: asked again
                // frame by frame until the answer is there.
                const SoundLengthAnswer answer = askSoundFileLength("many.mid");
                awaiting = !answer.ready;
                result.askedLength = answer.ready ? answer.milliseconds : -1;
                result.askManyTracks.note(millisecondsSince(begin),
                                          threadProcessorMilliseconds() - processorBegin);
            }
            if (starting) {
                g_soundManager.play(SoundBgm, -1, 0, 0, -1);
                const int32_t row = g_soundManager.playByName(SoundBgm, 0, 0, 100, 100, 0, "many.mid");
                if (row != -10) g_soundManager.play(SoundBgm, row, 0, 0, 0);
                if (currentSoundLength(SoundBgm) != result.askedLength) result.askedLengthPlays = false;
                result.startManyTracks.note(millisecondsSince(begin),
                                            threadProcessorMilliseconds() - processorBegin);
            }
            g_soundManager.updateFades();
            benchmark::DoNotOptimize(currentSoundPosition(SoundBgm));
            benchmark::DoNotOptimize(currentSoundLength(SoundBgm));
            benchmark::DoNotOptimize(platform::midiPlaying());
            if (!asking && !awaiting && !starting)
                result.longestManyTracksFrame =
                    std::max(result.longestManyTracksFrame, millisecondsSince(begin));
            next = std::max(next, Clock::now());
        }
        stop = true;
        audio.join();
        g_soundManager.play(SoundBgm, -1, 0, 0, -1);
        for (int i = 0; i < 3; ++i) g_soundManager.updateFades();
        midiClearList();
        state.SetIterationTime(result.startAtTheCap.wall / 1000);
    }
    g_soundManager = SoundManager();
}
BENCHMARK(BM_FrameWaitWithMidiStartedByName)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    platform::startAudio(platform::AudioOutput::Offline);
    const int soundFont = platform::openRegularFile("/usr/share/sounds/sf2/default-GM.sf2");
    const bool opened = soundFont >= 0 && platform::openMidiSynth(soundFont);
    if (soundFont >= 0) close(soundFont);
    if (!opened) {
        std::fprintf(stderr, "no General MIDI soundfont (scripts/install-deps installs one)\n");
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int which : {kDenseNotes, kExclusiveAtTickZero}) {
        const CaseResult& r = g_results[which];
        std::printf("\n%s (%.1f MB):\n", kCaseNames[which],
                    static_cast<double>(kMaxMidiFileBytes) / (1 << 20));
        std::printf("registering, on the game's thread, once: %.1f ms\n", r.registerMilliseconds);
        std::printf("longest wait of a frame: %.3f ms, %.2f %% of the frame (goal < 5 %%)\n",
                    r.longestWaitMilliseconds, 100 * r.longestWaitMilliseconds / kFrameMilliseconds);
        if (r.medianBlock > 0)
            std::printf(
                "longest block at a start or loop (%d seen): %.3f ms, %.2f x the median block (%.3f ms)\n",
                r.startsAndLoops, r.longestStartOrLoopBlock, r.longestStartOrLoopBlock / r.medianBlock,
                r.medianBlock);
    }
    if (g_byName.starts > 0) {
        const ByNameResult& r = g_byName;
        std::printf("\nfiles started by name through the sound manager, one every half second (%d starts):\n",
                    r.starts);
        std::printf(
            "longest start of a file at the cap, read, checked and parsed in its frame: %.1f ms, %.1f ms of "
            "the game's thread's processor time (goal < 250 ms on two cores)\n",
            r.startAtTheCap.wall, r.startAtTheCap.processor);
        std::printf("(reading the file whole alone takes %.1f ms)\n", r.readMilliseconds);
        std::printf(
            "longest start of 16 MB of 4-byte events, each with its status: %.1f ms, %.1f ms of processor "
            "time (goal < 250 ms on two cores)\n",
            r.startFourByteEvents.wall, r.startFourByteEvents.processor);
        std::printf(
            "longest start of the same notes under running status: %.1f ms, %.1f ms of processor time\n",
            r.startRunningStatus.wall, r.startRunningStatus.processor);
        std::printf(
            "longest start of a file of 64 KB: %.3f ms, %.3f ms of processor time (goal well under 1 ms)\n",
            r.startSmall.wall, r.startSmall.processor);
        std::printf("longest start of a file played before, unchanged: %.3f ms, %.3f ms of processor time\n",
                    r.startUnchanged.wall, r.startUnchanged.processor);
        std::printf("longest other frame: %.3f ms, %.2f %% of the frame (goal < 5 %%)\n", r.longestOtherFrame,
                    100 * r.longestOtherFrame / kFrameMilliseconds);
        std::printf("length read in the frame of every play: %s; %s\n", r.lengthKnownAtOnce ? "yes" : "NO",
                    r.played ? "the music played" : "NOTHING PLAYED");
        std::printf("\n16 MB of 65,535 tracks whose notes fall at the same ticks (%d ms long%s):\n",
                    r.askedLength,
                    r.askedLengthPlays ? ", as its plays read" : "; ITS PLAYS READ ANOTHER LENGTH");
        std::printf(
            "longest frame of its length question (timed on the sound-file worker, asked again until "
            "answered): %.1f ms, %.1f ms of processor time (goal < 250 ms on two cores)\n",
            r.askManyTracks.wall, r.askManyTracks.processor);
        std::printf(
            "longest start by name, read, checked and parsed in its frame: %.1f ms, %.1f ms of processor "
            "time (goal < 250 ms on two cores)\n",
            r.startManyTracks.wall, r.startManyTracks.processor);
        std::printf("longest other frame while it plays: %.3f ms, %.2f %% of the frame\n",
                    r.longestManyTracksFrame, 100 * r.longestManyTracksFrame / kFrameMilliseconds);
    }
    benchmark::Shutdown();
    closeMidiLibrary();
    platform::stopAudio();
    return 0;
}
