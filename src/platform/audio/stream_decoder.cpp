#include "platform/audio/stream_decoder.h"

#include <cstring>
#include <vector>

#include "platform/audio/ogg_stream_end.h"
#include "platform/audio/sound_decoder.h"
#include "platform/audio/sound_reader.h"

namespace platform {

namespace {

bool looksLikeMp3(const unsigned char* bytes, size_t size) {
    if (size >= 3 && std::memcmp(bytes, "ID3", 3) == 0) return true;
    return size >= 2 && bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0;
}

// An Ogg stream's decoder, over the file up to the end of its last page. A bounded open that finds no
// page among the last bytes of a longer file reads the stream from its start without a length, for its
// rate, when its first pages are whole: the libraries' own search past damage at the start costs a
// checksum of up to a page for every four bytes of page headers.
std::unique_ptr<StreamDecoder> openOggDecoder(const SoundReader& reader, OpenWork work, bool& needsWalk) {
    SoundReader ogg = reader;
    const int64_t end = findOggStreamEnd(ogg, work == OpenWork::Bounded ? kBoundedOggTailBytes : -1);
    ogg.position = 0;
    bool seekable = true;
    if (end > 0) {
        ogg.size = end;
    } else if (work == OpenWork::Bounded && reader.size > kBoundedOggTailBytes) {
        needsWalk = true;
        seekable = false;
        if (oggStreamRate(ogg) == 0) return nullptr;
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

// A reader over `source` from its start (its reads limited by `guard`, when given), with its first four
// bytes in `head`; false when it holds fewer.
bool sourceReader(ByteSource& source, SoundReader& reader, unsigned char* head,
                  std::shared_ptr<ReadGuard> guard = nullptr) {
    reader = SoundReader::ofSource(source, source.size());
    reader.guard = std::move(guard);
    return reader.size >= 4 && reader.seek(0, SEEK_SET) == 0 && reader.read(head, 4) == 4 &&
           reader.seek(0, SEEK_SET) == 0;
}

// The rate of a FLAC stream's information block, which comes first after "fLaC"; 0 when there is none.
int flacRate(SoundReader& reader) {
    unsigned char header[42];
    if (reader.seek(0, SEEK_SET) != 0 || reader.read(header, sizeof header) != sizeof header) return 0;
    // The block header: type 0, 34 bytes; then sizes of blocks and frames, and 20 bits of rate.
    if ((header[4] & 0x7F) != 0 || header[5] != 0 || header[6] != 0 || header[7] != 34) return 0;
    const int rate = header[18] << 12 | header[19] << 4 | header[20] >> 4;
    return rate <= 1000000 ? rate : 0;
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

int soundFileRate(ByteSource& source) {
    auto guard = std::make_shared<ReadGuard>();
    guard->bytesLeft = kRateProbeBytes;
    SoundReader reader;
    unsigned char head[4];
    if (!sourceReader(source, reader, head, guard)) return 0;
    int rate = 0;
    if (std::memcmp(head, "OggS", 4) == 0) {
        rate = oggStreamRate(reader);
    } else if (looksLikeMp3(head, 4)) {
        rate = mp3StreamRate(reader);
    } else if (std::memcmp(head, "fLaC", 4) == 0) {
        rate = flacRate(reader);
    } else if (std::unique_ptr<StreamDecoder> decoder = openSndfileStream(reader)) {
        rate = decoder->rate();
    }
    // What was found past a refused read is not trusted.
    return guard->overrun ? 0 : rate;
}

int64_t soundFileLengthMilliseconds(ByteSource& source, const std::atomic<bool>* stop) {
    std::unique_ptr<StreamDecoder> decoder = openStreamDecoder(source, OpenWork::Whole, stop).decoder;
    if (!decoder || decoder->rate() <= 0) return -1;
    int64_t frames = decoder->frames();
    if (frames <= 0) {
        // What a whole decode would hold, without holding it: music is decoded whole at its own rate within
        // kMostMusicSampleBytes, and a stream past that plays as no sound (so the count ends there too).
        constexpr int kChunk = 4096;
        std::vector<float> buffer(static_cast<size_t>(kChunk) * 2);
        frames = 0;
        for (;;) {
            if (stop != nullptr && stop->load(std::memory_order_relaxed)) return -1;
            const int got = decoder->read(buffer.data(), kChunk);
            if (got == StreamDecoder::kHole) continue;
            if (got <= 0) break;
            frames += got;
            if (decodedSampleBytes(frames, decoder->rate(), SampleRateChoice::KeepFileRate) >
                kMostMusicSampleBytes)
                return -1;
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
