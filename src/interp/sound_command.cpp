// The sound command (code 140): plays, loads or releases a sound of the BGM, BGS or SE list, by row
// number, by a row held in a variable, or by file name, or releases every idle sound.
#include "base/escape_conversions.h"
#include "runner/event_runner.h"
#include "sound/sound_manager.h"

namespace {

enum SoundAction { SoundPlay = 0, SoundLoad = 1, SoundRelease = 2, SoundReleaseAll = 3 };
enum SoundSource { SourceWord = 0, SourceVariable = 1, SourceFileName = 2 };

}  // namespace

bool EventRunner::cmdSound() {
    const int32_t word = arg(1);
    const int action = word & 0xF;
    const int kind = (word >> 4) & 0xF;
    const int source = (word >> 24) & 0xF;
    const size_t argCount = currentCommand ? currentCommand->args.size() : 0;
    int32_t number = -1;
    if (source == SourceWord) number = (word >> 8) & 0xFFFF;
    const int32_t start = argCount >= 5 ? getNumber(arg(4)) : 0;
    if (source == SourceVariable) {
        number = getNumber(arg(3));
        if (action == SoundRelease && number == -1) return true;
    }
    if (source == SourceFileName) {
        const std::string name = escapesToSourceText(expandValuesOnly(text(0)));
        auto percent = [this](size_t k) {
            const int32_t value = getNumber(arg(k));
            return value == 0 ? 100 : value;
        };
        const int32_t volume = percent(5);
        const int32_t tempo = percent(6);
        const int32_t item3 = kind == SoundSe ? 0 : getNumber(arg(7));
        number = g_soundManager.playByName(kind, getNumber(arg(2)), item3, volume, tempo, start, name);
        if (number == -10) return true;
    }
    // A variable holding -2 skips the operation.
    if (action == SoundPlay && number != -2) {
        const int32_t tag = kind == SoundSe && argCount >= 8 ? getNumber(arg(7)) : 0;
        g_soundManager.play(kind, number, getNumber(arg(2)), start, tag);
    } else if (action == SoundLoad && number != -2) {
        g_soundManager.loadFile(kind, number);
    } else if (action == SoundRelease) {
        g_soundManager.releaseById(kind, number);
    } else if (action == SoundReleaseAll) {
        g_soundManager.stopAll(false);
    }
    return true;
}
