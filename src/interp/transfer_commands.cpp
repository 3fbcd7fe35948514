// The transfer command (130), which moves the player to any map or a character on the current map and
// may start the screen transition with it, the screen colour tone command (151), and the transition
// commands that capture the screen (161) and run the chosen transition over it (162).
#include <algorithm>
#include <cstdint>
#include <optional>

#include "data/database.h"
#include "data/database_cells.h"
#include "runner/event_runner.h"
#include "runner/runner_map_seam.h"
#include "state/character_property_seam.h"
#include "state/game_system_state.h"
#include "state/scene_control.h"

namespace {

// Raw "who" values of the transfer command.
constexpr int32_t kWhoPlayer = -1;
constexpr int32_t kWhoThisEvent = -2;
constexpr int32_t kWhoStoredLocation = -10001;
// A who value read through a variable at or below this does nothing.
constexpr int32_t kWhoNothing = -1000;
// System DB type of the stored locations: items 0 map, 1 X, 2 Y (tiles).
constexpr int32_t kLocationType = 7;

enum TransitionOption { TransitionNone = 0, TransitionStart = 1, TransitionStartRepeated = 2 };

constexpr uint32_t kColorBoxBit = 0x1000000;

bool transitionBlocked() {
    return g_sceneControl.windowWaiting != 0 || g_sceneControl.transitionRunning != 0;
}

int16_t toInt16(int64_t value) {
    return static_cast<int16_t>(std::clamp<int64_t>(value, INT16_MIN, INT16_MAX));
}

// A channel percentage as a tone value: 100 % neutral 0, 0 % -255, 200 % 255, truncated toward zero.
int64_t toneOfPercent(int32_t percent) {
    return (int64_t{percent} - 100) * 255 / 100;
}

}  // namespace

bool EventRunner::cmdTransfer() {
    const size_t argCount = currentCommand ? currentCommand->args.size() : 0;
    const bool hasOptions = argCount > 5;
    const int32_t options = hasOptions ? arg(5) : 0;
    const int32_t halfTiles = options & 1;
    const int32_t raw = arg(1);

    enum class Who { Player, PlayerOnThisMap, StoredLocation, Character } kind = Who::Character;
    std::optional<CharacterSelector> character;
    if (raw == kWhoPlayer) {
        kind = Who::Player;
    } else if (raw == kWhoThisEvent) {
        character = findCharacter(-1);
    } else if (raw == kWhoStoredLocation) {
        kind = Who::StoredLocation;
    } else {
        const int32_t v = getNumber(raw);
        if (v <= kWhoNothing) return true;
        if (v == -2)
            kind = Who::PlayerOnThisMap;
        else
            character = findCharacter(v);
    }

    if (kind == Who::Character) {
        if (!character) return true;
        runnerMapSeam().moveCharacterTo(*character, getNumber(arg(2)), getNumber(arg(3)), halfTiles);
    } else {
        SceneControl& scene = g_sceneControl;
        if (scene.transferPending != 0 || scene.transitionRunning != 0) return false;
        scene.transferPending = 1;
        if (kind == Who::StoredLocation) {
            const int32_t row = getNumber(arg(2));
            auto item = [row](int32_t k) { return getDbNumber(g_systemDatabase, kLocationType, row, k); };
            scene.transferTarget[0] = getNumber(item(0));
            scene.transferTarget[1] = static_cast<int32_t>(2 * int64_t{getNumber(item(1))});
            scene.transferTarget[2] = static_cast<int32_t>(2 * int64_t{getNumber(item(2))});
        } else {
            scene.transferTarget[0] = kind == Who::PlayerOnThisMap || arg(4) == -1
                                          ? characterPropertySeam().currentMapId()
                                          : getNumber(arg(4));
            const int64_t scale = 2 - halfTiles;
            scene.transferTarget[1] = static_cast<int32_t>(scale * getNumber(arg(2)));
            scene.transferTarget[2] = static_cast<int32_t>(scale * getNumber(arg(3)));
        }
        waitFrames = 1;
    }

    if (hasOptions) {
        int32_t transition = (options >> 4) & 0xF;
        if (transition == TransitionStartRepeated) {
            g_sceneControl.snapshotRequest = 1;
            transition = TransitionStart;
        }
        if (transition == TransitionStart && !transitionBlocked()) {
            g_sceneControl.captureScreen();
            g_sceneControl.beginTransition();
        }
    }
    return true;
}

bool EventRunner::cmdColorTone() {
    const size_t argCount = currentCommand ? currentCommand->args.size() : 0;
    const int32_t word = arg(1);
    const int32_t frames = getNumber(arg(2));
    int32_t percent[3] = {word & 0xFF, (word >> 8) & 0xFF, (word >> 16) & 0xFF};
    if (argCount >= 4)
        for (int c = 0; c < 3; ++c) percent[c] = getNumber(arg(3 + static_cast<size_t>(c)));
    // A frame count from a variable beyond the 16-bit counters would wrap to a negative count and
    // leave the change unfinished for good; the counters are kept in 0..32767 (0: at once).
    const int16_t length = static_cast<int16_t>(std::clamp<int64_t>(int64_t{frames} + 1, 0, INT16_MAX));
    GameSystemState& state = g_gameSystemState;
    if ((static_cast<uint32_t>(word) & kColorBoxBit) == 0) {
        for (int c = 0; c < 3; ++c) {
            state.toneTarget[c] = toInt16(toneOfPercent(percent[c]));
            state.toneOrigin[c] = state.toneCurrent[c];
        }
        state.toneRemaining = state.toneDuration = length;
    } else {
        // 0 .. 510 for 0 .. 200 %; the frame step clamps each channel to 0 .. 255 when it draws the box.
        for (int c = 0; c < 3; ++c) state.flashColor[c] = toInt16(toneOfPercent(percent[c]) + 255);
        state.flashRemaining = state.flashDuration = length;
    }
    return true;
}

bool EventRunner::cmdTransitionPrepare() {
    SceneControl& scene = g_sceneControl;
    if (transitionBlocked()) return false;
    scene.screenFrozen = 1;
    scene.captureScreen();
    return true;
}

bool EventRunner::cmdTransitionExecute() {
    SceneControl& scene = g_sceneControl;
    if (scene.screenFrozen == 0 && scene.windowWaiting == 0) {
        if (scene.transitionRunning != 0) return false;
        scene.captureScreen();
        scene.screenFrozen = 1;
    }
    if (scene.transitionRunning != 0) return false;
    scene.beginTransition();
    return true;
}
