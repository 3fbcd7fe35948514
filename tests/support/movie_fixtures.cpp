#include "support/movie_fixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <fstream>
#include <iterator>

namespace {

constexpr int kSoundRate = 48000;

struct Writer {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    AVFrame* rgb = av_frame_alloc();
    AVFrame* sound = av_frame_alloc();
    SwsContext* scaler = nullptr;
    bool opened = false;

    ~Writer() {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_frame_free(&rgb);
        av_frame_free(&sound);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (format != nullptr) {
            if (opened) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // Sends a frame (null flushes) and writes every packet that comes out.
    bool encode(AVCodecContext* codec, AVStream* stream, const AVFrame* input) {
        if (avcodec_send_frame(codec, input) < 0) return false;
        for (;;) {
            const int got = avcodec_receive_packet(codec, packet);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
            if (got < 0) return false;
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(format, packet) < 0) return false;
        }
    }

    bool openVideo(const TestMovie& movie, const std::string& path) {
        // The codec the container is made for: Theora in Ogg, MPEG-1 in an MPEG program stream,
        // MPEG-4 part 2 otherwise.
        AVCodecID id = AV_CODEC_ID_MPEG4;
        if (path.ends_with(".ogv")) id = AV_CODEC_ID_THEORA;
        if (path.ends_with(".mpg")) id = AV_CODEC_ID_MPEG1VIDEO;
        const AVCodec* codec = avcodec_find_encoder(id);
        if (codec == nullptr) return false;
        videoStream = avformat_new_stream(format, nullptr);
        video = avcodec_alloc_context3(codec);
        if (videoStream == nullptr || video == nullptr) return false;
        video->width = movie.width;
        video->height = movie.height;
        video->time_base = AVRational{1, movie.framesPerSecond};
        video->framerate = AVRational{movie.framesPerSecond, 1};
        video->pix_fmt = AV_PIX_FMT_YUV420P;
        video->gop_size = movie.keyFrameInterval;
        video->max_b_frames = 0;
        video->flags |= AV_CODEC_FLAG_QSCALE;
        video->global_quality = FF_QP2LAMBDA * 2;
        if (format->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(video, codec, nullptr) < 0) return false;
        if (avcodec_parameters_from_context(videoStream->codecpar, video) < 0) return false;
        videoStream->time_base = video->time_base;
        videoStream->avg_frame_rate = video->framerate;
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = movie.width;
        frame->height = movie.height;
        rgb->format = AV_PIX_FMT_RGB32;
        rgb->width = movie.width;
        rgb->height = movie.height;
        if (av_frame_get_buffer(frame, 0) < 0 || av_frame_get_buffer(rgb, 0) < 0) return false;
        scaler = sws_getContext(movie.width, movie.height, AV_PIX_FMT_RGB32, movie.width, movie.height,
                                AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
        return scaler != nullptr;
    }

    bool openAudio() {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
        if (codec == nullptr) return false;
        audioStream = avformat_new_stream(format, nullptr);
        audio = avcodec_alloc_context3(codec);
        if (audioStream == nullptr || audio == nullptr) return false;
        audio->sample_fmt = AV_SAMPLE_FMT_S16;
        audio->sample_rate = kSoundRate;
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        av_channel_layout_copy(&audio->ch_layout, &mono);
        audio->time_base = AVRational{1, kSoundRate};
        if (avcodec_open2(audio, codec, nullptr) < 0) return false;
        if (avcodec_parameters_from_context(audioStream->codecpar, audio) < 0) return false;
        audioStream->time_base = audio->time_base;
        return true;
    }

    bool writeVideoFrame(const TestMovie& movie, int index) {
        if (av_frame_make_writable(frame) < 0) return false;
        const uint32_t colour = 0xFF000000u | movie.frameColours[static_cast<size_t>(index)];
        for (int y = 0; y < movie.height; ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(rgb->data[0] + static_cast<ptrdiff_t>(y) * rgb->linesize[0]);
            for (int x = 0; x < movie.width; ++x) row[x] = colour;
        }
        sws_scale(scaler, rgb->data, rgb->linesize, 0, movie.height, frame->data, frame->linesize);
        frame->pts = index;
        return encode(video, videoStream, frame);
    }

    bool writeSound(const TestMovie& movie, int index, int64_t& samplePosition) {
        const int count = kSoundRate / movie.framesPerSecond;
        av_frame_unref(sound);
        sound->format = AV_SAMPLE_FMT_S16;
        sound->sample_rate = kSoundRate;
        sound->nb_samples = count;
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        av_channel_layout_copy(&sound->ch_layout, &mono);
        if (av_frame_get_buffer(sound, 0) < 0) return false;
        int16_t* samples = reinterpret_cast<int16_t*>(sound->data[0]);
        for (int i = 0; i < count; ++i) {
            const double t = static_cast<double>(samplePosition + i) / kSoundRate;
            samples[i] = static_cast<int16_t>(std::lround(16383.0 * std::sin(2 * M_PI * movie.toneHertz * t)));
        }
        sound->pts = samplePosition;
        samplePosition += count;
        (void)index;
        return encode(audio, audioStream, sound);
    }
};

}  // namespace

bool writeTestMovie(const std::string& path, const TestMovie& movie) {
    if (movie.frameColours.empty() || movie.framesPerSecond <= 0) return false;
    av_log_set_level(AV_LOG_ERROR);
    Writer w;
    if (w.packet == nullptr || w.frame == nullptr || w.rgb == nullptr || w.sound == nullptr) return false;
    if (avformat_alloc_output_context2(&w.format, nullptr, nullptr, path.c_str()) < 0 || w.format == nullptr) {
        return false;
    }
    if (!w.openVideo(movie, path)) return false;
    if (movie.toneHertz > 0 && !w.openAudio()) return false;
    if (avio_open(&w.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return false;
    w.opened = true;
    if (avformat_write_header(w.format, nullptr) < 0) return false;
    int64_t samplePosition = 0;
    for (int i = 0; i < static_cast<int>(movie.frameColours.size()); ++i) {
        if (!w.writeVideoFrame(movie, i)) return false;
        if (w.audio != nullptr && !w.writeSound(movie, i, samplePosition)) return false;
    }
    if (!w.encode(w.video, w.videoStream, nullptr)) return false;
    if (w.audio != nullptr && !w.encode(w.audio, w.audioStream, nullptr)) return false;
    return av_write_trailer(w.format) >= 0;
}

std::string testMovieBytes(const TestMovie& movie, const std::string& scratchPath) {
    if (!writeTestMovie(scratchPath, movie)) return std::string();
    std::ifstream in(scratchPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
