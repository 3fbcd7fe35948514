// MP3 through libmpg123, reading the file (its image, or a byte source) through its handle I/O. The ID3v2
// tags at the start are skipped by the sizes they declare, so that the library neither reads nor parses
// them (a tag may hold hundreds of megabytes of pictures). One scan of the frame headers at open gives
// the exact length (encoder delay and padding taken off) and the seek index.
#include <mpg123.h>

#include <algorithm>
#include <vector>

#include "platform/audio/sound_reader.h"
#include "platform/audio/stereo_frames.h"
#include "platform/audio/stream_decoder.h"

namespace platform {

namespace {

constexpr int kChunkFrames = 4096;

// Where the ID3v2 tags at the start of what `reader` reads end: each is a 10-byte header ("ID3", the
// version, flags and a size of four 7-bit bytes), the size's bytes, and a 10-byte footer when flag 0x10
// says so. A tag that does not fit the file ends it. -1 when more than `most` tags come first (`most`
// negative: no limit), or when the reader's stop is seen (it is looked at for every tag).
int64_t id3v2TagsEnd(SoundReader& reader, int most) {
    int64_t at = 0;
    for (int tags = 0;; ++tags) {
        unsigned char header[10];
        if (reader.seek(at, SEEK_SET) != at || reader.read(header, 10) != 10) return at;
        if (header[0] != 'I' || header[1] != 'D' || header[2] != '3' || header[3] == 0xFF ||
            header[4] == 0xFF)
            return at;
        if (((header[6] | header[7] | header[8] | header[9]) & 0x80) != 0) return at;  // not a tag's size
        if ((most >= 0 && tags == most) || reader.stopped()) return -1;
        const int64_t size = int64_t{header[6]} << 21 | int64_t{header[7]} << 14 | int64_t{header[8]} << 7 |
                             int64_t{header[9]};
        at = std::min(reader.size, at + 10 + size + ((header[5] & 0x10) != 0 ? 10 : 0));
    }
}

// `input` from where its ID3v2 tags end (following at most `most` of them); false when there are more.
bool skipId3v2Tags(const SoundReader& input, int most, SoundReader& reader) {
    reader = input;
    const int64_t tags = id3v2TagsEnd(reader, most);
    if (tags < 0) return false;
    reader.begin += tags;
    reader.size -= tags;
    reader.position = 0;
    return true;
}

mpg123_ssize_t readImage(void* source, void* out, size_t bytes) {
    auto* reader = static_cast<SoundReader*>(source);
    const size_t got = reader->read(out, bytes);
    return got == 0 && reader->refused() ? -1 : static_cast<mpg123_ssize_t>(got);
}

off_t seekImage(void* source, off_t offset, int whence) {
    return static_cast<off_t>(static_cast<SoundReader*>(source)->seek(offset, whence));
}

class Mp3Stream final : public StreamDecoder {
  public:
    explicit Mp3Stream(const SoundReader& reader) : reader_(reader) {}
    ~Mp3Stream() override {
        if (handle_ != nullptr) mpg123_delete(handle_);
    }
    Mp3Stream(const Mp3Stream&) = delete;
    Mp3Stream& operator=(const Mp3Stream&) = delete;

    // With `scan` false the length is left unknown (the frames not scanned).
    bool open(bool scan) {
        int error = 0;
        handle_ = mpg123_new(nullptr, &error);
        if (handle_ == nullptr) return false;
        mpg123_param(handle_, MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT | MPG123_QUIET, 0.0);
        // Frames decoded before a seek target to refill the bit reservoir: with eight the samples after
        // a seek (a loop seam) are those of decoding from the top, bit for bit.
        mpg123_param(handle_, MPG123_PREFRAMES, 8, 0.0);
        if (mpg123_replace_reader_handle(handle_, readImage, seekImage, nullptr) != MPG123_OK ||
            mpg123_open_handle(handle_, &reader_) != MPG123_OK)
            return false;
        const bool scanned = scan && mpg123_scan(handle_) == MPG123_OK;
        if (!readFormat()) return false;
        const off_t length = mpg123_length(handle_);
        if (scanned && length >= 0 && length <= kLongestStreamFrames) frames_ = length;
        return true;
    }

    int read(float* out, int frames) override {
        // A format notice or an empty read may come before the samples: a few tries.
        for (int attempt = 0; attempt < 4; ++attempt) {
            size_t done = 0;
            const size_t bytes =
                static_cast<size_t>(std::min(frames, kChunkFrames)) * channels_ * sizeof(float);
            const int result =
                mpg123_read(handle_, reinterpret_cast<unsigned char*>(buffer_.data()), bytes, &done);
            if (result == MPG123_NEW_FORMAT) {
                if (!readFormat()) return kDamaged;
                continue;
            }
            const int got = static_cast<int>(done / (sizeof(float) * static_cast<size_t>(channels_)));
            if (got > 0) {
                interleavedToStereo(buffer_.data(), channels_, got, out);
                return got;
            }
            if (result == MPG123_DONE) return kEnd;
            if (result != MPG123_OK) return kDamaged;
        }
        return kDamaged;
    }

    bool seek(int64_t frame) override {
        return frames_ >= 0 && mpg123_seek(handle_, static_cast<off_t>(frame), SEEK_SET) == frame;
    }

  private:
    bool readFormat() {
        long rate = 0;
        int channels = 0;
        int encoding = 0;
        if (mpg123_getformat(handle_, &rate, &channels, &encoding) != MPG123_OK) return false;
        if (encoding != MPG123_ENC_FLOAT_32 || channels <= 0 || channels > 2 || rate <= 0) return false;
        if (rate_ != 0 && rate != rate_) return false;  // a change of rate within the file is damage
        rate_ = static_cast<int>(rate);
        channels_ = channels;
        buffer_.resize(static_cast<size_t>(kChunkFrames) * 2);
        return true;
    }

    SoundReader reader_;
    mpg123_handle* handle_ = nullptr;
    int channels_ = 0;
    std::vector<float> buffer_;
};

}  // namespace

std::unique_ptr<StreamDecoder> openMp3Stream(const SoundReader& input, OpenWork work, bool& needsWalk) {
    // A bounded open follows a few tags: a file of many small ones is left to a whole open.
    SoundReader reader;
    needsWalk = false;
    if (!skipId3v2Tags(input, work == OpenWork::Bounded ? kBoundedId3v2Tags : -1, reader)) {
        needsWalk = work == OpenWork::Bounded;
        return nullptr;
    }
    // The scan reads every frame header: a bounded open scans only a few megabytes of them.
    const bool scan = work == OpenWork::Whole || reader.size <= kBoundedScanBytes;
    needsWalk = !scan;
    auto stream = std::make_unique<Mp3Stream>(reader);
    if (!stream->open(scan)) return nullptr;
    return stream;
}

int mp3StreamRate(const SoundReader& input) {
    SoundReader reader;
    if (!skipId3v2Tags(input, kBoundedId3v2Tags, reader)) return 0;
    Mp3Stream stream(reader);
    return stream.open(false) ? stream.rate() : 0;
}

}  // namespace platform
