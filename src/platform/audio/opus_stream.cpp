// Ogg Opus through opusfile, straight from the file image. Opus always decodes at 48 kHz.
#include <opusfile.h>

#include "platform/audio/stream_decoder.h"

namespace platform {

namespace {

class OpusStream final : public StreamDecoder {
  public:
    explicit OpusStream(OggOpusFile* file) : file_(file) {
        rate_ = 48000;
        const ogg_int64_t total = op_pcm_total(file_, -1);
        if (op_seekable(file_) && total >= 0 && total <= kLongestStreamFrames) frames_ = total;
    }
    ~OpusStream() override { op_free(file_); }
    OpusStream(const OpusStream&) = delete;
    OpusStream& operator=(const OpusStream&) = delete;

    int read(float* out, int frames) override {
        const int got = op_read_float_stereo(file_, out, frames * 2);
        if (got == OP_HOLE) return kHole;
        if (got < 0) return kDamaged;
        return got;
    }

    bool seek(int64_t frame) override { return frames_ >= 0 && op_pcm_seek(file_, frame) == 0; }

  private:
    OggOpusFile* file_;
};

}  // namespace

std::unique_ptr<StreamDecoder> openOpusStream(const unsigned char* data, std::size_t size) {
    int error = 0;
    OggOpusFile* file = op_open_memory(data, size, &error);
    if (file == nullptr) return nullptr;
    return std::make_unique<OpusStream>(file);
}

}  // namespace platform
