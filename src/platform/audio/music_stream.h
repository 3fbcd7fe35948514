#pragma once
// Music decoded while it plays: a decoder over the file image (which the duplicates of a sound share)
// and the frames decoded ahead of the voice, a few hundred milliseconds, in the order the voice plays
// them: from a position on, and at the loop end on again from the loop start, so that the seam is
// made before the mixer reaches it and the loop stays sample-exact and gapless.
//
// The mixer tops the buffer up in bounded steps while it renders (each step decodes about what the
// voice plays plus one read ahead, and seeks at most a few times), so nothing is ever decoded whole
// and no step waits on anything. Everything runs under the mixer's lock.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/stream_decoder.h"

namespace platform {

class MusicStream {
  public:
    // Null when the image holds no sound whose length and seeking a decoder offers.
    static std::unique_ptr<MusicStream> open(std::shared_ptr<const std::string> image);
    // The same with the image's decoder already open.
    static std::unique_ptr<MusicStream> open(std::shared_ptr<const std::string> image,
                                             std::unique_ptr<StreamDecoder> decoder);

    const std::shared_ptr<const std::string>& image() const { return image_; }
    int rate() const { return decoder_->rate(); }
    int64_t frames() const { return decoder_->frames(); }

    // The route through the file: at `end` on from `loopStart` when looping, else the end. Frames
    // decoded ahead stay as far as the new route agrees with them.
    void setRoute(bool looping, int64_t loopStart, int64_t end);
    // The next frame handed out is the file's frame `position`; what was decoded ahead goes.
    void restart(int64_t position);
    // The file's frame that is handed out next.
    int64_t position() const;

    // One step of the mixer: `needed` frames buffered (as far as the stream has them), and at most one
    // read more decoded ahead until the buffer is full.
    void topUp(int64_t needed);
    // Decodes ahead until `wanted` frames are buffered (at most the buffer's size), the route ends or
    // the data turns out damaged.
    void fill(int64_t wanted);
    // The buffered frames that follow each other in the file from the head on, and the first of them.
    int64_t available() const { return runs_.empty() ? 0 : runs_.front().count; }
    const float* head() const { return buffer_.data() + read_ * 2; }
    void consume(int64_t frames);

    // Nothing more will come: the route's end, or damage, and the buffer played out.
    bool finished() const { return (ended_ || damaged_) && buffered() == 0; }
    bool damaged() const { return damaged_; }

    // Frames the buffer holds at most: about a third of a second at 48 kHz.
    static constexpr int64_t kCapacity = 16384;

  private:
    MusicStream(std::shared_ptr<const std::string> image, std::unique_ptr<StreamDecoder> decoder);

    // Frames in file order: the first at `start`.
    struct Run {
        int64_t start;
        int64_t count;
    };

    int64_t buffered() const { return write_ - read_; }
    // Starts a run at `position`; the decoder seeks there before its next read.
    void beginRun(int64_t position);
    // Makes room for `frames` more frames behind the buffered ones.
    void compact();

    std::shared_ptr<const std::string> image_;
    std::unique_ptr<StreamDecoder> decoder_;
    std::vector<float> buffer_;  // interleaved stereo; frames read_ .. write_ are buffered
    int64_t read_ = 0;
    int64_t write_ = 0;
    std::vector<Run> runs_;  // the buffered frames, run by run; the last one grows
    int64_t decoderAt_ = 0;  // the frame the decoder reads next
    bool looping_ = false;
    int64_t loopStart_ = 0;
    int64_t end_ = 0;
    bool ended_ = false;
    bool damaged_ = false;
};

}  // namespace platform
