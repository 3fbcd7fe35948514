// Ogg Vorbis through libvorbisfile's callbacks over the file (its image, or a byte source).
#include <vorbis/vorbisfile.h>

#include <cerrno>

#include "platform/audio/sound_reader.h"
#include "platform/audio/stereo_frames.h"
#include "platform/audio/stream_decoder.h"

namespace platform {

namespace {

size_t readImage(void* out, size_t size, size_t count, void* source) {
    // A zero item size would otherwise divide by zero in the return below.
    if (size == 0) return 0;
    auto* reader = static_cast<SoundReader*>(source);
    const size_t got = reader->read(out, size * count);
    // Without errno set, a refused read would pass for the ordinary end of the file.
    if (got == 0 && reader->refused()) errno = EIO;  // libvorbisfile tells an error by errno
    return got / size;
}

// The library expects fseek's convention, so any non-negative result becomes 0.
int seekImage(void* source, ogg_int64_t offset, int whence) {
    return static_cast<SoundReader*>(source)->seek(offset, whence) < 0 ? -1 : 0;
}

long tellImage(void* source) {
    return static_cast<long>(static_cast<SoundReader*>(source)->position);
}

class VorbisStream final : public StreamDecoder {
  public:
    explicit VorbisStream(const SoundReader& reader) : reader_(reader) {}
    ~VorbisStream() override {
        if (open_) ov_clear(&file_);
    }
    // The library's state points at this object's own reader_ and owns memory that ov_clear frees;
    // a copy would share both and free twice.
    VorbisStream(const VorbisStream&) = delete;
    VorbisStream& operator=(const VorbisStream&) = delete;

    bool open(bool seekable) {
        ov_callbacks callbacks{readImage, seekImage, nullptr, tellImage};
        if (!seekable) {
            callbacks.seek_func = nullptr;
            callbacks.tell_func = nullptr;
        }
        if (ov_open_callbacks(&reader_, &file_, nullptr, 0, callbacks) != 0) {
            if (!seekable) {
                ov_clear(&file_);
                return false;
            }
            // A stream cut short may have no last page to seek to: read it from the start as far as
            // it goes, without a length.
            ov_clear(&file_);  // the failed open has cleared it already; this only makes sure
            // The failed attempt may have left the reader anywhere, and without a seek callback
            // the library cannot rewind it itself.
            if (reader_.seek(0, SEEK_SET) != 0) return false;
            callbacks.seek_func = nullptr;
            callbacks.tell_func = nullptr;
            if (ov_open_callbacks(&reader_, &file_, nullptr, 0, callbacks) != 0) {
                ov_clear(&file_);
                return false;
            }
        }
        // Set before the checks below, so that a stream they reject is still cleared by the
        // destructor.
        open_ = true;
        const vorbis_info* info = ov_info(&file_, -1);
        if (info == nullptr || info->channels <= 0 || info->rate <= 0 || info->rate > 1000000) return false;
        rate_ = static_cast<int>(info->rate);
        // After an open without seeking this is skipped and frames_ stays -1, which also makes
        // seek refuse.
        if (ov_seekable(&file_)) {
            const ogg_int64_t total = ov_pcm_total(&file_, -1);
            if (total >= 0 && total <= kLongestStreamFrames) frames_ = total;
        }
        return true;
    }

    int read(float* out, int frames) override {
        float** pcm = nullptr;
        int section = 0;
        // The library points pcm at its own buffers, one per channel, which hold good only until
        // its next call, so the samples are copied out at once.
        const long got = ov_read_float(&file_, &pcm, frames, &section);
        if (got == OV_HOLE) return kHole;
        if (got < 0) return kDamaged;
        if (got == 0) return kEnd;
        // Chained streams may change their channel count between sections, so it is looked up for
        // the section just decoded: a mono section after a stereo one has no second plane to read.
        const vorbis_info* info = ov_info(&file_, section);
        planesToStereo(pcm, info != nullptr && info->channels >= 2 ? 2 : 1, got, out);
        return static_cast<int>(got);
    }

    bool seek(int64_t frame) override { return frames_ >= 0 && ov_pcm_seek(&file_, frame) == 0; }

  private:
    SoundReader reader_;
    OggVorbis_File file_{};
    bool open_ = false;
};

}  // namespace

std::unique_ptr<StreamDecoder> openVorbisStream(const SoundReader& reader, bool seekable) {
    auto stream = std::make_unique<VorbisStream>(reader);
    if (!stream->open(seekable)) return nullptr;
    return stream;
}

}  // namespace platform
