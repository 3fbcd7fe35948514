#include "platform/audio/midi_sequencer.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/audio/midi_bytes.h"

namespace platform {

namespace {

using namespace midi_bytes;

constexpr int64_t kDefaultTempo = 500000;  // microseconds per quarter note before the first change

// A variable-length number of at most four bytes; false when it runs past `end` or is longer.
bool readNumber(const uint8_t*& p, const uint8_t* end, uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4 && p < end; ++i) {
        const uint8_t byte = *p++;
        value = value << 7 | (byte & 0x7F);
        if ((byte & 0x80) == 0) return true;
    }
    return false;
}

bool isNote(uint8_t status) {
    const uint8_t type = status & 0xF0;
    return type == 0x80 || type == 0x90 || type == 0xA0;
}

}  // namespace

std::shared_ptr<const MidiSong> makeMidiSong(PlayableMidi&& playable) {
    auto song = std::make_shared<MidiSong>();
    song->division = playable.division > 0 ? playable.division : 480;
    song->bytes = std::move(playable.bytes);
    song->timing = MidiTiming(std::move(playable));  // takes the tempo list over: nothing is left to free
    // The copy is a six-byte header and one track chunk.
    if (song->bytes.size() >= 22) {
        song->trackBegin = 22;
        song->trackEnd = song->bytes.size();
    }
    return song;
}

std::shared_ptr<const MidiSong> makeUncheckedMidiSong(const void* data, std::size_t size) {
    auto song = std::make_shared<MidiSong>();
    song->bytes.assign(static_cast<const char*>(data), size);
    const auto* bytes = reinterpret_cast<const uint8_t*>(song->bytes.data());
    if (size < 14 || song->bytes.compare(0, 4, "MThd") != 0) return song;
    const uint32_t division = bigEndian(bytes + 12, 2);
    if (division != 0 && (division & 0x8000) == 0) song->division = static_cast<int>(division);
    // The first chunk after the header, when it is a track: as much of it as the bytes hold.
    const uint64_t chunk = 8 + uint64_t{bigEndian(bytes + 4, 4)};
    if (chunk + 8 > size || song->bytes.compare(chunk, 4, "MTrk") != 0) return song;
    song->trackBegin = chunk + 8;
    song->trackEnd =
        static_cast<size_t>(std::min<uint64_t>(size, chunk + 8 + bigEndian(bytes + chunk + 4, 4)));
    return song;
}

void MidiSequencer::start(fluid_synth_t* synth, std::shared_ptr<const MidiSong> song, int64_t tick,
                          int64_t milliseconds, int keyShift) {
    fluid_synth_system_reset(synth);
    song_ = std::move(song);
    keyShift_ = keyShift;
    loopedAt_ = -1;
    rewind();
    tick_ = static_cast<double>(std::max<int64_t>(0, tick));
    seekTick_ = std::max<int64_t>(0, tick);
    seekMilliseconds_ = std::max<int64_t>(0, milliseconds);
}

std::shared_ptr<const MidiSong> MidiSequencer::release() {
    resting_ = false;
    return std::move(song_);
}

void MidiSequencer::rewind() {
    cursor_ = song_ ? song_->trackBegin : 0;
    running_ = 0;
    lastTick_ = 0;
    tick_ = 0;
    seekTick_ = 0;
    resting_ = false;
    tempo_ = kDefaultTempo;
    tempoTick_ = 0;
    tempoMicroseconds_ = 0;
    readNext();
}

void MidiSequencer::readNext() {
    next_ = Event{};
    next_.tick = lastTick_;
    const auto* base = reinterpret_cast<const uint8_t*>(song_->bytes.data());
    const uint8_t* p = base + cursor_;
    const uint8_t* end = base + song_->trackEnd;
    uint32_t delta = 0;
    if (p >= end || !readNumber(p, end, delta) || p >= end) return;
    Event event;
    event.tick = lastTick_ + delta;
    event.end = false;
    uint8_t status = *p;
    if (status & 0x80) {
        ++p;
    } else if (running_ != 0) {
        status = running_;
    } else {
        return;
    }
    event.status = status;
    if (status == kMeta || status == kSystemExclusive || status == kEndOfExclusive) {
        if (status == kMeta) {
            if (p >= end) return;
            event.metaType = *p++;
        }
        if (!readNumber(p, end, event.length) || event.length > static_cast<size_t>(end - p)) return;
        event.data = p;
        p += event.length;
        if (status == kMeta && event.metaType == kEndOfTrack) event.end = true;
    } else if (status > kSystemExclusive) {
        return;  // no message a file can hold
    } else {
        running_ = status;
        event.length = (status & 0xE0) == 0xC0 ? 1 : 2;
        if (event.length > static_cast<size_t>(end - p)) return;
        event.data = p;
        p += event.length;
    }
    cursor_ = static_cast<size_t>(p - base);
    lastTick_ = event.tick;
    next_ = event;
}

void MidiSequencer::send(fluid_synth_t* synth, const Event& event) {
    if (event.status == kMeta) {
        if (event.metaType == kTempo && event.length == 3) {
            const int64_t tempo = bigEndian(event.data, 3);
            if (tempo > 0) {
                tempoMicroseconds_ += (event.tick - tempoTick_) * tempo_ / song_->division;
                tempoTick_ = event.tick;
                tempo_ = tempo;
            }
        }
        return;
    }
    if (event.status == kSystemExclusive) {
        // The synthesiser takes the body without its closing byte.
        int length = static_cast<int>(std::min<uint32_t>(event.length, INT32_MAX));
        if (length > 0 && event.data[length - 1] == kEndOfExclusive) --length;
        if (length > 0)
            fluid_synth_sysex(synth, reinterpret_cast<const char*>(event.data), length, nullptr, nullptr,
                              nullptr, 0);
        return;
    }
    if (event.status == kEndOfExclusive) return;
    const int channel = event.status & 0x0F;
    const int first = event.data[0] & 0x7F;
    const int second = event.length > 1 ? event.data[1] & 0x7F : 0;
    int key = first;
    if (isNote(event.status) && channel != 9) {
        key += keyShift_;  // percussion keeps its keys: they are instruments, not pitches
        if (key < 0 || key > 127) return;
    }
    switch (event.status & 0xF0) {
        case 0x80:
            fluid_synth_noteoff(synth, channel, key);
            break;
        case 0x90:
            fluid_synth_noteon(synth, channel, key, second);
            break;
        case 0xA0:
            fluid_synth_key_pressure(synth, channel, key, second);
            break;
        case 0xB0:
            fluid_synth_cc(synth, channel, first, second);
            break;
        case 0xC0:
            fluid_synth_program_change(synth, channel, first);
            break;
        case 0xD0:
            fluid_synth_channel_pressure(synth, channel, first);
            break;
        case 0xE0:
            fluid_synth_pitch_bend(synth, channel, first | second << 7);
            break;
        default:
            break;
    }
}

void MidiSequencer::sendDueEvents(fluid_synth_t* synth) {
    if (!song_ || resting_) return;
    bool looped = false;
    for (int budget = kMidiEventsPerStep; budget > 0;) {
        const int64_t now = static_cast<int64_t>(tick_);
        if (next_.tick > now) return;
        if (next_.end) {
            // Nothing after tick 0 is nothing to loop: the song rests. Otherwise it starts again, once
            // in a step, keeping what the time had run past its end.
            if (next_.tick == 0) {
                resting_ = true;
                return;
            }
            if (looped) return;
            const double carried =
                std::min(tick_ - static_cast<double>(next_.tick), static_cast<double>(next_.tick));
            loopedAt_ = next_.tick;
            fluid_synth_system_reset(synth);
            rewind();
            tick_ = std::max(0.0, carried);
            looped = true;
            continue;
        }
        --budget;
        // While the song seeks its start, notes before it are left out; all else sets the channels up.
        if (next_.tick >= seekTick_ || !isNote(next_.status)) send(synth, next_);
        readNext();
    }
}

void MidiSequencer::advance(int frames, int sampleRate, double tempoFactor) {
    if (!song_ || resting_ || sampleRate <= 0) return;
    // Events due and not sent yet (more than a step sends, or a seek's) hold the time where it is.
    if (!next_.end && next_.tick <= static_cast<int64_t>(tick_)) return;
    const double quarters = static_cast<double>(frames) / sampleRate * 1e6 / static_cast<double>(tempo_);
    // Far past the end of any track (a track ends by 0x0FFFFFFF), and far inside what a tick holds.
    tick_ = std::min(tick_ + quarters * song_->division * tempoFactor, 4.0 * 0x0FFFFFFF);
}

int64_t MidiSequencer::positionMilliseconds() const {
    if (!song_) return 0;
    if (!next_.end && next_.tick < seekTick_) return seekMilliseconds_;
    const int64_t now = std::max(static_cast<int64_t>(tick_), tempoTick_);
    return (tempoMicroseconds_ + (now - tempoTick_) * tempo_ / song_->division) / 1000;
}

}  // namespace platform
