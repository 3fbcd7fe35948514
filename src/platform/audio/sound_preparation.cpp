#include "platform/audio/sound_preparation.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/audio/audio_internal.h"
#include "platform/audio/music_stream.h"
#include "platform/audio/ogg_stream_end.h"
#include "platform/audio/sound_decoder.h"
#include "platform/audio/sound_reader.h"
#include "platform/audio/stream_decoder.h"
#include "platform/page_block.h"

namespace platform {

namespace {

// Bytes read at a time, between looks at the stop: a few milliseconds of reading.
constexpr int64_t kReadPiece = int64_t{1} << 20;

// Buffers from this size on have their pages emptied before the worker frees them (page_block.h): a
// file image or decoded sound of hundreds of megabytes freed as it is would stall the game's thread.
constexpr size_t kEmptiedBeforeFreeBytes = size_t{16} << 20;

void dropImage(std::shared_ptr<const std::string>& image) {
    if (image && image.use_count() == 1 && image->capacity() >= kEmptiedBeforeFreeBytes)
        emptyPagesBeforeFree(image->data(), image->capacity());
    image.reset();
}

void dropSound(std::shared_ptr<const DecodedSound>& sound) {
    const size_t bytes = sound ? sound->samples.capacity() * sizeof(float) : 0;
    if (sound && sound.use_count() == 1 && bytes >= kEmptiedBeforeFreeBytes)
        emptyPagesBeforeFree(sound->samples.data(), bytes);
    sound.reset();
}

bool stopped(const SoundFileJob& job) {
    return job.stop.load(std::memory_order_relaxed);
}

}  // namespace

std::shared_ptr<const std::string> SoundPreparation::readFile() {
    const int64_t size = source_->size();
    if (size < 4 || size > maxBytes_) return nullptr;
    SoundReader reader = SoundReader::ofSource(*source_, size);
    reader.guard = std::make_shared<ReadGuard>();
    reader.guard->stop = &stop;
    char head[4];
    if (reader.read(head, 4) != 4) return nullptr;
    // An Ogg stream plays up to its last page: what follows it is not read.
    int64_t keep = size;
    if (std::memcmp(head, "OggS", 4) == 0) {
        if (const int64_t end = findOggStreamEnd(reader, -1); end > 0) keep = end;
    }
    if (source_->seek(0, SEEK_SET) != 0 || stopped(*this)) return nullptr;
    // The room is taken at once and filled piece by piece, each piece written once: nothing is filled
    // ahead of the read, so a stop is seen within a piece.
    auto bytes = std::make_shared<std::string>();
    bytes->reserve(static_cast<size_t>(keep));
    while (static_cast<int64_t>(bytes->size()) < keep && !stopped(*this)) {
        const int64_t got = static_cast<int64_t>(bytes->size());
        const int64_t want = std::min(kReadPiece, keep - got);
        bytes->resize(static_cast<size_t>(got + want));
        const int64_t part = source_->read(bytes->data() + got, want);
        bytes->resize(static_cast<size_t>(got + std::max<int64_t>(part, 0)));
        if (part <= 0) break;  // a file cut short meanwhile gives what is left
    }
    if (stopped(*this)) {
        std::shared_ptr<const std::string> dropped = std::move(bytes);
        dropImage(dropped);
        return nullptr;
    }
    return bytes;
}

void SoundPreparation::prepareMusic() {
    PreparedSound made;
    std::shared_ptr<const std::string> image = image_ ? std::move(image_) : readFile();
    source_.reset();
    if (image && !stopped(*this)) {
        OpenedDecoder opened = openStreamDecoder(image->data(), image->size(), OpenWork::Whole, &stop);
        if (opened.decoder && opened.decoder->frames() > 0 && !stopped(*this)) {
            made.stream = MusicStream::open(image, opened.keep());
        } else if (opened.decoder && !stopped(*this)) {
            DecodeEnd end = DecodeEnd::NoSound;
            made.sound = decodeSound(*opened.decoder, SampleRateChoice::KeepFileRate, kMostMusicSampleBytes,
                                     &stop, &end);
            if (end == DecodeEnd::TooLong) made.end = PreparedEnd::TooLong;
        }
    }
    dropImage(image);
    if (!stopped(*this)) installPreparedSound(*this, made);
    dropSound(made.sound);
}

void SoundPreparation::prepareEffect() {
    PreparedSound made;
    std::shared_ptr<const std::string> image = std::move(image_);
    OpenedDecoder opened = image ? openStreamDecoder(image->data(), image->size(), OpenWork::Whole, &stop)
                                 : openStreamDecoder(*source_, OpenWork::Whole, &stop);
    if (opened.decoder && !stopped(*this)) {
        const StreamDecoder& decoder = *opened.decoder;
        if (decoder.frames() > 0 &&
            decodedSampleBytes(decoder.frames(), decoder.rate(), SampleRateChoice::MixerRate) >
                kMostEffectSampleBytes) {
            // Too long to be held decoded: played from its file image, decoded as it plays.
            opened = {};
            if (!image) image = readFile();
            if (image && !stopped(*this)) {
                opened = openStreamDecoder(image->data(), image->size(), OpenWork::Whole, &stop);
                if (!stopped(*this)) made.stream = MusicStream::open(image, opened.keep());
            }
        } else {
            DecodeEnd end = DecodeEnd::NoSound;
            made.sound = decodeSound(*opened.decoder, SampleRateChoice::MixerRate, kMostEffectSampleBytes,
                                     &stop, &end);
            if (end == DecodeEnd::TooLong) made.end = PreparedEnd::TooLong;
        }
    }
    opened = {};  // the decoder reads the source: it goes first
    source_.reset();
    dropImage(image);
    if (!stopped(*this)) installPreparedSound(*this, made);
    dropSound(made.sound);
}

void SoundPreparation::run() {
    try {
        if (use_ == SoundUse::Music) {
            prepareMusic();
        } else {
            prepareEffect();
        }
    } catch (const std::bad_alloc&) {
        // Too large for the memory left: nothing plays, as for a damaged file.
        source_.reset();
        image_.reset();
        if (!stopped(*this)) {
            PreparedSound none;
            installPreparedSound(*this, none);
        }
    }
    source_.reset();
    image_.reset();
}

}  // namespace platform
