#include "platform/audio/sound_decoder.h"

#include <mpg123.h>
#include <opusfile.h>
#include <sndfile.h>
#include <speex/speex_resampler.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// A read cursor over the file image, shared by the callback interfaces of the decoders.
struct MemoryReader {
    const unsigned char* data;
    int64_t size;
    int64_t position = 0;

    size_t read(void* out, size_t bytes) {
        const int64_t left = std::max<int64_t>(0, size - position);
        const size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(bytes)));
        if (n > 0) std::memcpy(out, data + position, n);
        position += static_cast<int64_t>(n);
        return n;
    }
    int64_t seek(int64_t offset, int whence) {
        int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? position : size;
        const int64_t target = base + offset;
        if (target < 0 || target > size) return -1;
        position = target;
        return position;
    }
};

// Appends frames of `channels` interleaved channels as stereo.
void appendAsStereo(std::vector<float>& out, const float* in, int64_t frames, int channels) {
    for (int64_t f = 0; f < frames; ++f) {
        const float* frame = in + f * channels;
        out.push_back(frame[0]);
        out.push_back(channels >= 2 ? frame[1] : frame[0]);
    }
}

bool decodeVorbis(MemoryReader reader, DecodedSound& sound) {
    ov_callbacks callbacks{};
    callbacks.read_func = [](void* out, size_t size, size_t count, void* source) -> size_t {
        if (size == 0) return 0;
        return static_cast<MemoryReader*>(source)->read(out, size * count) / size;
    };
    callbacks.seek_func = [](void* source, ogg_int64_t offset, int whence) -> int {
        return static_cast<MemoryReader*>(source)->seek(offset, whence) < 0 ? -1 : 0;
    };
    callbacks.close_func = nullptr;
    callbacks.tell_func = [](void* source) -> long {
        return static_cast<long>(static_cast<MemoryReader*>(source)->position);
    };
    OggVorbis_File file{};
    if (ov_open_callbacks(&reader, &file, nullptr, 0, callbacks) != 0) {
        // A stream cut short has no last page to seek to: read it from the start as far as it goes.
        ov_clear(&file);  // the failed open has cleared it already; this only makes sure
        reader.position = 0;
        callbacks.seek_func = nullptr;
        callbacks.tell_func = nullptr;
        if (ov_open_callbacks(&reader, &file, nullptr, 0, callbacks) != 0) {
            ov_clear(&file);
            return false;
        }
    }
    const vorbis_info* info = ov_info(&file, -1);
    if (info == nullptr || info->channels <= 0 || info->rate <= 0) {
        ov_clear(&file);
        return false;
    }
    sound.fileRate = static_cast<int>(info->rate);
    // Room for the length the stream tells, up to about six minutes: a damaged file may claim any
    // length, and the vector grows by itself beyond it.
    const ogg_int64_t total = ov_pcm_total(&file, -1);
    if (total > 0)
        sound.samples.reserve(static_cast<size_t>(std::min<ogg_int64_t>(total, ogg_int64_t{1} << 24)) * 2);
    int section = 0;
    for (;;) {
        float** pcm = nullptr;
        const long frames = ov_read_float(&file, &pcm, 4096, &section);
        if (frames == OV_HOLE) continue;
        if (frames <= 0) break;
        const vorbis_info* now = ov_info(&file, section);
        const int channels = now ? now->channels : info->channels;
        for (long f = 0; f < frames; ++f) {
            sound.samples.push_back(pcm[0][f]);
            sound.samples.push_back(channels >= 2 ? pcm[1][f] : pcm[0][f]);
        }
    }
    ov_clear(&file);
    return true;
}

bool decodeOpus(const void* data, size_t size, DecodedSound& sound) {
    int error = 0;
    OggOpusFile* file = op_open_memory(static_cast<const unsigned char*>(data), size, &error);
    if (file == nullptr) return false;
    sound.fileRate = 48000;  // Opus always decodes at 48 kHz
    std::vector<float> buffer(11520);
    for (;;) {
        const int frames = op_read_float_stereo(file, buffer.data(), static_cast<int>(buffer.size()));
        if (frames == OP_HOLE) continue;
        if (frames <= 0) break;
        sound.samples.insert(sound.samples.end(), buffer.begin(), buffer.begin() + frames * 2);
    }
    op_free(file);
    return true;
}

bool decodeSndfile(MemoryReader reader, DecodedSound& sound) {
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* source) -> sf_count_t { return static_cast<MemoryReader*>(source)->size; };
    io.seek = [](sf_count_t offset, int whence, void* source) -> sf_count_t {
        return static_cast<MemoryReader*>(source)->seek(offset, whence);
    };
    io.read = [](void* out, sf_count_t count, void* source) -> sf_count_t {
        return static_cast<sf_count_t>(
            static_cast<MemoryReader*>(source)->read(out, static_cast<size_t>(count)));
    };
    io.write = [](const void*, sf_count_t, void*) -> sf_count_t { return 0; };
    io.tell = [](void* source) -> sf_count_t { return static_cast<MemoryReader*>(source)->position; };
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &reader);
    if (file == nullptr) return false;
    if (info.channels <= 0 || info.samplerate <= 0) {
        sf_close(file);
        return false;
    }
    sound.fileRate = info.samplerate;
    std::vector<float> buffer(static_cast<size_t>(4096) * static_cast<size_t>(info.channels));
    for (;;) {
        const sf_count_t frames = sf_readf_float(file, buffer.data(), 4096);
        if (frames <= 0) break;
        appendAsStereo(sound.samples, buffer.data(), frames, info.channels);
    }
    sf_close(file);
    return true;
}

bool decodeMp3(const void* data, size_t size, DecodedSound& sound) {
    int error = 0;
    mpg123_handle* handle = mpg123_new(nullptr, &error);
    if (handle == nullptr) return false;
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT | MPG123_QUIET, 0.0);
    bool ok = mpg123_open_feed(handle) == MPG123_OK &&
              mpg123_feed(handle, static_cast<const unsigned char*>(data), size) == MPG123_OK;
    int channels = 0;
    std::vector<unsigned char> buffer(65536);
    while (ok) {
        size_t done = 0;
        const int result = mpg123_read(handle, buffer.data(), buffer.size(), &done);
        if (result == MPG123_NEW_FORMAT) {
            long rate = 0;
            int encoding = 0;
            mpg123_getformat(handle, &rate, &channels, &encoding);
            if (encoding != MPG123_ENC_FLOAT_32 || channels <= 0 || rate <= 0) ok = false;
            sound.fileRate = static_cast<int>(rate);
            continue;
        }
        if (done > 0 && channels > 0) {
            const int64_t frames = static_cast<int64_t>(done / sizeof(float)) / channels;
            appendAsStereo(sound.samples, reinterpret_cast<const float*>(buffer.data()), frames, channels);
        }
        if (result != MPG123_OK) break;
    }
    mpg123_delete(handle);
    return ok && sound.fileRate > 0;
}

bool looksLikeMp3(const unsigned char* bytes, size_t size) {
    if (size >= 3 && std::memcmp(bytes, "ID3", 3) == 0) return true;
    return size >= 2 && bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0;
}

}  // namespace

std::vector<float> resampleStereo(const std::vector<float>& in, int fromRate, int toRate) {
    if (fromRate <= 0 || toRate <= 0 || fromRate == toRate || in.empty()) return in;
    int error = 0;
    SpeexResamplerState* state = speex_resampler_init(2, static_cast<spx_uint32_t>(fromRate),
                                                      static_cast<spx_uint32_t>(toRate), 5, &error);
    if (state == nullptr) return in;
    speex_resampler_skip_zeros(state);
    const int64_t inFrames = static_cast<int64_t>(in.size() / 2);
    const int64_t expected = inFrames * toRate / fromRate;
    std::vector<float> out(static_cast<size_t>(expected + 64) * 2);
    int64_t consumed = 0, produced = 0;
    // The input, then silence to push the filter's tail out.
    const int latency = speex_resampler_get_input_latency(state);
    std::vector<float> tail(static_cast<size_t>(latency + 16) * 2, 0.0f);
    auto run = [&](const float* source, int64_t frames) {
        int64_t used = 0;
        while (used < frames && produced < expected) {
            spx_uint32_t inLength = static_cast<spx_uint32_t>(std::min<int64_t>(frames - used, 1 << 16));
            spx_uint32_t outLength =
                static_cast<spx_uint32_t>(std::min<int64_t>(expected - produced, 1 << 16));
            speex_resampler_process_interleaved_float(state, source + used * 2, &inLength,
                                                      out.data() + produced * 2, &outLength);
            if (inLength == 0 && outLength == 0) break;
            used += inLength;
            produced += outLength;
        }
        return used;
    };
    consumed = run(in.data(), inFrames);
    (void)consumed;
    run(tail.data(), static_cast<int64_t>(tail.size() / 2));
    speex_resampler_destroy(state);
    out.resize(static_cast<size_t>(produced) * 2);
    return out;
}

std::unique_ptr<DecodedSound> decodeSound(const void* data, std::size_t size, SampleRateChoice rate) {
    if (data == nullptr || size < 4) return nullptr;
    const auto* bytes = static_cast<const unsigned char*>(data);
    auto sound = std::make_unique<DecodedSound>();
    const MemoryReader reader{bytes, static_cast<int64_t>(size)};
    bool ok = false;
    if (std::memcmp(bytes, "OggS", 4) == 0) {
        ok = decodeVorbis(reader, *sound);
        if (!ok) {
            *sound = DecodedSound{};
            ok = decodeOpus(data, size, *sound);
        }
    }
    // Ogg streams are Vorbis's or Opus's (libsndfile's own Ogg reader leaks on cut-short streams).
    const bool ogg = std::memcmp(bytes, "OggS", 4) == 0;
    if (!ok && !ogg && !looksLikeMp3(bytes, size)) {
        *sound = DecodedSound{};
        ok = decodeSndfile(reader, *sound);
    }
    if (!ok && looksLikeMp3(bytes, size)) {
        *sound = DecodedSound{};
        ok = decodeMp3(data, size, *sound);
    }
    if (!ok || sound->samples.empty() || sound->fileRate <= 0) return nullptr;
    sound->fileFrames = static_cast<int64_t>(sound->samples.size() / 2);
    sound->rate = sound->fileRate;
    if (rate == SampleRateChoice::MixerRate && sound->fileRate != kMixerRate) {
        sound->samples = resampleStereo(sound->samples, sound->fileRate, kMixerRate);
        sound->rate = kMixerRate;
    }
    sound->frames = static_cast<int64_t>(sound->samples.size() / 2);
    if (sound->frames == 0) return nullptr;
    return sound;
}

}  // namespace platform
