/*
 * Encodes small movies with the FFmpeg libraries into a file, which the functions returning bytes
 * then read back; an empty string means failure. They share Writer, which owns the FFmpeg objects
 * and frees them on whatever path a function leaves by. The order of steps is fixed by the muxer:
 * create the output context, add every stream, open the file, write the header, write packets,
 * drain the encoders, write the trailer. The sparse, many-stream and tiny-packet movies encode
 * very little and repeat the resulting or handmade packets, so that large or odd files cost little
 * to make.
 */
#include "support/movie_fixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace {

constexpr int kSoundRate = 48000;
// The silent sound between far-apart frames: the lowest rate of the AAC encoder, for the fewest packets.
constexpr int kSilentSoundRate = 8000;

// Holds what one output file needs. The packet and frames are allocated on construction and may be
// null, so callers test those they use first. A null audio means a movie without sound.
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
    // True while format->pb is a file that the destructor has to close; whoever closes it earlier
    // sets this back to false.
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
            // The file is closed first because its handle is a field of the format context freed
            // next.
            if (opened) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // Sends a frame (null flushes) and writes every packet that comes out.
    bool encode(AVCodecContext* codec, AVStream* stream, const AVFrame* input) {
        if (avcodec_send_frame(codec, input) < 0) return false;
        for (;;) {
            const int got = avcodec_receive_packet(codec, packet);
            // EAGAIN means that the encoder wants more input, EOF that a flush has emptied it;
            // both are the normal end of this call.
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
            if (got < 0) return false;
            // Writing the header may change a stream's time base, so encoder timestamps are
            // converted for each packet. The interleaved write then takes over the packet's data
            // and leaves the packet blank for the next round.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(format, packet) < 0) return false;
        }
    }

    bool openVideo(const TestMovie& movie, const std::string& path) {
        // The codec the container is made for: Theora in Ogg, MPEG-1 in an MPEG program stream,
        // MPEG-4 part 2 otherwise.
        AVCodecID id = AV_CODEC_ID_MPEG4;
        // Only the ending of path counts here, not the container in `format`. The Ogg functions
        // rely on this by passing a name that ends in ".ogv".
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
        // Without B-frames, packets leave the encoder in display order.
        video->max_b_frames = 0;
        // Asks for a constant quality rather than a bit rate; the quantiser 2 is converted to the
        // lambda units that global_quality is measured in.
        video->flags |= AV_CODEC_FLAG_QSCALE;
        video->global_quality = FF_QP2LAMBDA * 2;
        // Has to be set before the codec opens, which is when the encoder decides whether its
        // headers go into extradata. The parameters are copied to the stream after that, so they
        // include them.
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
        // The buffers are sized from the format, width and height set above, so those come first.
        if (av_frame_get_buffer(frame, 0) < 0 || av_frame_get_buffer(rgb, 0) < 0) return false;
        // Source and target have the same size: the scaler only converts RGB to YUV.
        scaler = sws_getContext(movie.width, movie.height, AV_PIX_FMT_RGB32, movie.width, movie.height,
                                AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
        return scaler != nullptr;
    }

    // PCM accepts frames of any number of samples, which lets writeSound send exactly one video
    // frame's worth at a time.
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

    bool writeVideoFrame(const TestMovie& movie, int index, int slot) {
        return makeVideoFrame(movie, index, slot) && encode(video, videoStream, frame);
    }

    // Fills `frame` with the colour of frame `index`, at `slot`.
    bool makeVideoFrame(const TestMovie& movie, int index, int slot) {
        // The encoder may still hold a reference to the last picture; this gives the frame a
        // buffer of its own before it is overwritten.
        if (av_frame_make_writable(frame) < 0) return false;
        // RGB32 is one native 32-bit word per pixel, so 0xRRGGBB with a full alpha byte can be
        // stored as it is on any byte order.
        const uint32_t colour = 0xFF000000u | movie.frameColours[static_cast<size_t>(index)];
        for (int y = 0; y < movie.height; ++y) {
            // linesize can exceed four bytes times the width because of padding, so rows are found
            // through it.
            uint32_t* row = reinterpret_cast<uint32_t*>(rgb->data[0] + static_cast<ptrdiff_t>(y) * rgb->linesize[0]);
            for (int x = 0; x < movie.width; ++x) row[x] = colour;
        }
        sws_scale(scaler, rgb->data, rgb->linesize, 0, movie.height, frame->data, frame->linesize);
        // The time base is one frame, so the slot is the timestamp: slot 5 at 10 frames a second
        // is shown at 0.5 s.
        frame->pts = slot;
        return true;
    }

    bool writeSound(const TestMovie& movie, int64_t& samplePosition) {
        // One frame's share of sound: 1920 samples at 25 frames a second. The division rounds
        // down, so at 7 frames a second the sound has 7 * 6857 = 47,999 samples for each second of
        // picture.
        const int count = kSoundRate / movie.framesPerSecond;
        // Drops the previous buffer, which the encoder may still refer to, and clears the fields,
        // so all of them are set again.
        av_frame_unref(sound);
        sound->format = AV_SAMPLE_FMT_S16;
        sound->sample_rate = kSoundRate;
        sound->nb_samples = count;
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        av_channel_layout_copy(&sound->ch_layout, &mono);
        if (av_frame_get_buffer(sound, 0) < 0) return false;
        int16_t* samples = reinterpret_cast<int16_t*>(sound->data[0]);
        for (int i = 0; i < count; ++i) {
            // The position runs on from frame to frame, so the sine continues without a jump at
            // the joins. Its peak of 16383 is half of full scale.
            const double t = static_cast<double>(samplePosition + i) / kSoundRate;
            samples[i] = static_cast<int16_t>(std::lround(16383.0 * std::sin(2 * M_PI * movie.toneHertz * t)));
        }
        sound->pts = samplePosition;
        samplePosition += count;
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
    // Both streams must exist before the header is written. The video is added first and so has
    // index 0.
    if (movie.toneHertz > 0 && !w.openAudio()) return false;
    if (avio_open(&w.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return false;
    w.opened = true;
    if (avformat_write_header(w.format, nullptr) < 0) return false;
    int64_t samplePosition = 0;
    if (movie.frameSlots.empty()) {
        for (int i = 0; i < static_cast<int>(movie.frameColours.size()); ++i) {
            if (!w.writeVideoFrame(movie, i, i)) return false;
            if (w.audio != nullptr && !w.writeSound(movie, samplePosition)) return false;
        }
    } else {
        // Each colour needs its own slot. The slots must also rise strictly from 0 or more: the
        // loop only goes forward, and a slot repeated or out of order would never match, leaving
        // out that frame and those after it.
        if (movie.frameSlots.size() != movie.frameColours.size()) return false;
        size_t next = 0;
        // Walks through every slot, including those without a picture, so that the sound has no
        // gaps: slots {0, 3} give two pictures and four stretches of sound.
        for (int slot = 0; slot <= movie.frameSlots.back(); ++slot) {
            if (movie.frameSlots[next] == slot && !w.writeVideoFrame(movie, static_cast<int>(next++), slot)) return false;
            if (w.audio != nullptr && !w.writeSound(movie, samplePosition)) return false;
        }
    }
    // The encoders may still hold frames; their last packets have to be written before the trailer
    // completes the file.
    if (!w.encode(w.video, w.videoStream, nullptr)) return false;
    if (w.audio != nullptr && !w.encode(w.audio, w.audioStream, nullptr)) return false;
    return av_write_trailer(w.format) >= 0;
}

std::string testMovieBytes(const TestMovie& movie, const std::string& scratchPath) {
    // The Writer inside writeTestMovie is destroyed on return, which closes the file, so
    // everything is on disk when it is read here.
    if (!writeTestMovie(scratchPath, movie)) return std::string();
    std::ifstream in(scratchPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes a picture at 0 and another at `seconds`, with silence between them made of one encoded
// AAC packet repeated. A long movie thus costs only a few encoded frames.
std::string silentSparseMovieBytes(int seconds, const std::string& scratchPath) {
    if (seconds < 1) return std::string();
    av_log_set_level(AV_LOG_ERROR);
    // Both frames key frames, as in a still picture with music: a seek lands on either.
    const TestMovie frames{.framesPerSecond = 1, .frameColours = {0xFF0000, 0x00FF00}, .keyFrameInterval = 1};
    Writer w;
    if (w.packet == nullptr || w.frame == nullptr || w.rgb == nullptr || w.sound == nullptr) return std::string();
    if (avformat_alloc_output_context2(&w.format, nullptr, nullptr, scratchPath.c_str()) < 0 || w.format == nullptr) {
        return std::string();
    }
    if (!w.openVideo(frames, scratchPath)) return std::string();
    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (aac == nullptr) return std::string();
    w.audioStream = avformat_new_stream(w.format, nullptr);
    w.audio = avcodec_alloc_context3(aac);
    if (w.audioStream == nullptr || w.audio == nullptr) return std::string();
    w.audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    w.audio->sample_rate = kSilentSoundRate;
    w.audio->bit_rate = 8000;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    av_channel_layout_copy(&w.audio->ch_layout, &mono);
    w.audio->time_base = AVRational{1, kSilentSoundRate};
    w.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(w.audio, aac, nullptr) < 0) return std::string();
    if (avcodec_parameters_from_context(w.audioStream->codecpar, w.audio) < 0) return std::string();
    w.audioStream->time_base = w.audio->time_base;
    // One silent packet from the encoder's steady state.
    std::string silent;
    // Feeds up to eight silent frames and ignores what comes out during the first four, while the
    // encoder is still starting up. The packet's bytes are copied because the packet itself is
    // reused.
    for (int i = 0; i < 8 && silent.empty(); ++i) {
        av_frame_unref(w.sound);
        w.sound->format = AV_SAMPLE_FMT_FLTP;
        w.sound->sample_rate = kSilentSoundRate;
        w.sound->nb_samples = w.audio->frame_size;
        av_channel_layout_copy(&w.sound->ch_layout, &mono);
        if (av_frame_get_buffer(w.sound, 0) < 0) return std::string();
        // The format is planar, but with one channel data[0] is the only plane.
        std::fill_n(reinterpret_cast<float*>(w.sound->data[0]), w.sound->nb_samples, 0.0f);
        w.sound->pts = int64_t{i} * w.audio->frame_size;
        if (avcodec_send_frame(w.audio, w.sound) < 0) return std::string();
        while (avcodec_receive_packet(w.audio, w.packet) >= 0) {
            if (i >= 4) silent.assign(reinterpret_cast<const char*>(w.packet->data), static_cast<size_t>(w.packet->size));
            av_packet_unref(w.packet);
        }
    }
    if (silent.empty()) return std::string();
    if (avio_open(&w.format->pb, scratchPath.c_str(), AVIO_FLAG_WRITE) < 0) return std::string();
    w.opened = true;
    if (avformat_write_header(w.format, nullptr) < 0) return std::string();
    // The first frame goes out at once (the interleaving queue is flushed), then the sound packets are
    // written straight through: the queue would make every write slow.
    if (!w.writeVideoFrame(frames, 0, 0) || av_interleaved_write_frame(w.format, nullptr) < 0) return std::string();
    // Rounded down, so the sound ends less than one packet before the second picture. With AAC's
    // 1024 samples a packet, 60 seconds give 468 packets, or 59.904 s. The 64-bit product keeps a
    // long duration from overflowing.
    const int64_t packets = int64_t{seconds} * kSilentSoundRate / w.audio->frame_size;
    for (int64_t i = 0; i < packets; ++i) {
        if (av_new_packet(w.packet, static_cast<int>(silent.size())) < 0) return std::string();
        std::copy(silent.begin(), silent.end(), w.packet->data);
        // Computed from the packet's index rather than by adding up durations, so rounding errors
        // do not accumulate.
        w.packet->pts = w.packet->dts = av_rescale_q(i * w.audio->frame_size, w.audio->time_base, w.audioStream->time_base);
        w.packet->duration = av_rescale_q(w.audio->frame_size, w.audio->time_base, w.audioStream->time_base);
        w.packet->stream_index = w.audioStream->index;
        // Unlike the interleaved write, this one leaves the packet's data with the caller. It is
        // released before the result is tested, so a failure frees it too.
        const int written = av_write_frame(w.format, w.packet);
        av_packet_unref(w.packet);
        if (written < 0) return std::string();
    }
    // At one frame a second the slot number equals the time in seconds.
    if (!w.writeVideoFrame(frames, 1, seconds)) return std::string();
    if (!w.encode(w.video, w.videoStream, nullptr)) return std::string();
    if (av_write_trailer(w.format) < 0) return std::string();
    // Closing writes out what is still buffered, so it must come before the file is read back.
    avio_closep(&w.format->pb);
    w.opened = false;
    std::ifstream in(scratchPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string manyStreamOggBytes(int streams, const std::string& scratchPath) {
    if (streams < 1) return std::string();
    av_log_set_level(AV_LOG_ERROR);
    const TestMovie movie{.width = 32, .height = 32, .frameColours = {0xFF0000, 0x00FF00, 0x0000FF}};
    // One stream is encoded; every other is a copy of it (its headers and packets), with no encoder of
    // its own.
    Writer w;
    if (w.packet == nullptr || w.frame == nullptr || w.rgb == nullptr) return std::string();
    if (avformat_alloc_output_context2(&w.format, nullptr, "ogg", scratchPath.c_str()) < 0 || w.format == nullptr) {
        return std::string();
    }
    // The container was chosen by name as Ogg; the added ".ogv" only makes openVideo pick Theora,
    // and no file of that name is opened.
    if (!w.openVideo(movie, scratchPath + ".ogv")) return std::string();
    for (int i = 1; i < streams; ++i) {
        AVStream* copy = avformat_new_stream(w.format, nullptr);
        // The parameters include the extradata, where the Theora headers are, so each copy can be
        // decoded on its own.
        if (copy == nullptr || avcodec_parameters_copy(copy->codecpar, w.videoStream->codecpar) < 0) return std::string();
        copy->time_base = w.videoStream->time_base;
        copy->avg_frame_rate = w.videoStream->avg_frame_rate;
    }
    // The encoded packets, in the encoder's time base.
    std::vector<AVPacket*> packets;
    // Collects references to the packets because w.packet is reused. A clone that fails leaves a
    // null in the list, which the writing loop turns into a failure.
    const auto take = [&] {
        while (avcodec_receive_packet(w.video, w.packet) >= 0) packets.push_back(av_packet_clone(w.packet));
        av_packet_unref(w.packet);
    };
    // From here on failures are gathered in ok instead of returning at once, because the collected
    // packets must be freed on every path.
    bool ok = true;
    for (int i = 0; ok && i < static_cast<int>(movie.frameColours.size()); ++i) {
        ok = w.makeVideoFrame(movie, i, i) && avcodec_send_frame(w.video, w.frame) >= 0;
        take();
    }
    ok = ok && avcodec_send_frame(w.video, nullptr) >= 0;
    take();
    ok = ok && avio_open(&w.format->pb, scratchPath.c_str(), AVIO_FLAG_WRITE) >= 0;
    w.opened = ok;
    ok = ok && avformat_write_header(w.format, nullptr) >= 0;
    // Each packet for every stream in turn: the packets stay in time order.
    for (AVPacket* p : packets) {
        // With 3 packets and 4 streams, the first packet goes to streams 0 to 3, then the second
        // does. av_write_frame does not reorder, so writing stream by stream would make the
        // timestamps jump back.
        for (int i = 0; ok && i < streams; ++i) {
            if (p == nullptr || av_packet_ref(w.packet, p) < 0) {
                ok = false;
                break;
            }
            AVStream* stream = w.format->streams[i];
            // Works on a fresh reference each time, so the kept packet stays in the encoder's time
            // base for the next stream.
            av_packet_rescale_ts(w.packet, w.video->time_base, stream->time_base);
            w.packet->stream_index = i;
            ok = av_write_frame(w.format, w.packet) >= 0;
            av_packet_unref(w.packet);
        }
    }
    for (AVPacket*& p : packets) av_packet_free(&p);
    ok = ok && av_write_trailer(w.format) >= 0;
    if (!ok) return std::string();
    avio_closep(&w.format->pb);
    w.opened = false;
    std::ifstream in(scratchPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string tinyPacketOggBytes(int packets, const std::string& scratchPath, bool withFrame) {
    if (packets < 0) return std::string();
    av_log_set_level(AV_LOG_ERROR);
    const TestMovie movie{.width = 32, .height = 32, .frameColours = {0x0000FF}};
    Writer w;
    if (w.packet == nullptr || w.frame == nullptr || w.rgb == nullptr) return std::string();
    if (avformat_alloc_output_context2(&w.format, nullptr, "ogg", scratchPath.c_str()) < 0 || w.format == nullptr) {
        return std::string();
    }
    if (!w.openVideo(movie, scratchPath + ".ogv")) return std::string();
    if (avio_open(&w.format->pb, scratchPath.c_str(), AVIO_FLAG_WRITE) < 0) return std::string();
    w.opened = true;
    // Pages of 255 packets rather than of a second's: fewer and smaller pages to write.
    AVDictionary* options = nullptr;
    // In microseconds, so 100 seconds: long enough that a page fills up with packets before the
    // time limit closes it.
    av_dict_set(&options, "page_duration", "100000000", 0);
    const int headerWritten = avformat_write_header(w.format, &options);
    // Freed before the result is tested, so that a failed header does not leak it.
    av_dict_free(&options);
    if (headerWritten < 0) return std::string();
    // The encoder is drained at once, as the packets that follow are made by hand and never pass
    // through it.
    if (withFrame && (!w.writeVideoFrame(movie, 0, 0) || !w.encode(w.video, w.videoStream, nullptr))) {
        return std::string();
    }
    // One packet written again and again (the muxer does not take it over).
    if (av_new_packet(w.packet, 1) < 0) return std::string();
    w.packet->data[0] = 0x40;  // a data packet of an inter frame, cut short: the decoder skips it
    w.packet->stream_index = w.videoStream->index;
    // Counting from 1 leaves time 0 to the real frame, whether or not it was written.
    for (int i = 1; i <= packets; ++i) {
        w.packet->pts = w.packet->dts = av_rescale_q(i, w.video->time_base, w.videoStream->time_base);
        w.packet->duration = av_rescale_q(1, w.video->time_base, w.videoStream->time_base);
        if (av_write_frame(w.format, w.packet) < 0) return std::string();
    }
    av_packet_unref(w.packet);
    if (av_write_trailer(w.format) < 0) return std::string();
    avio_closep(&w.format->pb);
    w.opened = false;
    std::ifstream in(scratchPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
