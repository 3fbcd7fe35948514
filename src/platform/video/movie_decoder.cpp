#include "platform/video/movie_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>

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

int readPacket(void* opaque, uint8_t* buffer, int size) {
    const int64_t got = static_cast<MovieSource*>(opaque)->read(buffer, size);
    if (got < 0) return AVERROR(EIO);
    if (got == 0) return AVERROR_EOF;
    return static_cast<int>(got);
}

int64_t seekSource(void* opaque, int64_t offset, int whence) {
    MovieSource* source = static_cast<MovieSource*>(opaque);
    if (whence & AVSEEK_SIZE) return source->size();
    const int64_t at = source->seek(offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(EIO) : at;
}

AVCodecContext* openCodec(AVStream* stream) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr) return nullptr;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (context == nullptr) return nullptr;
    // Slice threads only: frame threads would hold frames back and make seeking slower.
    context->thread_count = 0;
    context->thread_type = FF_THREAD_SLICE;
    // Frames that grow beyond the size the stream declared are refused by the decoder itself.
    context->max_pixels = kMaxPixels;
    if (avcodec_parameters_to_context(context, stream->codecpar) < 0 || avcodec_open2(context, codec, nullptr) < 0) {
        avcodec_free_context(&context);
        return nullptr;
    }
    return context;
}

}  // namespace

struct MovieDecoder::State {
    std::unique_ptr<MovieSource> source;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    int videoIndex = -1;
    int audioIndex = -1;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* pending = nullptr;  // decoded, not yet due
    bool pendingValid = false;
    int64_t pendingTimeUs = 0;
    AVFrame* shown = nullptr;  // the frame being shown
    AVFrame* audioFrame = nullptr;
    SwsContext* scaler = nullptr;
    uint32_t* convertBuffer = nullptr;  // the scaler's output, rows padded to 16 pixels
    SwrContext* resampler = nullptr;
    double audioRate = 1.0;
    bool resamplerStale = true;
    bool monoSource = false;
    int inFormat = -1, inRate = 0, inChannels = 0;  // the sound the resampler was made for
    std::vector<float> audioOut;
    int64_t audioFloorUs = 0;  // sound before this time (a seek target) is dropped
    bool demuxEnded = false;
    bool videoDrained = false;
    bool ended = false;
    int width = 0, height = 0;
    int64_t frameTimeUs = 33333;
    int64_t frameCount = 0;
    int64_t lastTimeUs = -1;

    ~State() {
        sws_freeContext(scaler);
        av_free(convertBuffer);
        swr_free(&resampler);
        av_frame_free(&pending);
        av_frame_free(&shown);
        av_frame_free(&audioFrame);
        av_packet_free(&packet);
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

    // Builds the resampler for the sound of `frame`. A stream may change its sample format, rate or
    // channels between frames; the resampler is made again for each such frame.
    void resetResampler(const AVFrame* frame) {
        swr_free(&resampler);
        resamplerStale = false;
        inFormat = frame->format;
        inRate = frame->sample_rate;
        inChannels = frame->ch_layout.nb_channels;
        if (inRate <= 0 || inChannels <= 0 || inFormat < 0) return;
        // Mono sound is resampled as it is and then played at its own level on both sides (a mix
        // down to stereo would make it 3 dB lower).
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        monoSource = inChannels == 1;
        const int outRate = std::clamp(static_cast<int>(std::lround(kOutputRate / audioRate)), 4800, 480000);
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

    bool resamplerFits(const AVFrame* frame) const {
        return !resamplerStale && frame->format == inFormat && frame->sample_rate == inRate &&
               frame->ch_layout.nb_channels == inChannels;
    }

    void decodeAudioPacket(const AVPacket* p) {
        if (avcodec_send_packet(audio, p) < 0) return;
        while (avcodec_receive_frame(audio, audioFrame) >= 0) {
            if (!resamplerFits(audioFrame)) resetResampler(audioFrame);
            const int64_t pts = audioFrame->best_effort_timestamp;
            const bool early = pts != AV_NOPTS_VALUE && streamTimeUs(pts, audioIndex) < audioFloorUs;
            if (resampler != nullptr && !early && audioFrame->nb_samples > 0) {
                const int room = swr_get_out_samples(resampler, audioFrame->nb_samples);
                if (room > 0 && room < (1 << 22)) {
                    const size_t at = audioOut.size();
                    audioOut.resize(at + static_cast<size_t>(room) * 2);
                    uint8_t* out = reinterpret_cast<uint8_t*>(audioOut.data() + at);
                    const int made = swr_convert(resampler, &out, room,
                                                 const_cast<const uint8_t**>(audioFrame->extended_data),
                                                 audioFrame->nb_samples);
                    const size_t frames = static_cast<size_t>(std::max(0, made));
                    if (monoSource) {
                        // Spread in place from the back: sample i goes to frames 2i and 2i + 1.
                        float* samples = audioOut.data() + at;
                        for (size_t i = frames; i-- > 0;) samples[2 * i] = samples[2 * i + 1] = samples[i];
                    }
                    audioOut.resize(at + frames * 2);
                }
            }
            av_frame_unref(audioFrame);
        }
    }

    // Containers that declare no frame count (MPEG program streams, Ogg) estimate their length
    // poorly, so the video packets are counted (read, not decoded) and the file is rewound. -1 when
    // it cannot be rewound.
    int64_t countVideoPackets() {
        int64_t count = 0;
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == videoIndex) ++count;
            av_packet_unref(packet);
        }
        const AVStream* stream = format->streams[videoIndex];
        const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
        if (av_seek_frame(format, videoIndex, start, AVSEEK_FLAG_BACKWARD) < 0 &&
            av_seek_frame(format, -1, 0, AVSEEK_FLAG_BYTE) < 0) {
            return -1;
        }
        return count;
    }

    // Decodes the next video frame into `pending`; false when the stream has no more.
    bool decodeNext() {
        for (;;) {
            const int got = avcodec_receive_frame(video, pending);
            if (got >= 0) {
                const int64_t pts = pending->best_effort_timestamp;
                int64_t t = pts == AV_NOPTS_VALUE ? lastTimeUs + frameTimeUs : streamTimeUs(pts, videoIndex);
                if (lastTimeUs >= 0 && t < lastTimeUs) t = lastTimeUs;
                pendingTimeUs = lastTimeUs = std::max<int64_t>(t, 0);
                pendingValid = true;
                return true;
            }
            if (got == AVERROR_EOF || videoDrained) return false;
            if (got != AVERROR(EAGAIN)) return false;
            if (demuxEnded) {
                avcodec_send_packet(video, nullptr);
                videoDrained = true;
                continue;
            }
            if (av_read_frame(format, packet) < 0) {
                demuxEnded = true;
                continue;
            }
            if (packet->stream_index == videoIndex) {
                // A broken packet is skipped; the decoder goes on with the next one.
                avcodec_send_packet(video, packet);
            } else if (packet->stream_index == audioIndex && audio != nullptr) {
                decodeAudioPacket(packet);
            }
            av_packet_unref(packet);
        }
    }

    void write(uint32_t* pixels, int pitch) {
        if (pixels == nullptr || shown->width != width || shown->height != height) return;
        scaler = sws_getCachedContext(scaler, shown->width, shown->height, static_cast<AVPixelFormat>(shown->format),
                                      width, height, AV_PIX_FMT_RGB32, SWS_POINT, nullptr, nullptr, nullptr);
        if (scaler == nullptr) return;
        // The scaler's vector code may write past the end of a row, so it writes into a buffer of its
        // own with padded rows (and a spare row), which is then copied into the image.
        const int convertPitch = (width + 15) & ~15;
        if (convertBuffer == nullptr) {
            convertBuffer = static_cast<uint32_t*>(
                av_malloc(static_cast<size_t>(convertPitch) * static_cast<size_t>(height + 1) * sizeof(uint32_t)));
            if (convertBuffer == nullptr) return;
        }
        uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(convertBuffer), nullptr, nullptr, nullptr};
        int strides[4] = {convertPitch * 4, 0, 0, 0};
        if (sws_scale(scaler, shown->data, shown->linesize, 0, height, planes, strides) != height) return;
        // The image is opaque: a movie's own alpha is not used.
        for (int y = 0; y < height; ++y) {
            const uint32_t* from = convertBuffer + static_cast<size_t>(y) * convertPitch;
            uint32_t* row = pixels + static_cast<size_t>(y) * pitch;
            for (int x = 0; x < width; ++x) row[x] = from[x] | 0xFF000000u;
        }
    }
};

MovieDecoder::MovieDecoder(std::unique_ptr<State> state) : s_(std::move(state)) {}
MovieDecoder::~MovieDecoder() = default;

std::unique_ptr<MovieDecoder> MovieDecoder::open(std::unique_ptr<MovieSource> source) {
    if (!source) return nullptr;
    av_log_set_level(AV_LOG_QUIET);
    auto s = std::make_unique<State>();
    s->source = std::move(source);
    uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    if (buffer == nullptr) return nullptr;
    s->io = avio_alloc_context(buffer, kIoBufferSize, 0, s->source.get(), readPacket, nullptr, seekSource);
    if (s->io == nullptr) {
        av_free(buffer);
        return nullptr;
    }
    s->format = avformat_alloc_context();
    if (s->format == nullptr) return nullptr;
    s->format->pb = s->io;
    s->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", kDemuxers, 0);
    av_dict_set(&options, "protocol_whitelist", "", 0);
    const int opened = avformat_open_input(&s->format, nullptr, nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) return nullptr;  // the context was freed by the failed open
    if (avformat_find_stream_info(s->format, nullptr) < 0) return nullptr;

    s->videoIndex = av_find_best_stream(s->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (s->videoIndex < 0) return nullptr;
    AVStream* stream = s->format->streams[s->videoIndex];
    const int w = stream->codecpar->width, h = stream->codecpar->height;
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide || int64_t{w} * h > kMaxPixels) return nullptr;
    s->video = openCodec(stream);
    if (s->video == nullptr) return nullptr;
    s->width = w;
    s->height = h;

    const int audioIndex = av_find_best_stream(s->format, AVMEDIA_TYPE_AUDIO, -1, s->videoIndex, nullptr, 0);
    if (audioIndex >= 0) {
        s->audio = openCodec(s->format->streams[audioIndex]);
        if (s->audio != nullptr) s->audioIndex = audioIndex;
    }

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
    if (s->packet == nullptr || s->pending == nullptr || s->shown == nullptr || s->audioFrame == nullptr) return nullptr;
    // A movie whose first frame does not decode is no movie.
    if (!s->decodeNext()) return nullptr;
    return std::unique_ptr<MovieDecoder>(new MovieDecoder(std::move(s)));
}

int MovieDecoder::width() const { return s_->width; }
int MovieDecoder::height() const { return s_->height; }
int64_t MovieDecoder::frameTimeUs() const { return s_->frameTimeUs; }
int64_t MovieDecoder::frameCount() const { return s_->frameCount; }

int64_t MovieDecoder::lengthUs() const {
    const int64_t declared = s_->frameCount > 0 ? s_->frameTimeUs * s_->frameCount : 0;
    // Past the end of the declared length, the last decoded frame still lasts one frame time.
    const int64_t seen = s_->ended ? s_->lastTimeUs + s_->frameTimeUs : 0;
    return std::max(declared, seen);
}

bool MovieDecoder::advanceTo(int64_t timeUs, uint32_t* pixels, int pitch) {
    bool newFrame = false;
    for (;;) {
        if (!s_->pendingValid) {
            if (!s_->decodeNext()) {
                s_->ended = true;
                break;
            }
        }
        if (s_->pendingTimeUs > timeUs) break;
        av_frame_unref(s_->shown);
        av_frame_move_ref(s_->shown, s_->pending);
        s_->pendingValid = false;
        newFrame = true;
    }
    if (newFrame) s_->write(pixels, pitch);
    return newFrame;
}

bool MovieDecoder::seek(int64_t timeUs, uint32_t* pixels, int pitch) {
    timeUs = std::max<int64_t>(0, timeUs);
    AVStream* stream = s_->format->streams[s_->videoIndex];
    const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    const int64_t target = av_rescale_q(timeUs, AVRational{1, 1000000}, stream->time_base) + start;
    if (av_seek_frame(s_->format, s_->videoIndex, target, AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(s_->format, s_->videoIndex, start, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0) {
        return false;
    }
    avcodec_flush_buffers(s_->video);
    if (s_->audio != nullptr) avcodec_flush_buffers(s_->audio);
    if (s_->resampler != nullptr) s_->resamplerStale = true;
    s_->audioOut.clear();
    s_->audioFloorUs = timeUs;
    s_->pendingValid = false;
    s_->demuxEnded = s_->videoDrained = s_->ended = false;
    s_->lastTimeUs = -1;
    // The frame on show at the target: the newest one starting at or before it (the first frame when
    // the target lies before every frame).
    av_frame_unref(s_->shown);
    bool any = false;
    for (;;) {
        if (!s_->pendingValid && !s_->decodeNext()) {
            s_->ended = true;
            break;
        }
        if (any && s_->pendingTimeUs > timeUs) break;
        av_frame_unref(s_->shown);
        av_frame_move_ref(s_->shown, s_->pending);
        s_->pendingValid = false;
        any = true;
    }
    if (any) s_->write(pixels, pitch);
    return true;
}

bool MovieDecoder::ended() const { return s_->ended; }
bool MovieDecoder::hasAudio() const { return s_->audio != nullptr; }

void MovieDecoder::setAudioRate(double rate) {
    if (!(rate > 0)) return;
    if (rate == s_->audioRate) return;
    s_->audioRate = rate;
    s_->resamplerStale = true;
}

void MovieDecoder::takeAudio(std::vector<float>& out) {
    out.insert(out.end(), s_->audioOut.begin(), s_->audioOut.end());
    s_->audioOut.clear();
}

}  // namespace platform::video
