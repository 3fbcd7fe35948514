#include "platform/audio/midi_file_check.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "platform/audio/midi_bytes.h"
#include "platform/audio/midi_merge_order.h"
#include "platform/audio/midi_timing.h"

namespace platform {

namespace {

// The longest delta time a variable-length number of four bytes holds; a track may run no longer, so
// every delta of the merged track fits one number too.
constexpr int64_t kLongestTicks = 0x0FFFFFFF;

using namespace midi_bytes;

std::atomic<uint64_t> g_eventsRead{0};
std::atomic<uint64_t> g_mergeSteps{0};

constexpr uint8_t kEscape = kEndOfExclusive;

// How many visits ahead the merge fetches a track's next bytes when it knows the track it visits then,
// and how many tracks on when it does not.
constexpr uint32_t kVisitsAhead = 8;
constexpr uint32_t kTracksAhead = 32;

// One event of a track as it stands in the file.
struct Event {
    int64_t tick = 0;
    const uint8_t* data = nullptr;  // a channel message's data bytes, or the message's body
    uint32_t length = 0;
    uint8_t status = 0;  // a channel message's status, kSystemExclusive, kEscape or kMeta
    uint8_t metaType = 0;
};

// Reads the events of one track chunk in order. Running status is the last channel message's status;
// a meta or system-exclusive event in between does not cancel it (files that rely on this play as
// their authors heard them, and a data byte cannot be read any other way).
class TrackReader {
  public:
    // `events` counts the events read, for the tests that check that each is read once.
    TrackReader(const uint8_t* begin, const uint8_t* end, uint64_t& events)
        : p_(begin), end_(end), events_(&events) {}

    // The next event; at the end of the track (its end event, or the last byte of its chunk) done()
    // turns true instead and the event is not one.
    MidiFileFault next(Event& event) {
        ++*events_;
        if (p_ == end_) {
            done_ = true;
            return MidiFileFault::None;
        }
        uint32_t delta = 0;
        if (MidiFileFault fault = number(delta); fault != MidiFileFault::None) return fault;
        tick_ += delta;
        if (tick_ > kLongestTicks) return MidiFileFault::TooLong;
        if (p_ == end_) return MidiFileFault::CutShort;
        uint8_t status = *p_;
        if (status & 0x80) {
            ++p_;
        } else if (running_ != 0) {
            status = running_;
        } else {
            return MidiFileFault::NoStatus;
        }
        event = Event{};
        event.tick = tick_;
        event.status = status;
        if (status == kMeta) {
            if (p_ == end_) return MidiFileFault::CutShort;
            event.metaType = *p_++;
            if (MidiFileFault fault = body(event); fault != MidiFileFault::None) return fault;
            if (event.metaType == kEndOfTrack) done_ = true;
            return MidiFileFault::None;
        }
        if (status == kSystemExclusive || status == kEscape) return body(event);
        // System common and real-time messages belong to a wire, not a file: their length is unknown.
        if (status > 0xF0) return MidiFileFault::BadEvent;
        running_ = status;
        // Program change (0xCn) and channel pressure (0xDn) carry one data byte, the others two.
        const uint32_t count = (status & 0xE0) == 0xC0 ? 1 : 2;
        if (static_cast<size_t>(end_ - p_) < count) return MidiFileFault::CutShort;
        for (uint32_t i = 0; i < count; ++i)
            if (p_[i] & 0x80) return MidiFileFault::BadEvent;
        event.data = p_;
        event.length = count;
        p_ += count;
        return MidiFileFault::None;
    }

    bool done() const { return done_; }
    // Where the next event's bytes begin.
    const uint8_t* position() const { return p_; }
    // The tick of the last event read (at the end: where the track ends).
    int64_t tick() const { return tick_; }

  private:
    MidiFileFault number(uint32_t& value) {
        value = 0;
        for (int i = 0; i < 4; ++i) {
            if (p_ == end_) return MidiFileFault::CutShort;
            const uint8_t byte = *p_++;
            value = value << 7 | (byte & 0x7F);
            if ((byte & 0x80) == 0) return MidiFileFault::None;
        }
        return MidiFileFault::BadNumber;
    }

    // A length and that many bytes.
    MidiFileFault body(Event& event) {
        if (MidiFileFault fault = number(event.length); fault != MidiFileFault::None) return fault;
        if (event.length > static_cast<size_t>(end_ - p_)) return MidiFileFault::CutShort;
        event.data = p_;
        p_ += event.length;
        return MidiFileFault::None;
    }

    const uint8_t* p_;
    const uint8_t* end_;
    uint64_t* events_;
    int64_t tick_ = 0;
    uint8_t running_ = 0;
    bool done_ = false;
};

struct TrackSpan {
    const uint8_t* begin;
    const uint8_t* end;
};

void putNumber(MidiBytes& out, uint32_t value) {
    char bytes[4];
    int count = 0;
    do {
        bytes[count++] = static_cast<char>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (count > 1) out.push_back(static_cast<char>(bytes[--count] | 0x80));
    out.push_back(bytes[0]);
}

void putBigEndian(MidiBytes& out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// The tempo a meta event sets when the copy keeps it as a tempo change: a file's own tempo changes count
// unless SMPTE timing fixes the tempo, and a tempo of 0 has no meaning (the last one holds).
bool keptTempo(const Event& e, bool fileTempos, uint32_t& microsecondsPerQuarter) {
    if (!fileTempos || e.status != kMeta || e.metaType != kTempo || e.length != 3) return false;
    microsecondsPerQuarter = bigEndian(e.data, 3);
    return microsecondsPerQuarter > 0;
}

// Writes the merged track: the events the synthesiser plays, in the order given.
class TrackWriter {
  public:
    TrackWriter(MidiBytes& out, MidiTempoList& tempos) : out_(out), tempos_(tempos) {}

    void tempo(int64_t tick, uint32_t microsecondsPerQuarter) {
        delta(tick);
        out_.append("\xFF\x51\x03", 3);
        putBigEndian(out_, microsecondsPerQuarter, 3);
        status_ = 0;
        tempos_.push_back({tick, microsecondsPerQuarter});
    }

    // Channel messages, system-exclusive messages and tempo changes; the rest plays no part.
    void event(const Event& e, bool fileTempos) {
        if (e.status == kMeta) {
            if (uint32_t value = 0; keptTempo(e, fileTempos, value)) tempo(e.tick, value);
            return;
        }
        // An escape (0xF7) sends bytes as they are, for a wire; the synthesiser has no use for them.
        if (e.status == kEscape || e.length == 0) return;
        delta(e.tick);
        if (e.status == kSystemExclusive) {
            out_.push_back(static_cast<char>(kSystemExclusive));
            putNumber(out_, e.length);
            status_ = 0;  // the synthesiser's reader takes the next data byte as part of a meta event
        } else if (e.status != status_) {
            out_.push_back(static_cast<char>(e.status));
            status_ = e.status;
        }
        out_.append(reinterpret_cast<const char*>(e.data), e.length);
    }

    void end(int64_t tick) {
        delta(tick);
        out_.append("\xFF\x2F\x00", 3);
    }

  private:
    void delta(int64_t tick) {
        putNumber(out_, static_cast<uint32_t>(tick - tick_));
        tick_ = tick;
    }

    MidiBytes& out_;
    MidiTempoList& tempos_;
    int64_t tick_ = 0;
    uint8_t status_ = 0;
};

// Times the merged track instead of writing it: the time of its end under the tempo changes the copy
// would hold, met in the same order, so that it is the copy's own length in milliseconds.
class TrackTimer {
  public:
    explicit TrackTimer(int division) : walk_(division) {}

    void tempo(int64_t tick, uint32_t microsecondsPerQuarter) { walk_.change(tick, microsecondsPerQuarter); }
    void event(const Event& e, bool fileTempos) {
        if (e.status != kMeta) return;  // channel and system-exclusive messages set no tempo
        if (uint32_t value = 0; keptTempo(e, fileTempos, value)) tempo(e.tick, value);
    }
    int64_t milliseconds(int64_t lengthTicks) const {
        return lengthTicks <= 0 ? 0 : walk_.microsecondsAt(lengthTicks) / 1000;
    }

  private:
    MidiTempoWalk walk_;
};

// Hands the tracks' events to the writer (a TrackWriter or a TrackTimer) as they are read: a single
// track in its own order, several merged in time. Every event of every track is read once, and a fault
// anywhere refuses the file. `length` receives the end of the longest track.
template <class Writer>
MidiFileFault copyTracks(const std::vector<TrackSpan>& tracks, bool fileTempos, Writer& writer,
                         int64_t& length, uint64_t& events) {
    length = 0;
    if (tracks.size() == 1) {
        TrackReader reader(tracks[0].begin, tracks[0].end, events);
        Event event;
        while (true) {
            if (MidiFileFault fault = reader.next(event); fault != MidiFileFault::None) return fault;
            if (reader.done()) break;
            writer.event(event, fileTempos);
        }
        length = reader.tick();
        return MidiFileFault::None;
    }
    // The earliest tick first, at the same tick the earlier track, as the file's player would send
    // them: a visit of the merge order writes all of a track's events at one tick, reading each
    // track's next event right after the one before was written (so a damaged file is refused with
    // the fault met first in that order). A track runs at most kLongestTicks: every tick fits the
    // order's numbers.
    //
    // A track's reader and next event share a cache line, and the tracks' lines one large block: a file
    // of many tracks touches megabytes of them, which new small pages would fill with a fault each.
    struct alignas(64) Merged {
        Merged(const TrackSpan& span, uint64_t& events) : reader(span.begin, span.end, events) {}
        TrackReader reader;
        Event next;
    };
    std::vector<Merged, LargeBlockAllocator<Merged>> merged;
    merged.reserve(tracks.size());
    MidiMergeOrder order(tracks.size());
    MidiFileFault fault = MidiFileFault::None;
    for (size_t i = 0; i < tracks.size(); ++i) {
        Merged& m = merged.emplace_back(tracks[i], events);
        if ((fault = m.reader.next(m.next)) != MidiFileFault::None) break;
        if (m.reader.done()) {
            length = std::max(length, m.reader.tick());
        } else {
            order.add(static_cast<uint32_t>(i), static_cast<uint32_t>(m.next.tick));
        }
    }
    uint32_t track = 0, tick = 0;
    while (fault == MidiFileFault::None && order.next(track, tick)) {
        // The tracks of a tick lie far apart, in the file and among the readers: while this one's events
        // are read, the reader of a track some visits on is fetched, and the next bytes of a nearer one
        // whose reader was fetched before. A list walked where it lies tells only its next track, but
        // comes in increasing order: the bytes of a track some tracks on are fetched instead. A track
        // visited alone (each track playing after the one before) fetches nothing: the track some
        // tracks on does not play for a long while, and its fetch only cost the visit.
        if (const uint32_t later = order.ahead(2 * kVisitsAhead); later < merged.size())
            __builtin_prefetch(&merged[later]);
        if (const uint32_t sooner = order.ahead(kVisitsAhead); sooner < merged.size()) {
            __builtin_prefetch(merged[sooner].reader.position());
        } else if (order.walking() && track + kTracksAhead < merged.size()) {
            __builtin_prefetch(merged[track + kTracksAhead].reader.position());
        }
        TrackReader& reader = merged[track].reader;
        Event& event = merged[track].next;
        do {
            writer.event(event, fileTempos);
            if ((fault = reader.next(event)) != MidiFileFault::None) break;
        } while (!reader.done() && event.tick == tick);
        if (fault != MidiFileFault::None) break;
        if (reader.done()) {
            length = std::max(length, reader.tick());
        } else {
            order.add(track, static_cast<uint32_t>(event.tick));
        }
    }
    g_mergeSteps.fetch_add(order.steps(), std::memory_order_relaxed);
    return fault;
}

// The copy the synthesiser plays: one track of the tracks' events, written in the same pass that
// checks them, into `result` (what it held is written over), which keeps what was written when a fault
// ends the pass.
MidiFileFault writePlayableCopy(const std::vector<TrackSpan>& tracks, std::size_t fileSize, int division,
                                uint32_t smpteTempo, PlayableMidi& result, uint64_t& events) {
    result.bytes.clear();
    result.tempos.clear();
    result.lengthTicks = 0;
    result.division = division;
    MidiBytes& out = result.bytes;
    // The copy is rarely longer than the file: one allocation in the usual case.
    out.reserve(fileSize + 64);
    out.append("MThd", 4);
    putBigEndian(out, 6, 4);
    putBigEndian(out, 0, 2);  // format 0: one track
    putBigEndian(out, 1, 2);
    putBigEndian(out, static_cast<uint32_t>(division), 2);
    out.append("MTrk", 4);
    const size_t lengthAt = out.size();
    putBigEndian(out, 0, 4);
    TrackWriter writer(out, result.tempos);
    if (smpteTempo != 0) writer.tempo(0, smpteTempo);  // the file's own tempo changes mean nothing
    int64_t length = 0;
    if (MidiFileFault fault = copyTracks(tracks, smpteTempo == 0, writer, length, events);
        fault != MidiFileFault::None)
        return fault;
    writer.end(length);
    result.lengthTicks = length;
    // A merged track can outgrow its file (each event may get its status byte back), past what a
    // chunk length holds only when the file was gigabytes long.
    if (out.size() - lengthAt - 4 > INT32_MAX) return MidiFileFault::TooLarge;
    const uint32_t trackLength = static_cast<uint32_t>(out.size() - lengthAt - 4);
    for (int i = 0; i < 4; ++i) out[lengthAt + i] = static_cast<char>(trackLength >> (8 * (3 - i)));
    return MidiFileFault::None;
}

// What a file's header and chunks say: its tracks, the tick division of its copy, and the tempo that
// SMPTE timing fixes (0: the file's own tempo changes count).
struct MidiLayout {
    std::vector<TrackSpan> tracks;
    int division = 0;
    uint32_t smpteTempo = 0;
};

MidiFileFault readLayout(const uint8_t* bytes, std::size_t size, MidiLayout& layout) {
    if (bytes == nullptr || size < 8 || std::memcmp(bytes, "MThd", 4) != 0) return MidiFileFault::NotMidi;
    // Later versions of the format may lengthen the header; what follows its six bytes is skipped.
    const uint32_t headerLength = bigEndian(bytes + 4, 4);
    if (headerLength > size - 8) return MidiFileFault::CutShort;
    if (headerLength < 6) return MidiFileFault::BadHeader;
    const uint32_t format = bigEndian(bytes + 8, 2);
    const uint32_t declaredTracks = bigEndian(bytes + 10, 2);
    const uint32_t division = bigEndian(bytes + 12, 2);
    if (format > 2) return MidiFileFault::BadHeader;
    if (declaredTracks == 0) return MidiFileFault::NoTracks;

    // SMPTE timing counts ticks per frame at 24, 25, 29.97 (drop frame, stored as 29) or 30 frames per
    // second: as a tick division, a quarter note of one second (1.001 s at 29.97) of frames.
    int outputDivision = static_cast<int>(division);
    uint32_t smpteTempo = 0;
    if (division & 0x8000) {
        const int framesPerSecond = 256 - static_cast<int>(division >> 8);
        const int ticksPerFrame = static_cast<int>(division & 0xFF);
        if (ticksPerFrame == 0) return MidiFileFault::BadHeader;
        if (framesPerSecond == 29) {
            outputDivision = 30 * ticksPerFrame;
            smpteTempo = 1001000;
        } else if (framesPerSecond == 24 || framesPerSecond == 25 || framesPerSecond == 30) {
            outputDivision = framesPerSecond * ticksPerFrame;
            smpteTempo = 1000000;
        } else {
            return MidiFileFault::BadHeader;
        }
    } else if (division == 0) {
        return MidiFileFault::BadHeader;
    }

    layout.division = outputDivision;
    layout.smpteTempo = smpteTempo;
    // The declared number of track chunks, with other chunks among them; what follows the last is
    // not read.
    std::vector<TrackSpan>& tracks = layout.tracks;
    tracks.reserve(declaredTracks);  // written once, rather than copied as it grows
    size_t position = 8 + size_t{headerLength};
    while (tracks.size() < declaredTracks) {
        if (size - position < 8) return MidiFileFault::CutShort;
        const uint8_t* chunk = bytes + position;
        for (int i = 0; i < 4; ++i)
            if (chunk[i] < 0x20 || chunk[i] > 0x7E) return MidiFileFault::BadChunk;
        const uint32_t length = bigEndian(chunk + 4, 4);
        if (length > size - position - 8) return MidiFileFault::CutShort;
        if (std::memcmp(chunk, "MTrk", 4) == 0) tracks.push_back({chunk + 8, chunk + 8 + length});
        position += 8 + size_t{length};
    }
    return MidiFileFault::None;
}

MidiFileFault readMidiFile(const uint8_t* bytes, std::size_t size, PlayableMidi* playable, uint64_t& events) {
    MidiLayout layout;
    if (MidiFileFault fault = readLayout(bytes, size, layout); fault != MidiFileFault::None) return fault;
    if (playable != nullptr)
        return writePlayableCopy(layout.tracks, size, layout.division, layout.smpteTempo, *playable, events);
    // The check alone: every event of every track read once.
    for (const TrackSpan& track : layout.tracks) {
        TrackReader reader(track.begin, track.end, events);
        Event event;
        while (true) {
            if (MidiFileFault fault = reader.next(event); fault != MidiFileFault::None) return fault;
            if (reader.done()) break;
        }
    }
    return MidiFileFault::None;
}

MidiFileFault timeMidiFile(const uint8_t* bytes, std::size_t size, int64_t& milliseconds, uint64_t& events) {
    MidiLayout layout;
    if (MidiFileFault fault = readLayout(bytes, size, layout); fault != MidiFileFault::None) return fault;
    TrackTimer timer(layout.division);
    if (layout.smpteTempo != 0) timer.tempo(0, layout.smpteTempo);
    int64_t length = 0;
    if (MidiFileFault fault = copyTracks(layout.tracks, layout.smpteTempo == 0, timer, length, events);
        fault != MidiFileFault::None)
        return fault;
    milliseconds = timer.milliseconds(length);
    return MidiFileFault::None;
}

// Runs a read of a file, counting the events it read; memory running out refuses the file.
template <class Read>
MidiFileFault countedRead(Read&& read) {
    uint64_t events = 0;
    MidiFileFault fault;
    try {
        fault = read(events);
    } catch (const std::bad_alloc&) {
        fault = MidiFileFault::TooLarge;
    }
    g_eventsRead.fetch_add(events, std::memory_order_relaxed);
    return fault;
}

}  // namespace

MidiFileFault checkMidiFile(const void* data, std::size_t size, PlayableMidi* playable) {
    return countedRead([&](uint64_t& events) {
        return readMidiFile(static_cast<const uint8_t*>(data), size, playable, events);
    });
}

MidiFileFault checkMidiFileLength(const void* data, std::size_t size, int64_t& milliseconds) {
    return countedRead([&](uint64_t& events) {
        return timeMidiFile(static_cast<const uint8_t*>(data), size, milliseconds, events);
    });
}

std::uint64_t midiEventsReadByChecks() {
    return g_eventsRead.load(std::memory_order_relaxed);
}

std::uint64_t midiMergeStepsByChecks() {
    return g_mergeSteps.load(std::memory_order_relaxed);
}

}  // namespace platform
