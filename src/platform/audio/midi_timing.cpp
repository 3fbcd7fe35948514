#include "platform/audio/midi_timing.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

struct Cursor {
    const unsigned char* p;
    const unsigned char* end;
    bool ok = true;

    uint32_t take(int bytes) {
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            if (p >= end) {
                ok = false;
                return 0;
            }
            value = value << 8 | *p++;
        }
        return value;
    }
    uint32_t variable() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            if (p >= end) break;
            const unsigned char byte = *p++;
            value = value << 7 | (byte & 0x7F);
            if ((byte & 0x80) == 0) return value;
        }
        ok = false;
        return 0;
    }
    void skip(uint64_t bytes) {
        if (bytes > static_cast<uint64_t>(end - p)) {
            ok = false;
            p = end;
        } else {
            p += bytes;
        }
    }
};

}  // namespace

bool MidiTiming::read(const void* data, std::size_t size) {
    tempos_.clear();
    lastTick_ = 0;
    Cursor c{static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + size};
    if (size < 14 || std::memcmp(data, "MThd", 4) != 0) return false;
    c.skip(4);
    const uint32_t headerLength = c.take(4);
    c.take(2);  // format
    const uint32_t tracks = c.take(2);
    const auto division = static_cast<int16_t>(c.take(2));
    if (!c.ok || headerLength < 6) return false;
    c.skip(headerLength - 6);
    if (division < 0) {
        const int framesPerSecond = -(division >> 8);
        smpteTicksPerSecond_ = int64_t{framesPerSecond} * (division & 0xFF);
    } else {
        division_ = division > 0 ? division : 480;
    }
    for (uint32_t t = 0; t < tracks && c.ok && c.p < c.end; ++t) {
        const uint32_t id = c.take(4);
        const uint32_t length = c.take(4);
        if (!c.ok) break;
        if (id != 0x4D54726B) {  // not "MTrk": skip the chunk
            c.skip(length);
            --t;
            continue;
        }
        Cursor track{c.p, c.p + std::min<uint64_t>(length, static_cast<uint64_t>(c.end - c.p))};
        c.skip(length);
        int64_t tick = 0;
        unsigned char status = 0;
        while (track.ok && track.p < track.end) {
            tick += track.variable();
            if (!track.ok) break;
            unsigned char byte = *track.p;
            if (byte & 0x80) {
                ++track.p;
                status = byte;
            } else if (status == 0) {
                break;
            }
            if (status == 0xFF) {
                const uint32_t type = track.take(1);
                const uint32_t metaLength = track.variable();
                if (type == 0x51 && metaLength == 3) {
                    tempos_.push_back({tick, static_cast<int64_t>(track.take(3))});
                } else {
                    track.skip(metaLength);
                }
                status = 0;  // meta and system events cancel running status
                if (type == 0x2F) break;
            } else if (status == 0xF0 || status == 0xF7) {
                track.skip(track.variable());
                status = 0;
            } else {
                const int kind = status & 0xF0;
                track.skip(kind == 0xC0 || kind == 0xD0 ? 1 : 2);
            }
            if (track.ok) lastTick_ = std::max(lastTick_, tick);
        }
    }
    std::stable_sort(tempos_.begin(), tempos_.end(),
                     [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
    return true;
}

std::vector<int64_t> MidiTiming::changeTimes() const {
    std::vector<int64_t> times;
    int64_t time = 0, tick = 0, tempo = 500000;
    for (const TempoChange& change : tempos_) {
        time += (change.tick - tick) * tempo / division_;
        times.push_back(time);
        tick = change.tick;
        tempo = change.microsecondsPerQuarter;
    }
    return times;
}

int64_t MidiTiming::ticksToMilliseconds(int64_t ticks) const {
    if (ticks <= 0) return 0;
    if (smpteTicksPerSecond_ > 0) return ticks * 1000 / smpteTicksPerSecond_;
    int64_t time = 0, tick = 0, tempo = 500000;
    for (const TempoChange& change : tempos_) {
        if (change.tick >= ticks) break;
        time += (change.tick - tick) * tempo / division_;
        tick = change.tick;
        tempo = change.microsecondsPerQuarter;
    }
    time += (ticks - tick) * tempo / division_;
    return time / 1000;
}

int64_t MidiTiming::millisecondsToTicks(int64_t milliseconds) const {
    if (milliseconds <= 0) return 0;
    if (smpteTicksPerSecond_ > 0) return milliseconds * smpteTicksPerSecond_ / 1000;
    const int64_t target = milliseconds * 1000;
    const std::vector<int64_t> times = changeTimes();
    int64_t time = 0, tick = 0, tempo = 500000;
    for (size_t i = 0; i < tempos_.size(); ++i) {
        if (times[i] >= target) break;
        time = times[i];
        tick = tempos_[i].tick;
        tempo = tempos_[i].microsecondsPerQuarter;
    }
    return tempo > 0 ? tick + (target - time) * division_ / tempo : tick;
}

}  // namespace platform
