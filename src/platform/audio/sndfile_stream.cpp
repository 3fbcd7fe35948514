// WAV, AIFF, FLAC and the other containers of libsndfile, through its virtual I/O over the file (its
// image, or a byte source).
#include <sndfile.h>

#include <algorithm>
#include <vector>

#include "platform/audio/sound_reader.h"
#include "platform/audio/stereo_frames.h"
#include "platform/audio/stream_decoder.h"

namespace platform {

namespace {

// Frames of one read: a file of many channels reads fewer at a time.
constexpr int kChunkSamples = 16384;

class SndfileStream final : public StreamDecoder {
  public:
    explicit SndfileStream(const SoundReader& reader) : reader_(reader) {}
    ~SndfileStream() override {
        if (file_ != nullptr) sf_close(file_);
    }
    SndfileStream(const SndfileStream&) = delete;
    SndfileStream& operator=(const SndfileStream&) = delete;

    bool open() {
        io_.get_filelen = [](void* source) -> sf_count_t { return static_cast<SoundReader*>(source)->size; };
        io_.seek = [](sf_count_t offset, int whence, void* source) -> sf_count_t {
            return static_cast<SoundReader*>(source)->seek(offset, whence);
        };
        io_.read = [](void* out, sf_count_t count, void* source) -> sf_count_t {
            if (count <= 0) return 0;
            return static_cast<sf_count_t>(
                static_cast<SoundReader*>(source)->read(out, static_cast<size_t>(count)));
        };
        io_.write = [](const void*, sf_count_t, void*) -> sf_count_t { return 0; };
        io_.tell = [](void* source) -> sf_count_t { return static_cast<SoundReader*>(source)->position; };
        SF_INFO info{};
        file_ = sf_open_virtual(&io_, SFM_READ, &info, &reader_);
        if (file_ == nullptr || info.channels <= 0 || info.samplerate <= 0 || info.samplerate > 1000000)
            return false;
        rate_ = info.samplerate;
        channels_ = info.channels;
        if (info.seekable && info.frames >= 0 && info.frames <= kLongestStreamFrames) frames_ = info.frames;
        chunk_ = std::max(1, kChunkSamples / channels_);
        buffer_.resize(static_cast<size_t>(chunk_) * static_cast<size_t>(channels_));
        return true;
    }

    int read(float* out, int frames) override {
        const sf_count_t got = sf_readf_float(file_, buffer_.data(), std::min(frames, chunk_));
        // libsndfile tells no damage apart from the end; a stream that ends before its length is
        // damaged to its reader.
        if (got <= 0) return kEnd;
        interleavedToStereo(buffer_.data(), channels_, got, out);
        return static_cast<int>(got);
    }

    bool seek(int64_t frame) override { return frames_ >= 0 && sf_seek(file_, frame, SEEK_SET) == frame; }

  private:
    SoundReader reader_;
    SF_VIRTUAL_IO io_{};
    SNDFILE* file_ = nullptr;
    int channels_ = 0;
    int chunk_ = 0;
    std::vector<float> buffer_;
};

}  // namespace

std::unique_ptr<StreamDecoder> openSndfileStream(const SoundReader& reader) {
    auto stream = std::make_unique<SndfileStream>(reader);
    if (!stream->open()) return nullptr;
    return stream;
}

}  // namespace platform
