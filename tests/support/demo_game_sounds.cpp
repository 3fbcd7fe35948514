/*
 * Synthesises two stereo sounds in memory, as interleaved left and right floats, and hands them to
 * the Ogg Vorbis encoder together with their tags. Both add sine partials under a decaying
 * envelope into a zeroed buffer, so notes may overlap and simply sum. Nothing is random.
 */
#include "support/demo_game_sounds.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "support/sound_fixtures.h"

namespace {

constexpr int kRate = 44100;

// Equal temperament around note 69 at 440 Hz: twelve steps double the pitch, so 81 gives 880 and
// 57 gives 220.
double noteHertz(int midiNote) {
    return 440.0 * std::pow(2.0, (midiNote - 69) / 12.0);
}

std::vector<uint8_t> bytesOf(const std::string& file) {
    return std::vector<uint8_t>(file.begin(), file.end());
}

}  // namespace

std::vector<uint8_t> demoThemeOgg() {
    const int notes[] = {60, 64, 67, 72, 67, 64, 57, 60, 64, 69, 64, 60,
                         53, 57, 60, 65, 60, 57, 55, 59, 62, 67, 62, 59};
    const int noteFrames = kRate / 4;
    const int count = static_cast<int>(sizeof notes / sizeof notes[0]) * 2;
    std::vector<float> out(static_cast<size_t>(count) * noteFrames * 2, 0.0f);
    for (int n = 0; n < count; ++n) {
        const double hertz = noteHertz(notes[n % 24]);
        // A note rings for two slots, its tail under the next note; the second condition cuts the
        // last tail at the end of the buffer.
        for (int f = 0; f < noteFrames * 2 && (n * noteFrames + f) * 2 + 1 < static_cast<int>(out.size());
             ++f) {
            const double t = static_cast<double>(f) / kRate;
            // The second factor rises from 0 to 1 in the first 5 ms, so that a note does not start
            // with a click.
            const double envelope = std::exp(-3.0 * t) * std::min(1.0, t * 200.0);
            const double tone = std::sin(2 * M_PI * hertz * t) + 0.3 * std::sin(4 * M_PI * hertz * t);
            const size_t at = static_cast<size_t>(n * noteFrames + f) * 2;
            // Even notes lean left and odd ones right.
            out[at] += static_cast<float>(0.18 * envelope * tone * (n % 2 == 0 ? 1.0 : 0.7));
            out[at + 1] += static_cast<float>(0.18 * envelope * tone * (n % 2 == 0 ? 0.7 : 1.0));
        }
    }
    return bytesOf(
        encodeOggVorbis(out, kRate, {"TITLE=quorvel demo", "LOOPSTART=" + std::to_string(noteFrames * 6)}));
}

std::vector<uint8_t> demoChimeOgg() {
    const int frames = kRate * 7 / 10;
    std::vector<float> out(static_cast<size_t>(frames) * 2, 0.0f);
    // Two notes a tenth of a second apart, each with an inharmonic overtone that rings like a bell.
    const struct {
        int note;
        int startFrame;
    } strikes[] = {{88, 0}, {95, kRate / 10}};
    for (const auto& strike : strikes) {
        const double hertz = noteHertz(strike.note);
        for (int f = strike.startFrame; f < frames; ++f) {
            const double t = static_cast<double>(f - strike.startFrame) / kRate;
            // The rise takes 2.5 ms here, and the decay is twice as fast as the theme's.
            const double envelope = std::exp(-6.0 * t) * std::min(1.0, t * 400.0);
            const double tone = std::sin(2 * M_PI * hertz * t) + 0.4 * std::sin(2 * M_PI * hertz * 2.76 * t);
            const float sample = static_cast<float>(0.25 * envelope * tone);
            out[static_cast<size_t>(f) * 2] += sample;
            out[static_cast<size_t>(f) * 2 + 1] += sample;
        }
    }
    return bytesOf(encodeOggVorbis(out, kRate, {"TITLE=quorvel demo chime"}));
}
