// The merge of a MIDI file's tracks: the order of its visits against a plain sort of every (tick,
// track), for tracks of every shape; the steps it takes for each visit, which do not grow with the
// number of tracks; and files of many forms merged by the check against a plain merge of their events.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/midi_file_check.h"
#include "platform/audio/midi_merge_order.h"
#include "platform/audio/midi_timing.h"
#include "support/midi_fixtures.h"

namespace {

using platform::MidiFileFault;

struct Visit {
    uint32_t tick, track;
    bool operator==(const Visit&) const = default;
};

// Drives the order as the merge does: each track's first tick, then after each visit the track's next
// tick (tracks without ticks never wait). `steps` receives the steps the order took.
std::vector<Visit> visitAll(const std::vector<std::vector<uint32_t>>& ticks, uint64_t& steps) {
    platform::MidiMergeOrder order(ticks.size());
    std::vector<size_t> nextIndex(ticks.size(), 1);
    for (uint32_t track = 0; track < ticks.size(); ++track)
        if (!ticks[track].empty()) order.add(track, ticks[track][0]);
    std::vector<Visit> visits;
    Visit visit{};
    while (order.next(visit.track, visit.tick)) {
        visits.push_back(visit);
        const std::vector<uint32_t>& own = ticks[visit.track];
        if (nextIndex[visit.track] < own.size()) order.add(visit.track, own[nextIndex[visit.track]++]);
    }
    steps = order.steps();
    return visits;
}

std::vector<Visit> sortedVisits(const std::vector<std::vector<uint32_t>>& ticks) {
    std::vector<Visit> visits;
    for (uint32_t track = 0; track < ticks.size(); ++track)
        for (uint32_t tick : ticks[track]) visits.push_back({tick, track});
    std::sort(visits.begin(), visits.end(), [](const Visit& a, const Visit& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.track < b.track;
    });
    return visits;
}

// Every track's ticks, strictly increasing, from a function of the track and the visit's number.
template <class TickOf>
std::vector<std::vector<uint32_t>> shapeOf(uint32_t tracks, uint32_t visits, TickOf tickOf) {
    std::vector<std::vector<uint32_t>> ticks(tracks);
    for (uint32_t track = 0; track < tracks; ++track)
        for (uint32_t k = 0; k < visits; ++k) ticks[track].push_back(tickOf(track, k));
    return ticks;
}

// The order visits every track at each of its ticks, earliest tick first and at the same tick the
// earlier track, whatever the shape of the tracks: few or many, sharing their ticks or not, in order
// or in reverse, resting far longer than the order's window, or at random. For the shapes of files
// with many tracks (every track at every tick, as the tracks of a chord split one to a track; each
// track after the one before; tracks at a few rates) a visit costs a few steps, as many with 65,535
// tracks as with 1,000, where a heap of every track's next tick costs two for each of its 16 levels.
TEST(MidiMergeOrderTest, VisitsInTickThenTrackOrderWithinABoundOfStepsForEachVisit) {
    constexpr uint32_t kVisits = 6;
    constexpr uint64_t kStepsPerVisit = 8;
    std::mt19937 random(105);
    uint32_t last = 0;
    for (const uint32_t tracks : {2u, 8u, 9u, 1000u, 65535u}) {
        const bool many = tracks >= 1000;
        const struct {
            const char* what;
            std::function<uint32_t(uint32_t track, uint32_t visit)> tickOf;
            bool bounded;  // within kStepsPerVisit steps for each visit (and a few for each track)
        } shapes[] = {
            {"every track at every tick", [](uint32_t, uint32_t k) { return k; }, many},
            {"each track after the one before", [](uint32_t t, uint32_t k) { return t * kVisits * 2 + k; },
             many},
            {"tracks at three rates", [](uint32_t t, uint32_t k) { return k * (1 + t % 3); }, many},
            {"each track before the one before",
             [=](uint32_t t, uint32_t k) { return (tracks - t) * kVisits + k; }, false},
            {"rests longer than the window",
             [](uint32_t t, uint32_t k) { return t % 7 + k * 5000 + (k % 2) * (t % 3000); }, false},
            {"at random",
             [&](uint32_t, uint32_t k) {
                 const uint32_t gaps[] = {0, 1, 2, 3, 60, 480, 4095, 4096, 4097, 100000};
                 last = (k == 0 ? 0 : last + 1) + gaps[random() % 10] + random() % 4;
                 return last;
             },
             false},
        };
        for (const auto& shape : shapes) {
            // The most tracks only in the bounded shapes, to keep the test short.
            if (tracks == 65535 && !shape.bounded) continue;
            SCOPED_TRACE(std::to_string(tracks) + " tracks, " + shape.what);
            const std::vector<std::vector<uint32_t>> ticks = shapeOf(tracks, kVisits, shape.tickOf);
            uint64_t steps = 0;
            const std::vector<Visit> visits = visitAll(ticks, steps);
            ASSERT_EQ(visits.size(), uint64_t{tracks} * kVisits);
            EXPECT_TRUE(visits == sortedVisits(ticks)) << "visited out of order";
            if (shape.bounded) {
                EXPECT_LE(steps, visits.size() * kStepsPerVisit + 4 * tracks);
            }
        }
    }
    // Tracks that never wait, and no track.
    uint64_t steps = 0;
    EXPECT_TRUE(visitAll({{}, {3, 4}, {}, {}, {}, {}, {}, {}, {}, {}, {4}}, steps) ==
                (std::vector<Visit>{{3, 1}, {4, 1}, {4, 10}}));
    EXPECT_TRUE(visitAll({}, steps).empty());
}

// ---- Files merged by the check against a plain merge of their events ----------------------------

// One event as the synthesiser gets it: its tick and its message (a channel message with its status
// byte, a system-exclusive message as 0xF0 and its body, a tempo change as the meta event).
struct Played {
    int64_t tick;
    std::string message;
    bool operator==(const Played&) const = default;
};

// The events of a well-formed track chunk's body that the copy keeps, with running status across meta
// and system-exclusive events; `end` receives where the track ends.
std::vector<Played> keptEvents(std::string_view body, int64_t& end) {
    std::vector<Played> events;
    const auto number = [&body](size_t& at) {
        uint32_t value = 0;
        uint8_t byte = 0;
        do {
            byte = static_cast<uint8_t>(body[at++]);
            value = value << 7 | (byte & 0x7F);
        } while (byte & 0x80);
        return value;
    };
    size_t at = 0;
    int64_t tick = 0;
    uint8_t running = 0;
    while (at < body.size()) {
        tick += number(at);
        uint8_t status = static_cast<uint8_t>(body[at]);
        if (status & 0x80) {
            ++at;
        } else {
            status = running;
        }
        if (status == 0xFF) {
            const uint8_t type = static_cast<uint8_t>(body[at++]);
            const uint32_t length = number(at);
            const std::string_view data = body.substr(at, length);
            at += length;
            if (type == 0x2F) break;
            const bool tempo = type == 0x51 && length == 3 && data != std::string_view("\0\0\0", 3);
            if (tempo) events.push_back({tick, std::string("\xFF\x51\x03", 3) + std::string(data)});
        } else if (status == 0xF0 || status == 0xF7) {
            const uint32_t length = number(at);
            if (status == 0xF0 && length > 0)
                events.push_back({tick, "\xF0" + std::string(body.substr(at, length))});
            at += length;
        } else {
            running = status;
            const size_t count = (status & 0xE0) == 0xC0 ? 1 : 2;
            events.push_back({tick, static_cast<char>(status) + std::string(body.substr(at, count))});
            at += count;
        }
    }
    end = tick;
    return events;
}

// The track bodies of a file made by midiHeader and midiChunk (other chunks skipped).
std::vector<std::string_view> trackBodies(std::string_view file) {
    std::vector<std::string_view> bodies;
    for (size_t at = 14; at + 8 <= file.size();) {
        const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(file[at + i])); };
        const uint32_t length = byte(4) << 24 | byte(5) << 16 | byte(6) << 8 | byte(7);
        if (file.substr(at, 4) == "MTrk") bodies.push_back(file.substr(at + 8, length));
        at += 8 + size_t{length};
    }
    return bodies;
}

// The plain merge: every track's kept events, in order of tick and at the same tick of track; the
// length, the end of the longest track.
std::vector<Played> plainMerge(std::string_view file, int64_t& length) {
    std::vector<std::pair<size_t, Played>> all;
    length = 0;
    const std::vector<std::string_view> bodies = trackBodies(file);
    for (size_t track = 0; track < bodies.size(); ++track) {
        int64_t end = 0;
        for (Played& event : keptEvents(bodies[track], end)) all.push_back({track, std::move(event)});
        length = std::max(length, end);
    }
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
        return a.second.tick != b.second.tick ? a.second.tick < b.second.tick : a.first < b.first;
    });
    std::vector<Played> merged;
    for (auto& [track, event] : all) merged.push_back(std::move(event));
    return merged;
}

int64_t tempoOf(const std::string& message) {
    int64_t value = 0;
    for (size_t i = 3; i < 6; ++i) value = value << 8 | static_cast<uint8_t>(message[i]);
    return value;
}

std::string bytes(const char* text, size_t size) {
    return std::string(text, size);
}

std::string delta(uint32_t ticks) {
    std::string out;
    appendMidiNumber(out, ticks);
    return out;
}

// A track of random events: notes with and without running status, program changes, texts, tempo
// changes (some of 0), system-exclusive messages (some empty) and escapes, after deltas of 0 (events at
// one tick), a few ticks, a beat, or far more than the merge's window; ending by its end event or by
// the chunk's end.
std::string randomTrack(std::mt19937& random, int events) {
    std::string track;
    bool statusSet = false;
    for (int i = 0; i < events; ++i) {
        const uint32_t gaps[] = {0, 0, 1, 2, 5, 60, 120, 480, 5000, 70000};
        track += delta(gaps[random() % 10]);
        const char channel = static_cast<char>(random() % 16);
        switch (random() % 8) {
            case 0:
            case 1:
            case 2:
                if (!statusSet || random() % 2 == 0) track += static_cast<char>(0x90 | channel);
                track += {static_cast<char>(random() % 128), static_cast<char>(random() % 128)};
                statusSet = true;
                break;
            case 3:
                // A program change: the running status is its own now.
                track += {static_cast<char>(0xC0 | channel), static_cast<char>(random() % 128)};
                statusSet = false;
                break;
            case 4:
                track += bytes("\xFF\x01\x02la", 5);
                break;
            case 5: {
                const uint32_t tempo = random() % 4 == 0 ? 0 : 200000 + random() % 800000;
                track += {'\xFF',
                          '\x51',
                          '\x03',
                          static_cast<char>(tempo >> 16),
                          static_cast<char>(tempo >> 8),
                          static_cast<char>(tempo)};
                break;
            }
            case 6:
                track += random() % 3 == 0 ? bytes("\xF0\x00", 2) : bytes("\xF0\x03\x7E\x7F\xF7", 5);
                break;
            default:
                track += bytes("\xF7\x02\x01\x02", 4);
                break;
        }
    }
    if (random() % 4 != 0) track += delta(random() % 100) + bytes("\xFF\x2F\x00", 3);
    return track;
}

// Tracks merge as a plain merge of their events has them, whatever the file: ties across tracks,
// running status, meta events, tempo changes at ticks that tracks share, empty tracks and other
// chunks, rests far longer than the merge's window, and from two tracks to thousands; the length
// found without the copy is the copy's.
TEST(MidiMergeTest, TracksMergeAsAPlainMergeOfTheirEvents) {
    const std::string note = bytes("\x00\x90\x3C\x40\x60\x3C\x00", 7);
    const std::string end = bytes("\x00\xFF\x2F\x00", 4);
    const std::string tempoAtZero = bytes("\x00\xFF\x51\x03\x07\xA1\x20", 7);
    const std::string tempoAt96 = bytes("\x60\xFF\x51\x03\x0F\x42\x40", 7);
    struct Case {
        std::string what;
        std::string file;
    };
    std::vector<Case> cases = {
        {"ties across tracks under running status",
         midiHeader(1, 3, 96) + midiChunk("MTrk", note + note + end) + midiChunk("MTrk", note + end) +
             midiChunk("MTrk", bytes("\x00\x91\x40\x40\x00\x41\x40\x60\x40\x00\x00\x41\x00", 13) + end)},
        {"tempo changes at ticks that tracks share",
         midiHeader(1, 3, 96) + midiChunk("MTrk", tempoAtZero + tempoAt96 + end) +
             midiChunk("MTrk", bytes("\x00\xFF\x51\x03\x03\xD0\x90", 7) + note + end) +
             midiChunk("MTrk", tempoAt96 + bytes("\x00\xFF\x51\x03\x00\x00\x00", 7) + end)},
        {"empty tracks and other chunks among them",
         midiHeader(1, 4, 96) + midiChunk("MTrk", "") + midiChunk("XFIH", "data") + midiChunk("MTrk", note) +
             midiChunk("MTrk", end) + midiChunk("MTrk", bytes("\x87\x40\xFF\x2F\x00", 5))},
        {"meta and system-exclusive events between running status",
         midiHeader(1, 2, 96) +
             midiChunk("MTrk",
                       bytes("\x00\x90\x3C\x40\x00\xFF\x01\x01x\x00\xF0\x02\x7E\xF7\x10\x3C\x00", 17) + end) +
             midiChunk("MTrk", bytes("\x00\xF7\x01\x01\x00\xF0\x00\x10\x91\x3C\x40", 11) + end)},
    };
    std::mt19937 random(1105);
    for (const int tracks : {2, 3, 8, 9, 40, 300, 3000}) {
        for (int index = 0; index < (tracks < 300 ? 20 : 2); ++index) {
            std::string file = midiHeader(1, tracks, 96);
            const int events = tracks < 300 ? 60 : 12;
            for (int t = 0; t < tracks; ++t) file += midiChunk("MTrk", randomTrack(random, events));
            cases.push_back(
                {"random, " + std::to_string(tracks) + " tracks, file " + std::to_string(index), file});
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::PlayableMidi playable;
        ASSERT_EQ(platform::checkMidiFile(c.file.data(), c.file.size(), &playable), MidiFileFault::None);
        int64_t length = 0;
        const std::vector<Played> expected = plainMerge(c.file, length);
        const std::string_view copy(playable.bytes);
        ASSERT_EQ(trackBodies(copy).size(), 1u);
        int64_t copyEnd = 0;
        EXPECT_TRUE(keptEvents(trackBodies(copy)[0], copyEnd) == expected) << "merged out of order";
        EXPECT_EQ(playable.lengthTicks, length);
        EXPECT_EQ(copyEnd, length);
        std::vector<platform::MidiTempoChange> tempos;
        for (const Played& event : expected)
            if (event.message[0] == '\xFF') tempos.push_back({event.tick, tempoOf(event.message)});
        ASSERT_EQ(playable.tempos.size(), tempos.size());
        for (size_t i = 0; i < tempos.size(); ++i) {
            EXPECT_EQ(playable.tempos[i].tick, tempos[i].tick);
            EXPECT_EQ(playable.tempos[i].microsecondsPerQuarter, tempos[i].microsecondsPerQuarter);
        }
        int64_t milliseconds = -1;
        ASSERT_EQ(platform::checkMidiFileLength(c.file.data(), c.file.size(), milliseconds),
                  MidiFileFault::None);
        EXPECT_EQ(milliseconds, platform::MidiTiming(playable).lengthMilliseconds());
    }
}

// A file of many tracks merges within a few steps of its merge order for each event, as many with
// 16,000 tracks as with 1,000, whether every track plays at every tick, each plays after the one before
// (the usual layout of a file of many tracks) or the tracks play at three rates; the length found
// without the copy takes the same steps. Where every track plays at every tick, a heap of every
// track's next event took two comparisons for each of its 14 levels at each event.
TEST(MidiMergeTest, ManyTracksMergeWithinABoundOfStepsForEachEvent) {
    constexpr uint32_t kEvents = 4;  // note-ons of each track
    constexpr uint64_t kStepsPerEvent = 8;
    for (const uint32_t tracks : {1000u, 16000u}) {
        const struct {
            const char* what;
            uint32_t (*first)(uint32_t track);  // the first note's tick
            uint32_t (*gap)(uint32_t track);    // the ticks between two notes
        } shapes[] = {
            {"every track at every tick", [](uint32_t) { return 0u; }, [](uint32_t) { return 1u; }},
            {"each track after the one before", [](uint32_t t) { return t * kEvents; },
             [](uint32_t) { return 1u; }},
            {"tracks at three rates", [](uint32_t) { return 0u; }, [](uint32_t t) { return 1 + t % 3; }},
        };
        for (const auto& shape : shapes) {
            SCOPED_TRACE(std::to_string(tracks) + " tracks, " + shape.what);
            std::string file = midiHeader(1, static_cast<int>(tracks), 96);
            for (uint32_t t = 0; t < tracks; ++t) {
                std::string track;
                for (uint32_t k = 0; k < kEvents; ++k) {
                    track += delta(k == 0 ? shape.first(t) : shape.gap(t));
                    track += {'\x90', static_cast<char>(t % 128), static_cast<char>(1 + (t / 128 + k) % 127)};
                }
                file += midiChunk("MTrk", track + bytes("\x00\xFF\x2F\x00", 4));
            }
            const uint64_t before = platform::midiMergeStepsByChecks();
            platform::PlayableMidi playable;
            ASSERT_EQ(platform::checkMidiFile(file.data(), file.size(), &playable), MidiFileFault::None);
            const uint64_t steps = platform::midiMergeStepsByChecks() - before;
            EXPECT_LE(steps, uint64_t{tracks} * (kEvents * kStepsPerEvent + 4));
            int64_t length = 0, copyEnd = 0;
            EXPECT_TRUE(keptEvents(trackBodies(playable.bytes)[0], copyEnd) == plainMerge(file, length))
                << "merged out of order";
            int64_t milliseconds = -1;
            const uint64_t beforeTiming = platform::midiMergeStepsByChecks();
            ASSERT_EQ(platform::checkMidiFileLength(file.data(), file.size(), milliseconds),
                      MidiFileFault::None);
            EXPECT_EQ(platform::midiMergeStepsByChecks() - beforeTiming, steps);
            EXPECT_EQ(milliseconds, length * 500 / 96);
        }
    }
}

// A damaged file is refused with the fault of the read met first in the order of the merge, which
// reads a track's next event right after writing the one before (each track's first event before
// any is written); the length found without the copy meets the same fault.
TEST(MidiMergeTest, ADamagedTrackRefusesTheFileWithTheFaultMetFirstInTheMerge) {
    // A note at tick 0 and its end `at` ticks later, then bytes that cannot be read.
    const auto damagedAfter = [](uint32_t at, const std::string& damage) {
        return bytes("\x00\x90\x3C\x40", 4) + delta(at) + bytes("\x80\x3C\x00", 3) + damage;
    };
    const std::string systemCommon = bytes("\x00\xF2\x00\x00", 4);  // BadEvent
    const std::string cut = bytes("\x00\x91\x3C", 3);               // CutShort
    const std::string noStatus = bytes("\x00\x3C\x40", 3);          // NoStatus at a track's start
    const std::string fine = bytes("\x00\x90\x3C\x40\x83\x60\x80\x3C\x00\x00\xFF\x2F\x00", 13);
    const auto file = [](const std::vector<std::string>& tracks) {
        std::string out = midiHeader(1, static_cast<int>(tracks.size()), 96);
        for (const std::string& track : tracks) out += midiChunk("MTrk", track);
        return out;
    };
    std::vector<std::string> manyTracks(3000, fine);
    manyTracks[0] = damagedAfter(4, systemCommon);
    manyTracks[2999] = damagedAfter(3, cut);
    const struct {
        const char* what;
        std::string file;
        MidiFileFault fault;
    } cases[] = {
        {"the later track's fault earlier", file({damagedAfter(100, systemCommon), damagedAfter(50, cut)}),
         MidiFileFault::CutShort},
        {"the earlier track's fault earlier", file({damagedAfter(100, systemCommon), damagedAfter(150, cut)}),
         MidiFileFault::BadEvent},
        {"both after the same tick", file({damagedAfter(50, systemCommon), damagedAfter(50, cut)}),
         MidiFileFault::BadEvent},
        {"a track's first event", file({damagedAfter(0, systemCommon), fine, noStatus + fine}),
         MidiFileFault::NoStatus},
        {"the last of many tracks earlier", file(manyTracks), MidiFileFault::CutShort},
        {"a fine file", file({fine, fine, fine, fine, fine, fine, fine, fine, fine, fine}),
         MidiFileFault::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::PlayableMidi playable;
        EXPECT_EQ(platform::checkMidiFile(c.file.data(), c.file.size(), &playable), c.fault);
        int64_t milliseconds = -1;
        EXPECT_EQ(platform::checkMidiFileLength(c.file.data(), c.file.size(), milliseconds), c.fault);
    }
}

}  // namespace
