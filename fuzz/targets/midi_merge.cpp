// The order in which the merge of a MIDI file's tracks takes them (platform/audio/midi_merge_order.h),
// for up to 65,535 tracks (as many as a file's header can name): every track's ticks come from the
// input, and the visits must come in the order of a plain sort of every (tick, track) pair, what the
// order tells of the visits ahead must hold, and the steps taken must stay within a bound linear in the
// events. An input is a track count, events per track, and a pattern of bytes read in a cycle: each
// gives a track's first tick or the gap to its next, near (in the merge's window of ticks), spread over
// the window, at the window's edge (4,064 to 4,127 ticks on), or anywhere (four bytes more).
#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "platform/audio/midi_merge_order.h"

namespace {

constexpr std::uint32_t kMostTracks = 65535;
constexpr std::uint32_t kMostEventsPerTrack = 64;
// Events in all, so that an input stays within a fraction of a second.
constexpr std::size_t kMostEvents = 100000;
constexpr std::uint32_t kLastTick = 0xFFFFFFF0u;
// Steps per event, and per track, that no order of ticks may pass: the order's claim is a few steps a
// visit, a heap's levels for a track that rests longer than the window, a sort's share of its batch.
constexpr std::uint64_t kStepsPerEvent = 128;

// The pattern's bytes, read in a cycle (zeros when there are none).
class Pattern {
  public:
    explicit Pattern(std::string bytes) : bytes_(std::move(bytes)) {}
    std::uint8_t next() {
        if (bytes_.empty()) return 0;
        const std::uint8_t byte = static_cast<std::uint8_t>(bytes_[at_]);
        at_ = (at_ + 1) % bytes_.size();
        return byte;
    }
    // A tick or a gap: the top two bits of a byte say which kind, the rest its size.
    std::uint32_t tick() {
        const std::uint8_t byte = next();
        const std::uint32_t low = byte & 63;
        switch (byte >> 6) {
            case 0:
                return low;
            case 1:
                return low * 64;
            case 2:
                return 4064 + low;
            default: {
                std::uint32_t far = 0;
                for (int k = 0; k < 4; ++k) far = far << 8 | next();
                return far;
            }
        }
    }

  private:
    std::string bytes_;
    std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prepareFuzzProcess();
    FuzzInput input(data, size);
    const std::uint32_t tracks = input.u32() % kMostTracks + 1;
    const std::uint32_t perTrack = std::min<std::uint32_t>(input.u8() % kMostEventsPerTrack + 1,
                                                           static_cast<std::uint32_t>(kMostEvents / tracks) + 1);
    Pattern pattern(input.rest());

    // Each track's ticks, strictly rising (a visit takes all of a track's events at one tick).
    std::vector<std::vector<std::uint32_t>> ticks(tracks);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> expected;
    for (std::uint32_t track = 0; track < tracks; ++track) {
        std::uint64_t tick = pattern.tick() % kLastTick;
        for (std::uint32_t k = 0; k < perTrack && tick < kLastTick; ++k) {
            ticks[track].push_back(static_cast<std::uint32_t>(tick));
            expected.emplace_back(static_cast<std::uint32_t>(tick), track);
            tick += std::max<std::uint32_t>(pattern.tick(), 1);
        }
    }
    std::sort(expected.begin(), expected.end());

    platform::MidiMergeOrder order(tracks);
    std::vector<std::size_t> played(tracks, 0);
    for (std::uint32_t track = 0; track < tracks; ++track) order.add(track, ticks[track][0]);
    std::uint32_t track = 0, tick = 0;
    std::size_t visits = 0;
    // What the order told of the visits ahead, checked when they come.
    std::vector<std::pair<std::size_t, std::uint32_t>> told;
    while (order.next(track, tick)) {
        if (visits >= expected.size() || expected[visits] != std::make_pair(tick, track)) std::abort();
        for (const auto& [visit, aheadTrack] : told)
            if (visit == visits && aheadTrack != track) std::abort();
        told.erase(std::remove_if(told.begin(), told.end(), [&](const auto& t) { return t.first <= visits; }),
                   told.end());
        for (std::size_t count = 1; count <= 3; ++count) {
            const std::uint32_t ahead = order.ahead(count);
            if (ahead != UINT32_MAX) told.emplace_back(visits + count, ahead);
        }
        order.walking();
        ++visits;
        if (++played[track] < ticks[track].size()) order.add(track, ticks[track][played[track]]);
    }
    if (visits != expected.size()) std::abort();
    if (order.steps() > kStepsPerEvent * (expected.size() + tracks)) std::abort();
    return 0;
}

namespace {

// An input of the layout above.
std::string mergeInput(std::uint32_t tracks, std::uint8_t perTrack, const std::string& pattern) {
    return fuzzU32(tracks - 1) + fuzzU8(static_cast<std::uint8_t>(perTrack - 1)) + pattern;
}

// Pattern bytes: near(n) a tick or gap of n (0..63), spread(n) n * 64, edge(n) 4,064 + n, far(t) t.
std::string near(int n) {
    return std::string(1, static_cast<char>(n & 63));
}
std::string spread(int n) {
    return std::string(1, static_cast<char>(0x40 | (n & 63)));
}
std::string edge(int n) {
    return std::string(1, static_cast<char>(0x80 | (n & 63)));
}
std::string far(std::uint32_t tick) {
    std::string out(1, static_cast<char>(0xC0));
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(tick >> shift & 0xFF);
    return out;
}

}  // namespace

FuzzSeeds fuzzSeeds() {
    return {
        // A few tracks, looked through at every visit.
        {"few-tracks", mergeInput(5, 12, near(3) + near(1) + spread(2) + near(0) + near(7))},
        // Thousands of tracks that share their ticks: each tick's batch put in order by the radix sort.
        {"thousands-in-step", mergeInput(5000, 6, near(0) + near(4) + near(4) + near(4) + near(4) + near(4))},
        // Gaps at the window's edge, on either side of it: far buckets taken in their turn.
        {"window-edges",
         mergeInput(3000, 8, edge(31) + edge(32) + edge(33) + near(1) + edge(0) + edge(63) + spread(63))},
        // First ticks far apart and falling: buckets out of order, in the heap.
        {"falling-far-starts", mergeInput(2000, 4,
                                          far(900000) + near(5) + far(800000) + edge(32) + far(700001) +
                                              spread(1) + far(5000) + near(2) + far(123456) + edge(31))},
        // Each track plays after the one before, then rests past the window.
        {"one-after-another", mergeInput(4000, 3, spread(10) + near(1) + edge(40) + spread(11) + far(70000))},
        // Tracks that join a tick's list out of their order.
        {"mixed", mergeInput(700, 16,
                             near(9) + spread(3) + near(1) + edge(32) + near(9) + spread(1) + near(2) + edge(31) +
                                 far(4096) + near(0) + spread(63) + near(3))},
    };
}
