#include "platform/audio/music_stream.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// Frames asked of the decoder at a time.
constexpr int64_t kReadFrames = 2048;
// Loop seams one step may cross: a loop only a few frames long then plays a few frames a step (and
// silence for the rest) rather than seeking without end.
constexpr int kSeamsPerFill = 8;

}  // namespace

std::unique_ptr<MusicStream> MusicStream::open(std::shared_ptr<const std::string> image) {
    if (!image) return nullptr;
    std::unique_ptr<StreamDecoder> decoder = openStreamDecoder(image->data(), image->size());
    return open(std::move(image), std::move(decoder));
}

std::unique_ptr<MusicStream> MusicStream::open(std::shared_ptr<const std::string> image,
                                               std::unique_ptr<StreamDecoder> decoder) {
    if (!image || !decoder || decoder->frames() <= 0) return nullptr;
    return std::unique_ptr<MusicStream>(new MusicStream(std::move(image), std::move(decoder)));
}

MusicStream::MusicStream(std::shared_ptr<const std::string> image, std::unique_ptr<StreamDecoder> decoder)
    : image_(std::move(image)), decoder_(std::move(decoder)), buffer_(static_cast<size_t>(kCapacity) * 2) {
    runs_.reserve(kSeamsPerFill * 2 + 2);
    runs_.push_back({0, 0});
    end_ = decoder_->frames();
}

void MusicStream::setRoute(bool looping, int64_t loopStart, int64_t end) {
    if (looping == looping_ && loopStart == loopStart_ && end == end_) return;
    looping_ = looping;
    loopStart_ = loopStart;
    end_ = end;
    ended_ = false;
    // The head run stays up to the new end; the seams behind it were the old route's.
    Run& head = runs_.front();
    head.count = std::clamp<int64_t>(end - head.start, 0, head.count);
    runs_.resize(1);
    write_ = read_ + head.count;
}

void MusicStream::restart(int64_t position) {
    read_ = write_ = 0;
    runs_.clear();
    runs_.push_back({position, 0});
    ended_ = false;
    damaged_ = false;
}

int64_t MusicStream::position() const {
    return runs_.front().start;
}

void MusicStream::beginRun(int64_t position) {
    if (runs_.back().count == 0) {
        runs_.back() = {position, 0};
    } else {
        runs_.push_back({position, 0});
    }
}

void MusicStream::compact() {
    if (read_ == 0) return;
    std::memmove(buffer_.data(), buffer_.data() + read_ * 2,
                 static_cast<size_t>(buffered()) * 2 * sizeof(float));
    write_ -= read_;
    read_ = 0;
}

void MusicStream::fill(int64_t wanted) {
    wanted = std::min(wanted, kCapacity);
    int seams = 0;
    while (buffered() < wanted && !ended_ && !damaged_) {
        const Run& run = runs_.back();
        const int64_t next = run.start + run.count;
        if (next >= end_) {
            if (!looping_ || end_ <= 0) {
                ended_ = true;
                break;
            }
            if (++seams > kSeamsPerFill) break;
            beginRun(std::clamp<int64_t>(loopStart_, 0, end_ - 1));
            continue;
        }
        if (next != decoderAt_) {
            if (!decoder_->seek(next)) {
                damaged_ = true;
                decoderAt_ = -1;
                break;
            }
            decoderAt_ = next;
        }
        if (kCapacity - write_ < kReadFrames) compact();
        const int64_t ask = std::min({wanted - buffered(), end_ - next, kReadFrames, kCapacity - write_});
        const int got = decoder_->read(buffer_.data() + write_ * 2, static_cast<int>(ask));
        if (got <= 0) {
            // A damaged stretch, or the data ends before the length its header gave: the stream is
            // damaged from here on.
            damaged_ = true;
            decoderAt_ = -1;  // wherever the decoder stopped: a restart seeks
            break;
        }
        write_ += got;
        runs_.back().count += got;
        decoderAt_ += got;
    }
}

void MusicStream::topUp(int64_t needed) {
    fill(std::max(needed, std::min(kCapacity, buffered() + kReadFrames)));
}

void MusicStream::consume(int64_t frames) {
    while (frames > 0) {
        Run& run = runs_.front();
        const int64_t take = std::min(frames, run.count);
        run.start += take;
        run.count -= take;
        read_ += take;
        frames -= take;
        if (run.count > 0 || runs_.size() == 1) break;
        runs_.erase(runs_.begin());
    }
    // A run used up with another behind it gives way to it.
    while (runs_.size() > 1 && runs_.front().count == 0) runs_.erase(runs_.begin());
    if (read_ == write_) read_ = write_ = 0;
}

}  // namespace platform
