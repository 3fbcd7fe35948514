// An Ogg stream's rate from the first packets of the pages that begin its logical streams, as
// libvorbisfile and opusfile take them: a Vorbis stream among them is played (at the rate of its
// identification header), else an Opus one (always at 48 kHz). Only whole pages that follow each other
// from the file's start with checksums that hold are read: no search past damage.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/audio/ogg_stream_end.h"
#include "platform/audio/sound_reader.h"
#include "platform/audio/stream_decoder.h"

namespace platform {

namespace {

constexpr int64_t kPageHeader = 27;
constexpr unsigned char kBeginsStream = 0x02;  // header flag of a logical stream's first page

uint32_t littleEndian32(const unsigned char* bytes) {
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

// The rate of a Vorbis identification header (libvorbis's checks of it), 0 when it is none or the
// decoder would refuse its rate.
int vorbisRate(const unsigned char* packet, int64_t length) {
    if (length < 30 || packet[0] != 1 || std::memcmp(packet + 1, "vorbis", 6) != 0) return 0;
    const uint32_t rate = littleEndian32(packet + 12);
    const int small = packet[28] & 0x0F;
    const int large = packet[28] >> 4;
    if (littleEndian32(packet + 7) != 0 || packet[11] == 0 || small < 6 || large < small || large > 13 ||
        (packet[29] & 1) == 0)
        return 0;
    return rate > 0 && rate <= 1000000 ? static_cast<int>(rate) : 0;
}

// Whether the packet is an Opus identification header that opusfile takes.
bool isOpusHead(const unsigned char* packet, int64_t length) {
    if (length < 19 || std::memcmp(packet, "OpusHead", 8) != 0 || (packet[8] & 0xF0) != 0) return false;
    const int channels = packet[9];
    return channels > 0 && (packet[18] != 0 || channels <= 2);
}

}  // namespace

int oggStreamRate(const SoundReader& input) {
    SoundReader reader = input;
    std::vector<unsigned char> page;
    int opusRate = 0;
    for (int64_t at = 0; at + kPageHeader <= reader.size;) {
        page.resize(kPageHeader);
        if (reader.seek(at, SEEK_SET) != at || reader.read(page.data(), kPageHeader) != kPageHeader ||
            (page[5] & kBeginsStream) == 0)
            break;
        const int segments = page[26];
        page.resize(static_cast<size_t>(kPageHeader + segments));
        if (reader.read(page.data() + kPageHeader, static_cast<size_t>(segments)) !=
            static_cast<size_t>(segments))
            break;
        int64_t length = kPageHeader + segments;
        for (int i = 0; i < segments; ++i) length += page[static_cast<size_t>(kPageHeader + i)];
        const int64_t headerLength = kPageHeader + segments;
        page.resize(static_cast<size_t>(length));
        const size_t body = static_cast<size_t>(length - headerLength);
        if (reader.read(page.data() + headerLength, body) != body) break;
        if (oggPageLength(page.data(), length) != length) break;
        // The page's first packet: its lacing values up to the first below 255, whole on the page.
        int64_t packet = 0;
        int lacing = 0;
        for (; lacing < segments && page[static_cast<size_t>(kPageHeader + lacing)] == 255; ++lacing)
            packet += 255;
        if (lacing < segments) {
            packet += page[static_cast<size_t>(kPageHeader + lacing)];
            const unsigned char* bytes = page.data() + headerLength;
            if (const int rate = vorbisRate(bytes, packet); rate > 0) return rate;
            if (isOpusHead(bytes, packet)) opusRate = 48000;
        }
        at += length;
    }
    return opusRate;
}

}  // namespace platform
