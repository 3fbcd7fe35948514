#include "platform/audio/stream_decoder.h"

#include <cstring>
#include <vector>

#include "platform/audio/sound_reader.h"

namespace platform {

namespace {

bool looksLikeMp3(const unsigned char* bytes, size_t size) {
    if (size >= 3 && std::memcmp(bytes, "ID3", 3) == 0) return true;
    return size >= 2 && bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0;
}

// The decoder for the file that `reader` reads from its start; `head` holds its first four bytes.
std::unique_ptr<StreamDecoder> openDecoder(const SoundReader& reader, const unsigned char* head) {
    // Ogg streams are Vorbis's or Opus's (libsndfile's own Ogg reader leaks on cut-short streams).
    if (std::memcmp(head, "OggS", 4) == 0) {
        if (auto vorbis = openVorbisStream(reader)) return vorbis;
        return openOpusStream(reader);
    }
    if (looksLikeMp3(head, 4)) return openMp3Stream(reader);
    return openSndfileStream(reader);
}

}  // namespace

std::unique_ptr<StreamDecoder> openStreamDecoder(const void* data, std::size_t size) {
    if (data == nullptr || size < 4) return nullptr;
    return openDecoder(SoundReader::ofImage(data, size), static_cast<const unsigned char*>(data));
}

std::unique_ptr<StreamDecoder> openStreamDecoder(ByteSource& source) {
    SoundReader reader{nullptr, &source, source.size(), 0};
    unsigned char head[4];
    if (reader.size < 4 || reader.seek(0, SEEK_SET) != 0 || reader.read(head, 4) != 4 ||
        reader.seek(0, SEEK_SET) != 0)
        return nullptr;
    return openDecoder(reader, head);
}

int64_t soundFileLengthMilliseconds(ByteSource& source) {
    std::unique_ptr<StreamDecoder> decoder = openStreamDecoder(source);
    if (!decoder || decoder->rate() <= 0) return -1;
    int64_t frames = decoder->frames();
    if (frames <= 0) {
        // What a whole decode would hold, without holding it.
        constexpr int kChunk = 4096;
        std::vector<float> buffer(static_cast<size_t>(kChunk) * 2);
        frames = 0;
        for (;;) {
            const int got = decoder->read(buffer.data(), kChunk);
            if (got == StreamDecoder::kHole) continue;
            if (got <= 0) break;
            frames += got;
        }
        if (frames == 0) return -1;
    }
    return frames * 1000 / decoder->rate();
}

}  // namespace platform
