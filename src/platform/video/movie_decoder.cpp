#include "platform/video/movie_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <deque>
#include <new>
#include <thread>

#include "platform/graphics/image_budget.h"

namespace platform::video {

namespace {

// Movies of games are at most a few megapixels; larger declared sizes (a small damaged file can
// declare any) are refused rather than allocated.
constexpr int kMaxSide = 8192;
constexpr int64_t kMaxPixels = int64_t{4096} * 4096;
constexpr int kIoBufferSize = 32 * 1024;
constexpr int kOutputRate = 48000;
// The containers of the movie file names the program plays (".avi", ".mpg", ".mp4", ".ogv"), and no
// other demuxer: playlists and the like would open further files on their own.
constexpr const char* kDemuxers = "avi,mpeg,mpegvideo,mpegts,mov,mp4,m4a,3gp,3g2,mj2,ogg";
// The most streams a movie file may hold (a picture, its sound in a few languages, subtitles).
constexpr int kMostStreams = 32;
// The slice threads of a video decoder.
constexpr int kMostDecoderThreads = 4;
// Compressed packets read ahead of the decoders. Sound is read a little ahead of the mixer, so the
// video packets met on the way wait in their queue (a few seconds of a movie's pictures); sound met
// while the next picture is sought waits in its own (at most a couple of seconds).
constexpr int64_t kLeastVideoQueueBytes = 1 << 20;
constexpr size_t kMostQueuedPackets = 2048;
constexpr int64_t kAudioQueueBytes = 1 << 20;
constexpr int64_t kAudioQueueUs = 2'000'000;
// A sound packet larger than this (a quarter of a megabyte holds more than a second of CD-quality
// sound) is skipped rather than decoded in one piece.
constexpr int kMostAudioPacketBytes = 256 * 1024;
// The sound of a movie at a sample rate outside this range is not played.
constexpr int kLeastSampleRate = 4000;
constexpr int kMostSampleRate = 768000;
// Sound is resampled in slices of at most this many input samples.
constexpr int kSoundSliceInput = 1024;
// What the mixer keeps of a movie's sound (a second), counted with the movie.
constexpr uint64_t kMixerQueueBytes = uint64_t{kOutputRate} * 2 * sizeof(float);
// The most packets read to count a movie's frames at its open (some tens of milliseconds of reading;
// half an hour of a movie with its sound).
constexpr int64_t kMostCountedPackets = int64_t{1} << 17;
// A decoder that is behind still shows a frame this often, even when the frames after it are due.
constexpr auto kLongestWithoutFrame = std::chrono::milliseconds(100);

int readPacket(void* opaque, uint8_t* buffer, int size);
int64_t seekSource(void* opaque, int64_t offset, int whence);

int align64(int v) { return (v + 63) & ~63; }

AVCodecContext* openCodec(AVStream* stream, int64_t maxPixels) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr) return nullptr;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (context == nullptr) return nullptr;
    // Slice threads only: frame threads would hold frames back and make seeking slower.
    const unsigned cores = std::thread::hardware_concurrency();
    context->thread_count = static_cast<int>(std::clamp<unsigned>(cores, 1, kMostDecoderThreads));
    context->thread_type = FF_THREAD_SLICE;
    context->max_pixels = maxPixels;
    if (avcodec_parameters_to_context(context, stream->codecpar) < 0 || avcodec_open2(context, codec, nullptr) < 0) {
        avcodec_free_context(&context);
        return nullptr;
    }
    return context;
}

struct PacketQueue {
    std::deque<AVPacket*> packets;
    int64_t bytes = 0;
    int64_t newestUs = INT64_MIN;  // the end of the newest packet with a time

    ~PacketQueue() { clear(); }
    void push(AVPacket* p) {
        packets.push_back(p);
        bytes += p->size;
    }
    AVPacket* pop() {
        AVPacket* p = packets.front();
        packets.pop_front();
        bytes -= p->size;
        return p;
    }
    void clear() {
        while (!packets.empty()) {
            AVPacket* p = pop();
            av_packet_free(&p);
        }
        newestUs = INT64_MIN;
    }
};

}  // namespace

struct MovieDecoder::State {
    std::unique_ptr<MovieSource> source;
    std::shared_ptr<MovieInterrupt> interrupt;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    int videoIndex = -1;
    int audioIndex = -1;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVPacket* packet = nullptr;
    PacketQueue videoPackets;
    PacketQueue audioPackets;
    int64_t videoQueueBytes = kLeastVideoQueueBytes;
    AVFrame* pending = nullptr;  // decoded, not yet due
    bool pendingValid = false;
    int64_t pendingTimeUs = 0;
    AVFrame* shown = nullptr;  // the frame on show
    bool shownValid = false;
    bool shownConverted = true;
    int64_t shownTimeUs = 0;
    std::chrono::steady_clock::time_point lastConversion{};
    AVPixelFormat declaredFormat = AV_PIX_FMT_NONE;
    SwsContext* scaler = nullptr;
    // The scaler's output, rows of convertPitch pixels (its vector code may write past the end of a
    // row, so rows are padded to 16 pixels, with a spare row), and the converted frame made from it,
    // width x height opaque pixels.
    std::vector<uint32_t> scaled;
    int convertPitch = 0;
    std::vector<uint32_t> converted;
    int64_t convertedTimeUs = 0;

    AVFrame* audioFrame = nullptr;
    bool audioFrameValid = false;
    int audioFrameDone = 0;  // samples of audioFrame already resampled
    bool audioEnded = false;
    SwrContext* resampler = nullptr;
    double audioRate = 1.0;
    bool resamplerStale = true;
    bool monoSource = false;
    int inFormat = -1, inRate = 0, inChannels = 0;  // the sound the resampler was made for
    std::vector<float> sound;
    int64_t audioFloorUs = 0;  // sound before this time (a seek target) is dropped

    bool demuxEnded = false;
    bool drainSent = false;
    bool videoEnded = false;
    bool seekPending = false;
    int width = 0, height = 0;
    int64_t frameTimeUs = 33333;
    int64_t frameCount = 0;
    int64_t lastTimeUs = -1;
    gfx::ImageBytes budget;
    // The share of the image the movie is shown on, held while the decoder opens so that a movie whose
    // image would not fit is refused before its buffers are made and its first frame decoded; given
    // back at the end of the open, for the image to take.
    gfx::ImageBytes imageRoom;

    ~State() {
        sws_freeContext(scaler);
        swr_free(&resampler);
        av_frame_free(&pending);
        av_frame_free(&shown);
        av_frame_free(&audioFrame);
        av_packet_free(&packet);
        videoPackets.clear();
        audioPackets.clear();
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        avformat_close_input(&format);
        if (io != nullptr) av_freep(&io->buffer);
        avio_context_free(&io);
    }

    int64_t streamTimeUs(int64_t pts, int index) const {
        const AVStream* stream = format->streams[index];
        const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
        return av_rescale_q(pts - start, stream->time_base, AVRational{1, 1000000});
    }

    // Everything the movie will hold, taken from the image budget before any of it is allocated, with
    // room for the image it is shown on.
    bool takeBudget() {
        const int64_t area = int64_t{align64(width)} * align64(height);
        const AVPixFmtDescriptor* described = av_pix_fmt_desc_get(declaredFormat);
        const int64_t bitsPerPixel = described != nullptr ? std::max(8, av_get_padded_bits_per_pixel(described)) : 32;
        const int64_t frameBytes = area * bitsPerPixel / 8;
        // The frames the decoder keeps: its references and reordered frames, one per thread at work,
        // the frame ahead and the one on show.
        const int64_t frames = std::max(video->refs, 1) + video->has_b_frames + video->thread_count + 2;
        uint64_t bytes = static_cast<uint64_t>(frameBytes * frames);
        // The scaler's output, the converted frame and the one handed over.
        bytes += 3 * static_cast<uint64_t>(convertPitch) * static_cast<uint64_t>(height + 1) * 4;
        bytes += 2 * static_cast<uint64_t>(videoQueueBytes);
        if (audio != nullptr) {
            bytes += kAudioQueueBytes + 2 * kMostAudioPacketBytes;
            bytes += uint64_t{8} * kMostAudioPacketBytes;  // a decoded packet, at up to 8 bytes a sample
            bytes += kMixerQueueBytes + kMixerQueueBytes / 2;
        }
        const uint64_t imageBytes =
            uint64_t{4} * static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
        return budget.take(bytes) && imageRoom.take(imageBytes);
    }

    // Builds the resampler for the sound of `frame`. A stream may change its sample format, rate or
    // channels between frames; the resampler is made again for each such frame.
    void resetResampler(const AVFrame* frame) {
        swr_free(&resampler);
        resamplerStale = false;
        inFormat = frame->format;
        inRate = frame->sample_rate;
        inChannels = frame->ch_layout.nb_channels;
        if (inRate < kLeastSampleRate || inRate > kMostSampleRate || inChannels <= 0 || inFormat < 0) return;
        // Mono sound is resampled as it is and then played at its own level on both sides (a mix
        // down to stereo would make it 3 dB lower).
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        monoSource = inChannels == 1;
        const int outRate = outputRate();
        AVChannelLayout in{};
        if (av_channel_layout_check(&frame->ch_layout)) {
            av_channel_layout_copy(&in, &frame->ch_layout);
        } else {
            av_channel_layout_default(&in, inChannels);
        }
        if (swr_alloc_set_opts2(&resampler, monoSource ? &mono : &stereo, AV_SAMPLE_FMT_FLT, outRate, &in,
                                static_cast<AVSampleFormat>(inFormat), inRate, 0, nullptr) < 0 ||
            swr_init(resampler) < 0) {
            swr_free(&resampler);
        }
        av_channel_layout_uninit(&in);
    }

    int outputRate() const { return std::clamp(static_cast<int>(std::lround(kOutputRate / audioRate)), 4800, 480000); }

    bool resamplerFits(const AVFrame* frame) const {
        return !resamplerStale && frame->format == inFormat && frame->sample_rate == inRate &&
               frame->ch_layout.nb_channels == inChannels;
    }

    // Resamples the next slice of the decoded sound frame into `sound`, about `room` output frames.
    void resampleSlice(int64_t room) {
        sound.clear();
        const int left = audioFrame->nb_samples - audioFrameDone;
        const int64_t wanted = room * inRate / outputRate();
        const int count = static_cast<int>(std::clamp<int64_t>(wanted, 1, std::min(kSoundSliceInput, left)));
        const AVSampleFormat fmt = static_cast<AVSampleFormat>(audioFrame->format);
        const int sampleBytes = av_get_bytes_per_sample(fmt);
        const bool planar = av_sample_fmt_is_planar(fmt) != 0;
        const uint8_t* in[64] = {};
        const int planes = planar ? std::min(inChannels, 64) : 1;
        const int64_t skip = int64_t{audioFrameDone} * sampleBytes * (planar ? 1 : inChannels);
        for (int p = 0; p < planes; ++p) in[p] = audioFrame->extended_data[p] + skip;
        audioFrameDone += count;
        if (planar && inChannels > 64) return;  // more channels than any sound has: skipped
        const int capacity = swr_get_out_samples(resampler, count);
        if (capacity <= 0) return;
        sound.resize(static_cast<size_t>(capacity) * 2);
        uint8_t* out = reinterpret_cast<uint8_t*>(sound.data());
        const int made = std::max(0, swr_convert(resampler, &out, capacity, in, count));
        const size_t frames = static_cast<size_t>(made);
        if (monoSource) {
            // Spread in place from the back: sample i goes to frames 2i and 2i + 1.
            float* samples = sound.data();
            for (size_t i = frames; i-- > 0;) samples[2 * i] = samples[2 * i + 1] = samples[i];
        }
        sound.resize(frames * 2);
    }

    // One piece of sound work: a slice resampled (true with sound made), a frame decoded or a packet
    // sent to the decoder. Nothing done when sound needs a packet that is not read yet.
    enum class Did { Nothing, Work, Sound };
    Did workSound(int64_t room) {
        if (audioFrameValid && audioFrameDone < audioFrame->nb_samples) {
            resampleSlice(room);
            if (audioFrameDone >= audioFrame->nb_samples) {
                av_frame_unref(audioFrame);
                audioFrameValid = false;
            }
            return sound.empty() ? Did::Work : Did::Sound;
        }
        const int got = avcodec_receive_frame(audio, audioFrame);
        if (got >= 0) {
            if (!resamplerFits(audioFrame)) resetResampler(audioFrame);
            const int64_t pts = audioFrame->best_effort_timestamp;
            const bool early = pts != AV_NOPTS_VALUE && streamTimeUs(pts, audioIndex) < audioFloorUs;
            audioFrameValid = resampler != nullptr && !early && audioFrame->nb_samples > 0;
            audioFrameDone = 0;
            if (!audioFrameValid) av_frame_unref(audioFrame);
            return Did::Work;
        }
        if (got == AVERROR_EOF) {
            audioEnded = true;
            return Did::Nothing;
        }
        if (!audioPackets.packets.empty()) {
            AVPacket* p = audioPackets.pop();
            avcodec_send_packet(audio, p);  // a broken packet is skipped
            av_packet_free(&p);
            return Did::Work;
        }
        if (demuxEnded && !audioEnded) {
            avcodec_send_packet(audio, nullptr);
            audioEnded = true;  // what the drain gives is dropped with the end of the movie
            return Did::Work;
        }
        return Did::Nothing;
    }

    // One piece of video work toward a frame ahead: a frame received (true), or a packet sent.
    enum class Video { Frame, Work, NeedPacket, Ended };
    Video workVideo() {
        const int got = avcodec_receive_frame(video, pending);
        if (got >= 0) {
            // A frame of another size or kind than the stream declared is more than was counted for
            // it: the movie ends before it.
            if (pending->width != width || pending->height != height || pending->format != declaredFormat) {
                av_frame_unref(pending);
                videoEnded = true;
                return Video::Ended;
            }
            const int64_t pts = pending->best_effort_timestamp;
            int64_t t = pts == AV_NOPTS_VALUE ? lastTimeUs + frameTimeUs : streamTimeUs(pts, videoIndex);
            if (lastTimeUs >= 0 && t < lastTimeUs) t = lastTimeUs;
            pendingTimeUs = lastTimeUs = std::max<int64_t>(t, 0);
            pendingValid = true;
            return Video::Frame;
        }
        if (got != AVERROR(EAGAIN) || drainSent) {
            videoEnded = true;
            return Video::Ended;
        }
        if (!videoPackets.packets.empty()) {
            AVPacket* p = videoPackets.pop();
            avcodec_send_packet(video, p);  // a broken packet is skipped; the decoder goes on

            av_packet_free(&p);
            return Video::Work;
        }
        if (demuxEnded) {
            avcodec_send_packet(video, nullptr);
            drainSent = true;
            return Video::Work;
        }
        return Video::NeedPacket;
    }

    bool audioQueueFull() const {
        const auto& q = audioPackets;
        if (q.packets.empty()) return false;
        if (q.bytes >= kAudioQueueBytes || q.packets.size() >= kMostQueuedPackets) return true;
        const AVPacket* first = q.packets.front();
        if (first->pts == AV_NOPTS_VALUE || q.newestUs == INT64_MIN) return false;
        return q.newestUs - streamTimeUs(first->pts, audioIndex) >= kAudioQueueUs;
    }

    bool videoQueueFull() const {
        return videoPackets.bytes >= videoQueueBytes || videoPackets.packets.size() >= kMostQueuedPackets;
    }

    // Reads one packet into its queue; false at the end of the file (or a read cut short).
    bool readPacket() {
        if (av_read_frame(format, packet) < 0) {
            demuxEnded = true;
            return false;
        }
        // An empty packet would tell a decoder that the stream ended.
        if (packet->size > 0 && packet->stream_index == videoIndex) {
            videoPackets.push(av_packet_clone(packet));
            if (videoPackets.packets.back() == nullptr) videoPackets.packets.pop_back();
        } else if (packet->size > 0 && packet->size <= kMostAudioPacketBytes && packet->stream_index == audioIndex &&
                   audio != nullptr) {
            // Sound met while a picture is sought: the oldest gives way when the queue is full.
            while (audioQueueFull()) {
                AVPacket* old = audioPackets.pop();
                av_packet_free(&old);
            }
            if (packet->pts != AV_NOPTS_VALUE) {
                audioPackets.newestUs = streamTimeUs(packet->pts + std::max<int64_t>(packet->duration, 0), audioIndex);
            }
            AVPacket* copy = av_packet_clone(packet);
            if (copy != nullptr) audioPackets.push(copy);
        }
        av_packet_unref(packet);
        return true;
    }

    // Converts the frame on show into `converted`; false when nothing could be converted into it.
    bool convert() {
        shownConverted = true;
        lastConversion = std::chrono::steady_clock::now();
        // The owner may have swapped in an empty buffer (the first frame handed over): it is made here,
        // off the game's thread, within what the budget took for it.
        const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
        if (converted.size() != pixels) {
            try {
                converted.resize(pixels);
            } catch (const std::bad_alloc&) {
                converted.clear();
                return false;
            }
        }
        scaler = sws_getCachedContext(scaler, width, height, declaredFormat, width, height, AV_PIX_FMT_RGB32,
                                      SWS_POINT, nullptr, nullptr, nullptr);
        if (scaler == nullptr) return true;
        uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(scaled.data()), nullptr, nullptr, nullptr};
        int strides[4] = {convertPitch * 4, 0, 0, 0};
        if (sws_scale(scaler, shown->data, shown->linesize, 0, height, planes, strides) != height) return true;
        // The image is opaque: a movie's own alpha is not used.
        for (int y = 0; y < height; ++y) {
            const uint32_t* from = scaled.data() + static_cast<size_t>(y) * convertPitch;
            uint32_t* row = converted.data() + static_cast<size_t>(y) * width;
            for (int x = 0; x < width; ++x) row[x] = from[x] | 0xFF000000u;
        }
        convertedTimeUs = shownTimeUs;
        return true;
    }

    void showPending() {
        av_frame_unref(shown);
        av_frame_move_ref(shown, pending);
        pendingValid = false;
        shownValid = true;
        shownConverted = false;
        shownTimeUs = pendingTimeUs;
    }

    Step step(const Want& want) {
        // After a seek the first frame decoded is on show whatever its time.
        if (pendingValid && seekPending) {
            seekPending = false;
            showPending();
            return Step::Worked;
        }
        // Frames already due are passed over without being converted: only the newest is shown.
        if (pendingValid && pendingTimeUs <= want.clockUs) {
            showPending();
            return Step::Worked;
        }
        const bool behindTooLong = std::chrono::steady_clock::now() - lastConversion > kLongestWithoutFrame;
        if (shownValid && !shownConverted && (pendingValid || videoEnded || behindTooLong)) {
            return convert() ? Step::FrameReady : Step::Worked;
        }
        bool videoNeedsPacket = false;
        if (!pendingValid && !videoEnded) {
            const Video v = workVideo();
            if (v != Video::NeedPacket) return Step::Worked;
            videoNeedsPacket = true;
        }
        bool soundNeedsPacket = false;
        if (audio != nullptr && want.soundRoomFrames > 0 && !audioEnded) {
            const Did d = workSound(want.soundRoomFrames);
            if (d == Did::Sound) return Step::SoundReady;
            if (d == Did::Work) return Step::Worked;
            soundNeedsPacket = !audioEnded;
        }
        if (!demuxEnded) {
            // Reading for the next picture stops while the sound read on the way is ahead of the
            // clock and fills its queue (the picture cannot be due before that sound); reading for the
            // sound stops while the pictures read on the way fill theirs.
            const bool soundAhead = audioQueueFull() && audioPackets.newestUs > want.clockUs;
            const bool readForVideo = videoNeedsPacket && !soundAhead;
            const bool readForSound = (soundNeedsPacket || (audio != nullptr && want.soundRoomFrames > 0 &&
                                                            !audioQueueFull() && !audioEnded)) &&
                                      !videoQueueFull();
            if (readForVideo || readForSound) {
                interrupt->allow(kReadTimeLimit);
                readPacket();
                return Step::Worked;
            }
        }
        if (shownValid && !shownConverted) {
            return convert() ? Step::FrameReady : Step::Worked;
        }
        return Step::Idle;
    }

    // Containers that declare no frame count (MPEG program streams, Ogg) estimate their length
    // poorly, so the video packets are counted (read, not decoded) and the file is rewound. The count
    // runs on the game's thread, so it stops after kMostCountedPackets packets of any stream (a file
    // of millions of tiny packets would stop the frames for seconds): 0 then, and the length is taken
    // from the container's estimate. -1 when the file cannot be rewound.
    int64_t countVideoPackets() {
        int64_t count = 0;
        int64_t read = 0;
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == videoIndex) ++count;
            av_packet_unref(packet);
            if (++read >= kMostCountedPackets) {
                count = 0;
                break;
            }
        }
        if (interrupt->timedOut.load() || MovieInterrupt::check(interrupt.get()) != 0) return -1;
        const AVStream* stream = format->streams[videoIndex];
        const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
        if (av_seek_frame(format, videoIndex, start, AVSEEK_FLAG_BACKWARD) < 0 &&
            av_seek_frame(format, -1, 0, AVSEEK_FLAG_BYTE) < 0) {
            return -1;
        }
        return count;
    }

    // Looks into the streams the movie may play, one decoder thread each: only the first video stream
    // and the first sound stream (as the header lists them) are looked at, every other one is
    // dropped by the demuxer from here on (a file may hold a thousand). False when that fails or is
    // cut short.
    bool findStreamInfo() {
        bool videoSeen = false, audioSeen = false;
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            AVStream* stream = format->streams[i];
            AVMediaType type = stream->codecpar->codec_type;
            // A cover picture is no video.
            if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) type = AVMEDIA_TYPE_ATTACHMENT;
            const bool first = (type == AVMEDIA_TYPE_VIDEO && !videoSeen) || (type == AVMEDIA_TYPE_AUDIO && !audioSeen);
            if (type == AVMEDIA_TYPE_VIDEO) videoSeen = true;
            if (type == AVMEDIA_TYPE_AUDIO) audioSeen = true;
            // Streams whose kind the header leaves open (some containers tell it only from the
            // packets) are looked at too.
            if (!first && type != AVMEDIA_TYPE_UNKNOWN) stream->discard = AVDISCARD_ALL;
        }
        std::vector<AVDictionary*> options(format->nb_streams, nullptr);
        for (AVDictionary*& o : options) av_dict_set(&o, "threads", "1", 0);
        const int found = avformat_find_stream_info(format, options.empty() ? nullptr : options.data());
        for (AVDictionary*& o : options) av_dict_free(&o);
        return found >= 0 && MovieInterrupt::check(interrupt.get()) == 0;
    }

    // The first stream of a kind that is looked at; -1 when there is none.
    int firstStream(AVMediaType type) const {
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            const AVStream* stream = format->streams[i];
            if (stream->discard != AVDISCARD_ALL && stream->codecpar->codec_type == type &&
                !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    // Decodes until the first frame is on show and converted; false when there is none. Sound read
    // on the way stays queued as far as its queue goes.
    bool openFirstFrame() {
        for (;;) {
            if (MovieInterrupt::check(interrupt.get()) != 0) return false;
            if (pendingValid) {
                showPending();
                convert();
                return true;
            }
            if (videoEnded) return false;
            if (workVideo() == Video::NeedPacket) readPacket();
        }
    }
};

namespace {

int readPacket(void* opaque, uint8_t* buffer, int size) {
    auto* s = static_cast<MovieDecoder::State*>(opaque);
    if (MovieInterrupt::check(s->interrupt.get()) != 0) return AVERROR_EXIT;
    const int64_t got = s->source->read(buffer, size);
    if (got < 0) return AVERROR(EIO);
    if (got == 0) return AVERROR_EOF;
    return static_cast<int>(got);
}

int64_t seekSource(void* opaque, int64_t offset, int whence) {
    auto* s = static_cast<MovieDecoder::State*>(opaque);
    if (whence & AVSEEK_SIZE) return s->source->size();
    const int64_t at = s->source->seek(offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(EIO) : at;
}

}  // namespace

MovieDecoder::MovieDecoder(std::unique_ptr<State> state) : s_(std::move(state)) {}
MovieDecoder::~MovieDecoder() = default;

std::unique_ptr<MovieDecoder> MovieDecoder::open(std::unique_ptr<MovieSource> source,
                                                 std::shared_ptr<MovieInterrupt> interrupt, bool withSound) {
    if (!source) return nullptr;
    if (!interrupt) interrupt = std::make_shared<MovieInterrupt>();
    av_log_set_level(AV_LOG_QUIET);
    auto s = std::make_unique<State>();
    s->source = std::move(source);
    s->interrupt = std::move(interrupt);
    // One limit for the whole open: every read on the way checks it.
    s->interrupt->allow(kOpenTimeLimit);
    uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    if (buffer == nullptr) return nullptr;
    s->io = avio_alloc_context(buffer, kIoBufferSize, 0, s.get(), readPacket, nullptr, seekSource);
    if (s->io == nullptr) {
        av_free(buffer);
        return nullptr;
    }
    s->format = avformat_alloc_context();
    if (s->format == nullptr) return nullptr;
    s->format->pb = s->io;
    s->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    s->format->interrupt_callback = AVIOInterruptCB{&MovieInterrupt::check, s->interrupt.get()};
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", kDemuxers, 0);
    av_dict_set(&options, "protocol_whitelist", "", 0);
    // The demuxer's look into the streams opens a decoder for each, before any read that could cut it
    // short: a file that declares more streams than any movie has is refused.
    av_dict_set_int(&options, "max_streams", kMostStreams, 0);
    const int opened = avformat_open_input(&s->format, nullptr, nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) return nullptr;  // the context was freed by the failed open
    if (!s->findStreamInfo()) return nullptr;

    s->videoIndex = s->firstStream(AVMEDIA_TYPE_VIDEO);
    if (s->videoIndex < 0) return nullptr;
    AVStream* stream = s->format->streams[s->videoIndex];
    const int w = stream->codecpar->width, h = stream->codecpar->height;
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide || int64_t{w} * h > kMaxPixels) return nullptr;
    s->width = w;
    s->height = h;
    // Frames larger than the declared size (with the decoder's alignment and, for small frames, its
    // scratch buffers) are refused by the decoder itself.
    const int64_t framePixels = int64_t{align64(w) + 64} * (align64(h) + 64);
    s->video = openCodec(stream, std::min(kMaxPixels, std::max<int64_t>(framePixels, 1 << 20)));
    if (s->video == nullptr) return nullptr;
    s->declaredFormat = s->video->pix_fmt;
    if (s->declaredFormat == AV_PIX_FMT_NONE) return nullptr;

    if (withSound) {
        const int audioIndex = s->firstStream(AVMEDIA_TYPE_AUDIO);
        if (audioIndex >= 0) {
            s->audio = openCodec(s->format->streams[audioIndex], 0);
            if (s->audio != nullptr) s->audioIndex = audioIndex;
        }
    }
    // Every other stream is dropped by the demuxer as it is read.
    for (unsigned i = 0; i < s->format->nb_streams; ++i) {
        if (static_cast<int>(i) != s->videoIndex && static_cast<int>(i) != s->audioIndex) {
            s->format->streams[i]->discard = AVDISCARD_ALL;
        }
    }

    s->convertPitch = (w + 15) & ~15;
    s->videoQueueBytes = std::max<int64_t>(kLeastVideoQueueBytes, int64_t{w} * h);
    if (!s->takeBudget()) return nullptr;
    s->scaled.assign(static_cast<size_t>(s->convertPitch) * static_cast<size_t>(h + 1), 0);
    s->converted.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0xFF000000u);

    s->packet = av_packet_alloc();
    if (s->packet == nullptr) return nullptr;
    AVRational rate = stream->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) rate = stream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) {
        s->frameTimeUs = std::max<int64_t>(1, av_rescale(1000000, rate.den, rate.num));
    }
    if (stream->nb_frames > 0) {
        s->frameCount = stream->nb_frames;
    } else if ((s->frameCount = s->countVideoPackets()) < 0) {
        return nullptr;  // the file cannot go back to its start
    } else if (s->frameCount == 0) {
        int64_t durationUs = -1;
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
            durationUs = av_rescale_q(stream->duration, stream->time_base, AVRational{1, 1000000});
        } else if (s->format->duration != AV_NOPTS_VALUE && s->format->duration > 0) {
            durationUs = s->format->duration;
        }
        if (durationUs > 0) s->frameCount = (durationUs + s->frameTimeUs / 2) / s->frameTimeUs;
    }

    s->pending = av_frame_alloc();
    s->shown = av_frame_alloc();
    s->audioFrame = av_frame_alloc();
    if (s->pending == nullptr || s->shown == nullptr || s->audioFrame == nullptr) return nullptr;
    // A movie whose first frame does not decode is no movie.
    if (!s->openFirstFrame()) return nullptr;
    s->imageRoom.release();
    return std::unique_ptr<MovieDecoder>(new MovieDecoder(std::move(s)));
}

int MovieDecoder::width() const { return s_->width; }
int MovieDecoder::height() const { return s_->height; }
int64_t MovieDecoder::frameTimeUs() const { return s_->frameTimeUs; }
int64_t MovieDecoder::frameCount() const { return s_->frameCount; }
bool MovieDecoder::hasAudio() const { return s_->audio != nullptr; }
uint64_t MovieDecoder::budgetBytes() const { return s_->budget.bytes(); }

int64_t MovieDecoder::lengthUs() const {
    const int64_t declared = s_->frameCount > 0 ? s_->frameTimeUs * s_->frameCount : 0;
    // Past the end of the declared length, the last decoded frame still lasts one frame time.
    const int64_t seen = ended() ? s_->lastTimeUs + s_->frameTimeUs : 0;
    return std::max(declared, seen);
}

MovieDecoder::Step MovieDecoder::step(const Want& want) { return s_->step(want); }
std::vector<uint32_t>& MovieDecoder::converted() { return s_->converted; }
int64_t MovieDecoder::convertedTimeUs() const { return s_->convertedTimeUs; }
const std::vector<float>& MovieDecoder::sound() const { return s_->sound; }

bool MovieDecoder::seek(int64_t timeUs) {
    State& s = *s_;
    timeUs = std::max<int64_t>(0, timeUs);
    AVStream* stream = s.format->streams[s.videoIndex];
    const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    const int64_t target = av_rescale_q(timeUs, AVRational{1, 1000000}, stream->time_base) + start;
    s.interrupt->allow(kReadTimeLimit);
    if (av_seek_frame(s.format, s.videoIndex, target, AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(s.format, s.videoIndex, start, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0) {
        return false;
    }
    avcodec_flush_buffers(s.video);
    if (s.audio != nullptr) avcodec_flush_buffers(s.audio);
    if (s.resampler != nullptr) s.resamplerStale = true;
    s.videoPackets.clear();
    s.audioPackets.clear();
    av_frame_unref(s.audioFrame);
    s.audioFrameValid = false;
    s.audioEnded = false;
    s.sound.clear();
    s.audioFloorUs = timeUs;
    av_frame_unref(s.pending);
    s.pendingValid = false;
    s.demuxEnded = s.drainSent = s.videoEnded = false;
    s.lastTimeUs = -1;
    // The frame on show at the target is the newest one starting at or before it, or the first
    // frame when the target lies before every frame: the next frame decoded is shown whatever its time.
    s.shownValid = false;
    av_frame_unref(s.shown);
    s.seekPending = true;
    return true;
}

bool MovieDecoder::ended() const { return s_->videoEnded && !s_->pendingValid; }

void MovieDecoder::setAudioRate(double rate) {
    if (!(rate > 0)) return;
    if (rate == s_->audioRate) return;
    s_->audioRate = rate;
    s_->resamplerStale = true;
}

}  // namespace platform::video
