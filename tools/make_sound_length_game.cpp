// Writes a game that measures, with its own frames, what asking a sound file's length and playing it as
// BGM cost: make_sound_length_game FOLDER [--small]
//
// Data holds ordinary files (Ogg Vorbis and Opus, MP3 with and without its Xing or Info frame, WAV,
// FLAC) and damaged or very large ones: a 120 s Vorbis and a 120 s Opus followed by 16 MiB, 300 MiB and
// (to 1 GiB in all) zeros; a FLAC of 300 MiB whose header gives its sample count as 0; a CBR MP3 of
// 300 MiB without a Xing frame; a 60 s MP3 behind an ID3v2 tag of 200 MiB. (--small makes the large
// ones a tenth of that, for a quick look.) A parallel event takes each frame's time from system values
// 29 and 30 and keeps the longest; the opening event asks each file's length ("<<GET_SOUNDTIME>>"),
// plays it as BGM by name, waits until the play reports a length and a second more, and writes one line
// per file to "result.txt": name, answer, frames the answer took, longest frame (ms) while asking,
// longest frame while playing, length the play reports, frames until it reported it, and the longest
// frame of the file's whole turn (from the previous file's stop on). Then the game ends.
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "support/event_builder.h"
#include "support/runtime_harness.h"
#include "support/sound_fixtures.h"

namespace {

constexpr int32_t V0 = 2000000;  // normal variables
constexpr int32_t S0 = 3000000;  // string variables
constexpr int32_t SV = 9000000;  // system values
constexpr int64_t kMiB = int64_t{1} << 20;

// Variable operation words: assignment << 8, calculation << 12, 0x4 / 0x8 operand A / B literal.
constexpr int32_t op(int assign, int calc, bool literalA, bool literalB) {
    return (assign << 8) | (calc << 12) | (literalA ? 0x4 : 0) | (literalB ? 0x8 : 0);
}

// A chord with noise: music-like bit rates. Stereo at `rate`.
std::vector<float> music(int rate, double seconds, uint32_t seed) {
    const size_t frames = static_cast<size_t>(rate * seconds);
    std::vector<float> pcm(frames * 2);
    for (size_t f = 0; f < frames; ++f) {
        const double t = static_cast<double>(f) / rate;
        const double chord =
            std::sin(2 * M_PI * 220 * t) + std::sin(2 * M_PI * 277.2 * t) + std::sin(2 * M_PI * 329.6 * t);
        for (int c = 0; c < 2; ++c) {
            seed = seed * 1664525u + 1013904223u;
            const double hiss = (static_cast<double>(seed >> 8) / (1 << 24) - 0.5) * 0.1;
            pcm[f * 2 + static_cast<size_t>(c)] = static_cast<float>(0.2 * chord + hiss);
        }
    }
    return pcm;
}

bool writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

// `bytes` followed by zeros up to `size` bytes in all (zeros really written, as a copy leaves them).
bool writeWithZeros(const std::string& path, const std::string& bytes, int64_t size) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const std::string zeros(static_cast<size_t>(kMiB), '\0');
    for (int64_t left = size - static_cast<int64_t>(bytes.size()); left > 0; left -= kMiB)
        out.write(zeros.data(), static_cast<std::streamsize>(std::min(left, kMiB)));
    return static_cast<bool>(out.flush());
}

// An MP3 encoded at a constant 320 kbit/s into a file, read back.
std::string constantBitRateMp3(const std::string& scratch, const std::vector<float>& pcm, int rate) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    SNDFILE* file = sf_open(scratch.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return std::string();
    int mode = SF_BITRATE_MODE_CONSTANT;
    sf_command(file, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
    double level = 0.0;
    sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
    sf_writef_float(file, pcm.data(), static_cast<sf_count_t>(pcm.size() / 2));
    sf_close(file);
    std::ifstream in(scratch, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(scratch.c_str());
    return bytes;
}

// The MPEG-1 layer III frames of an MP3 alone: ID3 tags and the Xing or Info frame left out.
std::string bareFrames(const std::string& mp3) {
    static const int kBitRates[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int kRates[] = {44100, 48000, 32000, 0};
    size_t at = 0;
    if (mp3.compare(0, 3, "ID3") == 0 && mp3.size() > 10) {
        const auto b = [&](size_t i) { return static_cast<size_t>(static_cast<unsigned char>(mp3[i])); };
        at = 10 + (b(6) << 21 | b(7) << 14 | b(8) << 7 | b(9));
    }
    std::string frames;
    bool first = true;
    while (at + 4 <= mp3.size()) {
        const auto* h = reinterpret_cast<const unsigned char*>(mp3.data() + at);
        if (h[0] != 0xFF || (h[1] & 0xFE) != 0xFA) {
            ++at;
            continue;
        }
        const int bitRate = kBitRates[h[2] >> 4];
        const int rate = kRates[(h[2] >> 2) & 3];
        if (bitRate == 0 || rate == 0) {
            ++at;
            continue;
        }
        const size_t length = static_cast<size_t>(144 * bitRate * 1000 / rate + ((h[2] >> 1) & 1));
        if (at + length > mp3.size()) break;
        const std::string frame = mp3.substr(at, length);
        const bool tagFrame =
            frame.find("Xing") != std::string::npos || frame.find("Info") != std::string::npos;
        if (!(first && tagFrame)) frames += frame;
        first = false;
        at += length;
    }
    return frames;
}

// A FLAC of noise written piece by piece to `path`, `bytes` long or a little more, whose header then
// gives its sample count as 0.
bool flacWithoutItsCount(const std::string& path, int64_t bytes) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return false;
    // Noise hardly compresses: about 4 bytes a frame.
    const int64_t frames = bytes / 4 + 44100;
    std::vector<float> piece = music(44100, 10.0, 7);
    uint32_t seed = 99;
    for (int64_t done = 0; done < frames; done += 441000) {
        for (float& v : piece) {
            seed = seed * 1664525u + 1013904223u;
            v = static_cast<float>((static_cast<double>(seed >> 8) / (1 << 24) - 0.5) * 1.6);
        }
        sf_writef_float(file, piece.data(), 441000);
    }
    sf_close(file);
    std::fstream patch(path, std::ios::binary | std::ios::in | std::ios::out);
    char head[26];
    if (!patch.read(head, 26) || std::memcmp(head, "fLaC", 4) != 0) return false;
    head[21] = static_cast<char>(head[21] & 0xF0);
    std::memset(head + 22, 0, 4);
    patch.seekp(0);
    patch.write(head, 26);
    return static_cast<bool>(patch.flush());
}

struct SoundFile {
    std::string name;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_sound_length_game FOLDER [--small]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int64_t scale = argc > 2 && std::strcmp(argv[2], "--small") == 0 ? 10 : 1;
    GameFolderPlan plan;
    plan.title = "quorvel sound lengths";
    plan.uiLanguage = 1;
    plan.soundLists[0] = {"ordinary.ogg"};
    if (!writeGameFolder(folder, plan)) {
        std::fprintf(stderr, "make_sound_length_game: %s could not be written\n", folder.c_str());
        return 1;
    }
    const std::string data = folder + "/Data/";
    std::printf("make_sound_length_game: encoding\n");
    std::fflush(stdout);
    const std::string vorbis = encodeOggVorbis(music(44100, 120, 1), 44100);
    const std::string opus = encodeWithSndfile(music(48000, 120, 2), 48000, SF_FORMAT_OGG | SF_FORMAT_OPUS);
    const std::vector<float> minute = music(44100, 60, 3);
    const std::string mp3 = encodeWithSndfile(minute, 44100, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
    const std::string cbr = bareFrames(constantBitRateMp3(data + "cbr.tmp", minute, 44100));
    if (vorbis.empty() || opus.empty() || mp3.empty() || cbr.empty()) {
        std::fprintf(stderr, "make_sound_length_game: an encoder is missing\n");
        return 1;
    }
    bool ok = writeFile(data + "ordinary.ogg", vorbis) && writeFile(data + "ordinary.opus", opus) &&
              writeFile(data + "ordinary.mp3", mp3) && writeFile(data + "noxing.mp3", cbr) &&
              writeFile(data + "ordinary.wav",
                        encodeWithSndfile(minute, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16)) &&
              writeFile(data + "ordinary.flac",
                        encodeWithSndfile(minute, 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_16));
    std::printf("make_sound_length_game: writing the large files\n");
    std::fflush(stdout);
    const int64_t gib = 1024 * kMiB / scale;
    for (const auto& [name, bytes] : {std::pair<std::string, const std::string*>{"vorbis", &vorbis},
                                      std::pair<std::string, const std::string*>{"opus", &opus}}) {
        const std::string ext = name == "vorbis" ? ".ogg" : ".opus";
        const int64_t size = static_cast<int64_t>(bytes->size());
        ok = ok && writeWithZeros(data + name + "16m" + ext, *bytes, size + 16 * kMiB / scale) &&
             writeWithZeros(data + name + "300m" + ext, *bytes, size + 300 * kMiB / scale) &&
             writeWithZeros(data + name + "1g" + ext, *bytes, gib);
    }
    ok = ok && flacWithoutItsCount(data + "nocount.flac", 300 * kMiB / scale);
    {
        std::ofstream out(data + "cbr300m.mp3", std::ios::binary);
        for (int64_t written = 0; written < 300 * kMiB / scale; written += static_cast<int64_t>(cbr.size()))
            out.write(cbr.data(), static_cast<std::streamsize>(cbr.size()));
        ok = ok && static_cast<bool>(out.flush());
    }
    {
        // A tag of version 4 declaring 200 MiB (its body zeros: padding), then the ordinary MP3.
        const int64_t tagSize = 200 * kMiB / scale;
        std::string header = "ID3";
        header += {'\x04', '\x00', '\x00'};
        for (int shift = 21; shift >= 0; shift -= 7) header += static_cast<char>((tagSize >> shift) & 0x7F);
        std::ofstream out(data + "tagged.mp3", std::ios::binary);
        out.write(header.data(), 10);
        const std::string zeros(static_cast<size_t>(kMiB), '\0');
        for (int64_t left = tagSize; left > 0; left -= kMiB)
            out.write(zeros.data(), static_cast<std::streamsize>(std::min(left, kMiB)));
        out.write(mp3.data(), static_cast<std::streamsize>(mp3.size()));
        ok = ok && static_cast<bool>(out.flush());
    }
    if (!ok) {
        std::fprintf(stderr, "make_sound_length_game: the sound files could not be written\n");
        return 1;
    }

    const std::vector<SoundFile> files = {
        {"ordinary.ogg"},  {"ordinary.opus"}, {"ordinary.mp3"},   {"noxing.mp3"},   {"ordinary.wav"},
        {"ordinary.flac"}, {"vorbis16m.ogg"}, {"vorbis300m.ogg"}, {"vorbis1g.ogg"}, {"opus16m.opus"},
        {"opus300m.opus"}, {"opus1g.opus"},   {"nocount.flac"},   {"cbr300m.mp3"},  {"tagged.mp3"},
    };
    // V10 time, V11 the previous frame's, V12 the frame's length, V13 the longest, V14 frames counted.
    EventListBuilder clock;
    clock.add(121, {V0 + 10, SV + 29, 1000, op(0, 2, false, true)});
    clock.add(121, {V0 + 10, SV + 30, 0, op(1, 0, false, true)});
    clock.add(121, {V0 + 12, V0 + 10, V0 + 11, op(0, 1, false, false)});
    clock.add(121, {V0 + 13, V0 + 12, 0, op(6, 0, false, true)});
    clock.add(121, {V0 + 23, V0 + 12, 0, op(6, 0, false, true)});
    clock.add(121, {V0 + 11, V0 + 10, 0, op(0, 0, false, true)});
    clock.add(121, {V0 + 14, 1, 0, op(1, 0, true, true)});
    CommonEvent frames;
    frames.name = "clock";
    frames.trigger = 0x03;  // parallel, always
    frames.commands = clock.build();

    EventListBuilder opening;
    opening.add(121, {V0, 1, 0, op(0, 0, true, true)});
    for (const SoundFile& file : files) {
        opening.add(121, {V0 + 23, 0, 0, op(0, 0, true, true)});
        opening.add(180, {30});
        opening.add(121, {V0 + 13, 0, 0, op(0, 0, true, true)});
        opening.add(121, {V0 + 15, V0 + 14, 0, op(0, 0, false, true)});
        opening.add(122, {S0 + 10, 5 << 8, 0}, {"<<GET_SOUNDTIME>>" + file.name});
        opening.add(121, {V0 + 16, V0 + 14, V0 + 15, op(0, 1, false, false)});
        opening.add(180, {2});
        opening.add(121, {V0 + 20, V0 + 13, 0, op(0, 0, false, true)});
        opening.add(121, {V0 + 13, 0, 0, op(0, 0, true, true)});
        opening.add(140, {0 | (0 << 4) | (2 << 24), 0, 0, 0, 0, 0, 0}, {file.name});
        // Frame by frame until the play reports a length (at most a minute), then a second more.
        opening.add(121, {V0 + 18, V0 + 14, 0, op(0, 0, false, true)});
        opening.add(121, {V0 + 17, V0 + 14, 3600, op(0, 0, false, true)});
        opening.add(170).in();
        opening.add(124, {V0 + 22, 3 << 12, 5});  // the current BGM's length
        opening.add(111, {1, V0 + 22, 0, 0x10 | 5});
        opening.add(401, {1}).in().add(171).out();
        opening.add(499);
        opening.add(111, {1, V0 + 14, V0 + 17, 1});
        opening.add(401, {1}).in().add(171).out();
        opening.add(499);
        opening.add(180, {1});
        opening.out();
        opening.add(498);
        opening.add(121, {V0 + 19, V0 + 14, V0 + 18, op(0, 1, false, false)});
        opening.add(180, {60});
        opening.add(121, {V0 + 21, V0 + 13, 0, op(0, 0, false, true)});
        opening.add(140, {0 | (0 << 4) | (65535 << 8), 0, 0, 0});
        opening.add(122, {S0 + 20, (1 << 8) | 0, 0},
                    {file.name + " \\s[10] \\v[16] \\v[20] \\v[21] \\v[22] \\v[19] \\v[23]\n"});
    }
    opening.add(122, {S0 + 20, 6 << 8, 0}, {"result.txt"});
    opening.add(175, {});
    plan.commonEvents = {autoStartCommonEvent(opening.build()), frames};
    if (!writeGameFolder(folder, plan)) {
        std::fprintf(stderr, "make_sound_length_game: %s could not be written\n", folder.c_str());
        return 1;
    }
    std::printf("make_sound_length_game: wrote %s\n", folder.c_str());
    return 0;
}
