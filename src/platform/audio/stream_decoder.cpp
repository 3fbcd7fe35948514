#include "platform/audio/stream_decoder.h"

#include <cstring>
#include <vector>

#include "platform/audio/ogg_stream_end.h"
#include "platform/audio/sound_reader.h"

namespace platform {

namespace {

bool looksLikeMp3(const unsigned char* bytes, size_t size) {
    if (size >= 3 && std::memcmp(bytes, "ID3", 3) == 0) return true;
    return size >= 2 && bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0;
}

// An Ogg stream's decoder, over the file up to the end of its last page. A bounded open that finds no
// page among the last bytes reads the stream from its start without a length, for its rate.
std::unique_ptr<StreamDecoder> openOggDecoder(const SoundReader& reader, OpenWork work, bool& needsWalk) {
    SoundReader ogg = reader;
    const int64_t end = findOggStreamEnd(ogg, work == OpenWork::Bounded ? kBoundedOggTailBytes : -1);
    ogg.position = 0;
    bool seekable = true;
    if (end > 0) {
        ogg.size = end;
    } else if (work == OpenWork::Bounded) {
        needsWalk = true;
        seekable = false;
    } else {
        return nullptr;  // no page anywhere in the file: nothing the libraries could read either
    }
    // Ogg streams are Vorbis's or Opus's (libsndfile's own Ogg reader leaks on cut-short streams).
    if (auto vorbis = openVorbisStream(ogg, seekable)) return vorbis;
    return openOpusStream(ogg, seekable);
}

// The decoder for the file that `reader` reads from its start; `head` holds its first four bytes.
OpenedDecoder openDecoder(const SoundReader& reader, const unsigned char* head, OpenWork work,
                          const std::atomic<bool>* stop) {
    OpenedDecoder opened;
    SoundReader guarded = reader;
    auto guard = std::make_shared<ReadGuard>();
    guard->stop = stop;
    if (work == OpenWork::Bounded) guard->bytesLeft = kBoundedOpenBytes;
    guarded.guard = guard;
    opened.guard = guard;
    if (std::memcmp(head, "OggS", 4) == 0) {
        opened.decoder = openOggDecoder(guarded, work, opened.needsWalk);
    } else if (looksLikeMp3(head, 4)) {
        opened.decoder = openMp3Stream(guarded, work, opened.needsWalk);
    } else {
        opened.decoder = openSndfileStream(guarded);
    }
    if (guard->overrun || guard->stopped()) {
        // What the open saw ended early: nothing it found counts.
        opened.decoder.reset();
        opened.needsWalk = guard->overrun;
        return opened;
    }
    if (work == OpenWork::Bounded && opened.decoder && opened.decoder->frames() <= 0) opened.needsWalk = true;
    // The decoder reads on without a limit (it may play); a stop stays for its user to count with.
    guard->bytesLeft = -1;
    return opened;
}

// A reader over `source` from its start, with its first four bytes in `head`; false when it holds fewer.
bool sourceReader(ByteSource& source, SoundReader& reader, unsigned char* head) {
    reader = SoundReader::ofSource(source, source.size());
    return reader.size >= 4 && reader.seek(0, SEEK_SET) == 0 && reader.read(head, 4) == 4 &&
           reader.seek(0, SEEK_SET) == 0;
}

}  // namespace

std::unique_ptr<StreamDecoder> OpenedDecoder::keep() {
    if (guard) guard->stop = nullptr;
    return std::move(decoder);
}

std::unique_ptr<StreamDecoder> openStreamDecoder(const void* data, std::size_t size) {
    return openStreamDecoder(data, size, OpenWork::Whole).decoder;
}

OpenedDecoder openStreamDecoder(const void* data, std::size_t size, OpenWork work,
                                const std::atomic<bool>* stop) {
    if (data == nullptr || size < 4) return {};
    return openDecoder(SoundReader::ofImage(data, size), static_cast<const unsigned char*>(data), work, stop);
}

std::unique_ptr<StreamDecoder> openStreamDecoder(ByteSource& source) {
    return openStreamDecoder(source, OpenWork::Whole).decoder;
}

OpenedDecoder openStreamDecoder(ByteSource& source, OpenWork work, const std::atomic<bool>* stop) {
    SoundReader reader;
    unsigned char head[4];
    if (!sourceReader(source, reader, head)) return {};
    return openDecoder(reader, head, work, stop);
}

int64_t soundFileLengthMilliseconds(ByteSource& source, const std::atomic<bool>* stop) {
    std::unique_ptr<StreamDecoder> decoder = openStreamDecoder(source, OpenWork::Whole, stop).decoder;
    if (!decoder || decoder->rate() <= 0) return -1;
    int64_t frames = decoder->frames();
    if (frames <= 0) {
        // What a whole decode would hold, without holding it.
        constexpr int kChunk = 4096;
        std::vector<float> buffer(static_cast<size_t>(kChunk) * 2);
        frames = 0;
        for (;;) {
            if (stop != nullptr && stop->load(std::memory_order_relaxed)) return -1;
            const int got = decoder->read(buffer.data(), kChunk);
            if (got == StreamDecoder::kHole) continue;
            if (got <= 0) break;
            frames += got;
        }
        if (frames == 0) return -1;
    }
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) return -1;
    return frames * 1000 / decoder->rate();
}

int64_t boundedSoundFileLengthMilliseconds(ByteSource& source) {
    OpenedDecoder opened = openStreamDecoder(source, OpenWork::Bounded);
    if (opened.needsWalk) return kLengthNeedsWalk;
    if (!opened.decoder || opened.decoder->rate() <= 0) return -1;
    return opened.decoder->frames() * 1000 / opened.decoder->rate();
}

}  // namespace platform
