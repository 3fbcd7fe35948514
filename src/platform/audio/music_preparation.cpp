#include "platform/audio/music_preparation.h"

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

// Bytes read at a time, between looks at the stop.
constexpr int64_t kReadPiece = int64_t{4} << 20;

// Buffers from this size on have their pages emptied before the worker frees them (page_block.h): a
// file image or decoded sound of hundreds of megabytes freed as it is would stall the game's thread.
constexpr size_t kEmptiedBeforeFreeBytes = size_t{16} << 20;

void dropImage(std::shared_ptr<const std::string>& image) {
    if (image && image.use_count() == 1 && image->size() >= kEmptiedBeforeFreeBytes)
        emptyPagesBeforeFree(image->data(), image->size());
    image.reset();
}

void dropSound(std::shared_ptr<const DecodedSound>& sound) {
    const size_t bytes = sound ? sound->samples.capacity() * sizeof(float) : 0;
    if (sound && sound.use_count() == 1 && bytes >= kEmptiedBeforeFreeBytes)
        emptyPagesBeforeFree(sound->samples.data(), bytes);
    sound.reset();
}

}  // namespace

std::shared_ptr<const std::string> MusicPreparation::readFile() {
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
    auto bytes = std::make_shared<std::string>();
    bytes->resize(static_cast<size_t>(keep));
    if (source_->seek(0, SEEK_SET) != 0) return nullptr;
    int64_t got = 0;
    while (got < keep && !stop.load(std::memory_order_relaxed)) {
        const int64_t part = source_->read(bytes->data() + got, std::min(kReadPiece, keep - got));
        if (part <= 0) break;
        got += part;
    }
    if (stop.load(std::memory_order_relaxed)) {
        std::shared_ptr<const std::string> dropped = std::move(bytes);
        dropImage(dropped);
        return nullptr;
    }
    bytes->resize(static_cast<size_t>(got));  // a file cut short meanwhile gives what is left
    return bytes;
}

void MusicPreparation::run() {
    std::unique_ptr<MusicStream> stream;
    std::shared_ptr<const DecodedSound> sound;
    try {
        std::shared_ptr<const std::string> image = image_ ? std::move(image_) : readFile();
        source_.reset();
        if (image && !stop.load(std::memory_order_relaxed)) {
            OpenedDecoder opened = openStreamDecoder(image->data(), image->size(), OpenWork::Whole, &stop);
            if (opened.decoder && opened.decoder->frames() > 0 && !stop.load(std::memory_order_relaxed)) {
                stream = MusicStream::open(image, opened.keep());
            } else if (!stop.load(std::memory_order_relaxed)) {
                opened = {};
                sound = decodeSound(image->data(), image->size(), SampleRateChoice::KeepFileRate, &stop);
            }
        }
        dropImage(image);
    } catch (const std::bad_alloc&) {
        stream.reset();
        sound.reset();
    }
    source_.reset();
    image_.reset();
    // What the voice does not take (it was deleted meanwhile, or the job stopped) is freed here, off the
    // game's thread.
    if (!stop.load(std::memory_order_relaxed)) installPreparedMusic(handle, this, stream, sound);
    dropSound(sound);
}

}  // namespace platform
