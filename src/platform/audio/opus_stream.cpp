// Ogg Opus through opusfile, straight from the file image (or through callbacks over a byte source, or
// over an image read from the start without seeking).
// Opus always decodes at 48 kHz.
//
// A seek has to give the samples that decoding from the top gives, or a loop clicks at its seam.
// opusfile alone does not: it starts a fresh decoder 80 ms before the target, and the band energies,
// which each packet codes against the previous packet's, are still far off there and take a few
// hundred milliseconds more to settle. So a seek here decodes from half a second before the target,
// after which the decoder's state is the straight decode's. That costs half a second of decoding;
// a loop start is sought at every seam, so the decoder's state from just before the packet that holds
// the target is kept, and the next seek to the same frame puts it back into opusfile's decoder
// (opusfile hands each packet's decoder to a callback; the state is one block that may be copied)
// at the cost of opusfile's own seek.
#include <opus_multistream.h>
#include <opusfile.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/audio/sound_reader.h"
#include "platform/audio/stream_decoder.h"

namespace platform {

namespace {

// Frames decoded before a seek target so that the decoder's state settles to the straight decode's:
// the energy difference of a fresh decoder halves at least every 20 ms, so after half a second it is
// far below what a float sample shows.
constexpr int64_t kSettleFrames = 24000;
// Frames read at a time while decoding up to a target.
constexpr int kScratchFrames = 2048;

// A packet of the file: its link and the granule position opusfile gives it.
struct PacketId {
    int link = -1;
    ogg_int64_t granule = -1;
    bool operator==(const PacketId&) const = default;
};

class OpusStream final : public StreamDecoder {
  public:
    OpusStream(OggOpusFile* file, std::unique_ptr<SoundReader> reader)
        : reader_(std::move(reader)), file_(file), scratch_(static_cast<size_t>(kScratchFrames) * 2) {
        rate_ = 48000;
        const ogg_int64_t total = op_pcm_total(file_, -1);
        if (op_seekable(file_) && total >= 0 && total <= kLongestStreamFrames) frames_ = total;
        // Room for the largest decoder state of any link, so that keeping one never allocates.
        size_t largest = 0;
        for (int link = 0; link < op_link_count(file_); ++link) largest = std::max(largest, stateSize(link));
        kept_.reserve(largest);
        op_set_decode_callback(file_, &OpusStream::onPacket, this);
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

    bool seek(int64_t frame) override {
        if (frames_ < 0) return false;
        watch_ = Watch::Nothing;
        if (frame == keptFrame_) {
            if (op_pcm_seek(file_, frame) != 0) return false;
            watch_ = Watch::Restore;
            return true;
        }
        return settle(frame);
    }

  private:
    // What the decode callback does before opusfile decodes a packet.
    enum class Watch {
        Nothing,
        Note,     // remember the packet
        Keep,     // keep the decoder's state before packet `keptPacket_`
        Restore,  // put the kept state back before packet `keptPacket_`
    };

    size_t stateSize(int link) const {
        const OpusHead* head = op_head(file_, link);
        if (head == nullptr) return 0;
        const opus_int32 size = opus_multistream_decoder_get_size(head->stream_count, head->coupled_count);
        return size > 0 ? static_cast<size_t>(size) : 0;
    }

    static int onPacket(void* context, OpusMSDecoder* decoder, void*, const ogg_packet* packet, int, int, int,
                        int link) {
        static_cast<OpusStream*>(context)->beforePacket(decoder, {link, packet->granulepos});
        return OP_DEC_USE_DEFAULT;
    }

    void beforePacket(OpusMSDecoder* decoder, PacketId packet) {
        if (watch_ == Watch::Note) {
            noted_ = packet;
            return;
        }
        if (packet != keptPacket_) return;
        if (watch_ == Watch::Keep) {
            const size_t size = stateSize(packet.link);
            if (size > 0 && size <= kept_.capacity()) {
                kept_.resize(size);
                std::memcpy(kept_.data(), decoder, size);
                keptFrame_ = keepingFrame_;
            }
            watch_ = Watch::Nothing;
        } else if (watch_ == Watch::Restore) {
            if (kept_.size() == stateSize(packet.link)) std::memcpy(decoder, kept_.data(), kept_.size());
            watch_ = Watch::Nothing;
        }
    }

    // Seeks to `frame` by decoding from kSettleFrames before it, and keeps the decoder's state from
    // before the packet that holds `frame` (when that packet is decoded: now, or by the next read when
    // `frame` begins it). A stretch that does not decode on the way leaves opusfile's own seek.
    bool settle(int64_t frame) {
        keptFrame_ = -1;
        // The packet that holds the frame is the one the first read after a seek there decodes last;
        // a read of one frame decodes nothing beyond it.
        if (op_pcm_seek(file_, frame) != 0) return false;
        noted_ = {};
        watch_ = Watch::Note;
        const int probe = op_read_float_stereo(file_, scratch_.data(), 2);
        watch_ = Watch::Nothing;
        const int64_t from = std::max<int64_t>(0, frame - kSettleFrames);
        if (op_pcm_seek(file_, from) != 0) return false;
        if (probe > 0 && noted_.granule >= 0) {
            keptPacket_ = noted_;
            keepingFrame_ = frame;
            watch_ = Watch::Keep;
        }
        for (int64_t left = frame - from; left > 0;) {
            const int ask = static_cast<int>(std::min<int64_t>(left, kScratchFrames));
            const int got = op_read_float_stereo(file_, scratch_.data(), ask * 2);
            if (got <= 0) {
                watch_ = Watch::Nothing;
                keptFrame_ = -1;
                return op_pcm_seek(file_, frame) == 0;
            }
            left -= got;
        }
        return true;
    }

    std::unique_ptr<SoundReader> reader_;  // null for an image in memory
    OggOpusFile* file_;
    std::vector<float> scratch_;  // what is decoded on the way to a target
    Watch watch_ = Watch::Nothing;
    PacketId noted_;
    std::vector<unsigned char> kept_;  // the decoder's state before keptPacket_, for a seek to keptFrame_
    PacketId keptPacket_;
    int64_t keptFrame_ = -1;
    int64_t keepingFrame_ = -1;
};

int readSource(void* source, unsigned char* out, int bytes) {
    if (bytes <= 0) return 0;
    auto* reader = static_cast<SoundReader*>(source);
    const size_t got = reader->read(out, static_cast<size_t>(bytes));
    return got == 0 && reader->refused() ? -1 : static_cast<int>(got);
}

int seekSource(void* source, opus_int64 offset, int whence) {
    return static_cast<SoundReader*>(source)->seek(offset, whence) < 0 ? -1 : 0;
}

opus_int64 tellSource(void* source) {
    return static_cast<SoundReader*>(source)->position;
}

}  // namespace

std::unique_ptr<StreamDecoder> openOpusStream(const SoundReader& input, bool seekable) {
    int error = 0;
    if (input.data != nullptr && seekable) {
        OggOpusFile* file = op_open_memory(input.data + input.begin, static_cast<size_t>(input.size), &error);
        if (file == nullptr) return nullptr;
        return std::make_unique<OpusStream>(file, nullptr);
    }
    auto reader = std::make_unique<SoundReader>(input);
    const OpusFileCallbacks callbacks{readSource, seekable ? seekSource : nullptr,
                                      seekable ? tellSource : nullptr, nullptr};
    OggOpusFile* file = op_open_callbacks(reader.get(), &callbacks, nullptr, 0, &error);
    if (file == nullptr) return nullptr;
    return std::make_unique<OpusStream>(file, std::move(reader));
}

}  // namespace platform
