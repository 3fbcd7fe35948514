/*
 * Generates stereo samples and turns them into complete sound files held in strings, through
 * libsndfile, through libvorbis or byte by byte. The libsndfile encoders share a writer whose
 * callbacks treat a MemoryFile as the file, and they take its bytes after sf_close. Some results
 * are then altered on purpose, with a sample count cleared, bytes flipped or a tag put in front.
 * An encoder that cannot start returns an empty string, which the FLAC helpers pass on.
 * Separately, one function resets the global game state that the sound code works on.
 */
#include "support/sound_fixtures.h"

#include <sndfile.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "base/main_globals.h"
#include "base/shared_globals.h"
#include "data/game_settings.h"
#include "sound/sound_manager.h"
#include "state/game_system_state.h"
#include "support/database_writer.h"

std::vector<float> sineStereo(double hertz, int rate, int frames, float amplitude) {
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    for (int f = 0; f < frames; ++f) {
        // The phase is computed from the frame number in double, so no rounding error builds up.
        // 300 Hz at 48000 gives a period of 160 frames.
        const float v = amplitude * static_cast<float>(std::sin(2.0 * M_PI * hertz * f / rate));
        out[static_cast<size_t>(f) * 2] = v;
        out[static_cast<size_t>(f) * 2 + 1] = v * 0.5f;
    }
    return out;
}

// The left channel climbs from -0.5 and the right falls from 0.25 at half the slope, so swapped
// channels show too. With 4 frames the left is -0.5, -0.25, 0, 0.25 and the right 0.25, 0.125, 0,
// -0.125.
std::vector<float> rampStereo(int frames) {
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    for (int f = 0; f < frames; ++f) {
        out[static_cast<size_t>(f) * 2] = static_cast<float>(f) / static_cast<float>(frames) - 0.5f;
        out[static_cast<size_t>(f) * 2 + 1] =
            0.25f - static_cast<float>(f) / static_cast<float>(frames) * 0.5f;
    }
    return out;
}

namespace {

// A growable file in memory. Reads and writes share the one position, which a seek may put past
// the end; a write there fills the gap with zeros.
struct MemoryFile {
    std::string bytes;
    sf_count_t position = 0;
};

}  // namespace

std::string oggVorbisDamagedMidWay(int seconds, std::string* intact) {
    std::vector<float> pcm = sineStereo(300, 48000, 48000 * seconds, 0.3f);
    // A fixed start value makes the noise the same on each call; the unsigned arithmetic wraps.
    uint32_t noise = 1;
    for (float& v : pcm) {
        noise = noise * 1664525u + 1013904223u;
        // The upper 24 bits divided by 2^24 lie in 0 up to 1, so the noise added stays within -0.1
        // to 0.1.
        v += (static_cast<float>(noise >> 8) / 16777216.0f - 0.5f) * 0.2f;
    }
    const std::string ogg = encodeOggVorbis(pcm, 48000);
    if (intact != nullptr) *intact = ogg;
    std::string damaged = ogg;
    // Changes up to eight bytes, 50 apart, from the middle on. XOR with a nonzero value always
    // alters a byte, and the length stays the same. An empty file passes through untouched.
    for (size_t i = ogg.size() / 2; i < ogg.size() / 2 + 400 && i < ogg.size(); i += 50)
        damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
    return damaged;
}

namespace {

// A libsndfile writer into `file` (whose I/O functions `io` receives); null when the format cannot be
// written here.
SNDFILE* openMemoryWriter(MemoryFile& file, SF_VIRTUAL_IO& io, int rate, int format, int channels) {
    io.get_filelen = [](void* data) -> sf_count_t {
        return static_cast<sf_count_t>(static_cast<MemoryFile*>(data)->bytes.size());
    };
    io.seek = [](sf_count_t offset, int whence, void* data) -> sf_count_t {
        auto* f = static_cast<MemoryFile*>(data);
        const sf_count_t base = whence == SEEK_SET   ? 0
                                : whence == SEEK_CUR ? f->position
                                                     : static_cast<sf_count_t>(f->bytes.size());
        // A seek before the start stops at 0; one past the end is kept as it is.
        f->position = std::max<sf_count_t>(0, base + offset);
        return f->position;
    };
    io.read = [](void* out, sf_count_t count, void* data) -> sf_count_t {
        auto* f = static_cast<MemoryFile*>(data);
        // Reads stop at the end of the data: with 100 bytes, position 90 and a count of 20, n is
        // 10. At or past the end it is 0.
        const sf_count_t n =
            std::clamp<sf_count_t>(static_cast<sf_count_t>(f->bytes.size()) - f->position, 0, count);
        std::memcpy(out, f->bytes.data() + f->position, static_cast<size_t>(n));
        f->position += n;
        return n;
    };
    io.write = [](const void* in, sf_count_t count, void* data) -> sf_count_t {
        auto* f = static_cast<MemoryFile*>(data);
        const size_t end = static_cast<size_t>(f->position + count);
        // The buffer grows but never shrinks here, so going back to rewrite a header leaves the
        // data after it in place.
        if (f->bytes.size() < end) f->bytes.resize(end);
        std::memcpy(f->bytes.data() + f->position, in, static_cast<size_t>(count));
        f->position += count;
        return count;
    };
    io.tell = [](void* data) -> sf_count_t { return static_cast<MemoryFile*>(data)->position; };
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    // The library keeps the address of file for its callbacks, so the MemoryFile must stay where
    // it is until sf_close.
    return sf_open_virtual(&io, SFM_WRITE, &info, &file);
}

// A FLAC with the sample count of its stream header set to 0, "unknown"; empty when `flac` is no FLAC.
std::string withoutFlacCount(std::string flac) {
    // "fLaC", the block header, then STREAMINFO: 10 bytes of sizes, then 20 bits of rate, 3 of channels,
    // 5 of sample size and 36 of sample count.
    if (flac.size() < 26 || flac.compare(0, 4, "fLaC") != 0) return std::string();
    // The 64 packed bits start at byte 18. Rate, channels and sample size take 28 of them, so byte
    // 21 holds the end of the sample size in its high half, which is kept, and the top 4 bits of
    // the count in its low half. Bytes 22 to 25 hold the other 32.
    flac[21] = static_cast<char>(flac[21] & 0xF0);
    for (size_t i = 22; i < 26; ++i) flac[i] = 0;
    return flac;
}

}  // namespace

// The input is always interleaved stereo. One channel takes the left samples and drops the right;
// otherwise the data is passed as it is, so channels must then be 2.
std::string encodeWithSndfile(const std::vector<float>& stereo, int rate, int format, int channels) {
    MemoryFile file;
    SF_VIRTUAL_IO io{};
    SNDFILE* sound = openMemoryWriter(file, io, rate, format, channels);
    if (sound == nullptr) return std::string();
    const sf_count_t frames = static_cast<sf_count_t>(stereo.size() / 2);
    std::vector<float> data;
    if (channels == 1) {
        for (sf_count_t f = 0; f < frames; ++f) data.push_back(stereo[static_cast<size_t>(f) * 2]);
    } else {
        data = stereo;
    }
    sf_writef_float(sound, data.data(), frames);
    // Closing completes the file, header included, so the bytes are taken after it.
    sf_close(sound);
    return file.bytes;
}

std::string encodeFloatWav(const std::vector<float>& stereo, int rate) {
    return encodeWithSndfile(stereo, rate, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
}

// Feeds the samples to the encoder in pieces and collects the Ogg pages as they fill. Returns an
// empty string when libvorbis refuses the rate or the quality.
std::string encodeOggVorbis(const std::vector<float>& stereo, int rate,
                            const std::vector<std::string>& comments, float quality) {
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, 2, rate, quality) != 0) {
        vorbis_info_clear(&info);
        return std::string();
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    for (const std::string& line : comments) vorbis_comment_add(&comment, line.c_str());
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 12345);
    std::string out;
    auto appendPage = [&out](const ogg_page& page) {
        out.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
        out.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
    };
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    // The three header packets must come first, in this order. The flush after them ends their
    // page, since Vorbis audio has to begin on a new one.
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0) appendPage(page);

    const size_t frames = stereo.size() / 2;
    size_t done = 0;
    bool ended = false;
    while (!ended) {
        // 10000 frames go in as 4096, 4096 and 1808; the next chunk is 0, which tells the encoder
        // that the input has ended. Empty input starts with that 0.
        const size_t chunk = std::min<size_t>(4096, frames - done);
        if (chunk == 0) {
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            // The encoder wants one array per channel, so the interleaved samples are split here.
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(chunk));
            for (size_t f = 0; f < chunk; ++f) {
                buffer[0][f] = stereo[(done + f) * 2];
                buffer[1][f] = stereo[(done + f) * 2 + 1];
            }
            vorbis_analysis_wrote(&dsp, static_cast<int>(chunk));
            done += chunk;
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            // No packet is asked for here, because the bitrate manager hands the packets out
            // below.
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    appendPage(page);
                    if (ogg_page_eos(&page)) ended = true;
                }
            }
        }
        // If no page marked as the last came out above, the remainder is flushed and the loop
        // ended, as no more input will follow.
        if (chunk == 0 && !ended) {
            while (ogg_stream_flush(&stream, &page) != 0) appendPage(page);
            ended = true;
        }
    }
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    // The info goes last because the encoder state points to it.
    vorbis_info_clear(&info);
    return out;
}

// Settings, game-system state and sound manager are replaced by new objects, so nothing an earlier
// test left in them remains; the old values are not put back. Setting word 15 has to be set after
// its reset, and the tables sized after the manager is replaced, or the new object would discard
// them.
void setUpSoundListGame(std::int32_t rows) {
    g_soundSwitch = 3;
    g_gameSettings = GameSettings();
    g_gameSettings.settingWords[15] = 250;
    g_systemDatabase = soundListDatabase(rows);
    g_gameSystemState = GameSystemState();
    g_soundManager = SoundManager();
    g_soundManager.sizeTables();
    setUpSoundScratchRows();
}

std::string flacWithoutItsCount(const std::vector<float>& stereo, int rate) {
    return withoutFlacCount(encodeWithSndfile(stereo, rate, SF_FORMAT_FLAC | SF_FORMAT_PCM_16));
}

std::string silentMonoFlacWithoutItsCount(int64_t frames, int rate) {
    MemoryFile file;
    SF_VIRTUAL_IO io{};
    SNDFILE* sound = openMemoryWriter(file, io, rate, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1);
    if (sound == nullptr) return std::string();
    // One block of silence serves all writes, so the samples of a long stream are never held at
    // once: 100000 frames go out as 65536 and 34464.
    const std::vector<short> silence(65536, 0);
    for (int64_t written = 0; written < frames;) {
        const auto piece = static_cast<sf_count_t>(std::min<int64_t>(65536, frames - written));
        sf_writef_short(sound, silence.data(), piece);
        written += piece;
    }
    sf_close(sound);
    return withoutFlacCount(file.bytes);
}

std::string withId3v2Tag(const std::string& mp3) {
    if (mp3.empty()) return std::string();
    // The explicit length 10 keeps the zero bytes, at which a plain literal would end. The last
    // header byte, 0x10, is the tag size without the header and must match the 16 filler bytes.
    return std::string("ID3\x04\0\0\0\0\0\x10", 10) + std::string(16, 'T') + mp3;
}

std::string encodeByteWav(int frames, int rate) {
    std::string wav;
    // Appends the low bytes of value, lowest first, as RIFF requires: put(16, 4) gives 10 00 00
    // 00.
    auto put = [&](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) wav.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    const auto size = static_cast<uint32_t>(frames);
    wav += "RIFF";
    // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the format chunk and 8
    // for the data header make 36.
    put(36 + size, 4);
    wav += "WAVEfmt ";
    put(16, 4);
    put(1, 2);  // PCM
    put(1, 2);  // mono
    put(static_cast<uint32_t>(rate), 4);
    put(static_cast<uint32_t>(rate), 4);  // bytes a second
    put(1, 2);                            // bytes a frame
    put(8, 2);                            // bits a sample
    wav += "data";
    put(size, 4);
    // 8-bit WAV samples are unsigned with silence at 128, so this ramp runs from 128 to 159 and
    // starts again every 32 frames.
    for (int f = 0; f < frames; ++f) wav.push_back(static_cast<char>(128 + (f % 32)));
    return wav;
}
