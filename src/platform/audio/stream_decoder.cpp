#include "platform/audio/stream_decoder.h"

#include <cstring>

namespace platform {

namespace {

bool looksLikeMp3(const unsigned char* bytes, size_t size) {
    if (size >= 3 && std::memcmp(bytes, "ID3", 3) == 0) return true;
    return size >= 2 && bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0;
}

}  // namespace

std::unique_ptr<StreamDecoder> openStreamDecoder(const void* data, std::size_t size) {
    if (data == nullptr || size < 4) return nullptr;
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Ogg streams are Vorbis's or Opus's (libsndfile's own Ogg reader leaks on cut-short streams).
    if (std::memcmp(bytes, "OggS", 4) == 0) {
        if (auto vorbis = openVorbisStream(bytes, size)) return vorbis;
        return openOpusStream(bytes, size);
    }
    if (looksLikeMp3(bytes, size)) return openMp3Stream(bytes, size);
    return openSndfileStream(bytes, size);
}

}  // namespace platform
