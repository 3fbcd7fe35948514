// The screen tone, the flash, the screen filters and the two screen captures of the game-system
// state: its fields turned into pixels once a frame.
#include <algorithm>
#include <cstdint>

#include "base/main_globals.h"
#include "picture/screen_filter.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_draw.h"
#include "platform/graphics/graphics_filter.h"
#include "state/game_system_state.h"

namespace {

uint32_t clampedColour(int red, int green, int blue) {
    // Clamped before shifting, so that a channel cannot spill into its neighbour: (300, -5, 16)
    // gives 0xFF0010.
    auto channel = [](int value) { return static_cast<uint32_t>(std::clamp(value, 0, 255)); };
    return channel(red) << 16 | channel(green) << 8 | channel(blue);
}

int16_t countedDown(int value, int step) {
    // The subtraction runs in int and stops at INT16_MIN; a large step therefore cannot wrap the
    // stored count round to a positive value.
    return static_cast<int16_t>(std::max(value - step, static_cast<int>(INT16_MIN)));
}

void applyFilterSet(int screen, const ScreenFilterSet& set, int hueType) {
    const ScreenFilterCall call = screenFilterCall(set, hueType);
    if (call.hsb) platform::filterHsb(screen, call.hueType, call.hue, call.saturation, call.brightness);
    if (call.blur) platform::filterGauss(screen, call.blurWidth, call.blurStrength);
}

}  // namespace

// The tone takes two passes, since brightness can only darken: the first lowers the brightness for
// negative channels, the add pass lays a box over the screen for positive ones. A tone of (-55, 0,
// 40) sets brightness (200, 255, 255) in the first and adds 0x000028 in the second.
void GameSystemState::drawScreenTone(bool addPass, bool neutral, int* outBright) const {
    if (neutral) {
        platform::setBrightness(255, 255, 255);
        return;
    }
    if (!addPass) {
        // With all three channels positive there is nothing to darken: the brightness stays as the
        // caller left it and outBright is not written.
        if (toneCurrent[0] > 0 && toneCurrent[1] > 0 && toneCurrent[2] > 0) return;
        int bright[3];
        for (int c = 0; c < 3; ++c) bright[c] = toneCurrent[c] > 0 ? 255 : std::max(0, toneCurrent[c] + 255);
        platform::setBrightness(bright[0], bright[1], bright[2]);
        if (outBright) std::copy(bright, bright + 3, outBright);
        return;
    }
    // Additive blending and full brightness remain set on return, even when no box is drawn; later
    // drawing has to set its own mode.
    platform::setBlendMode(platform::BlendAdd, 255);
    platform::setBrightness(255, 255, 255);
    if (toneCurrent[0] <= 0 && toneCurrent[1] <= 0 && toneCurrent[2] <= 0) return;
    platform::drawBox(0, 0, g_screenWidth, g_screenHeight,
                      clampedColour(toneCurrent[0], toneCurrent[1], toneCurrent[2]), true);
}

void GameSystemState::drawScreenFlash() const {
    if (flashRemaining < 1) return;
    // A duration below 1 (only a damaged save holds one) draws the box at full strength.
    const int full = std::max<int>(1, flashDuration);
    // The flash fades in proportion to the frames left: 10 of 20 gives 10 * 255 / 20 = 127. The
    // clamp covers a remaining count above the duration.
    platform::setBlendMode(platform::BlendAlpha, std::clamp(flashRemaining * 255 / full, 0, 255));
    platform::setBrightness(255, 255, 255);
    platform::drawBox(0, 0, g_screenWidth, g_screenHeight,
                      clampedColour(flashColor[0], flashColor[1], flashColor[2]), true);
    platform::setBlendMode(platform::BlendNone, 255);
}

// Advances the effects by one frame. The tone is computed from the count before that count is
// lowered, so a count of 0 still writes the exact target once; -1 then means that no change is
// running.
void GameSystemState::stepScreenEffects() {
    if (toneRemaining >= 0) {
        for (int c = 0; c < 3; ++c) {
            // A change without a duration (never made by the tone command) is at its target.
            const int moved =
                toneDuration > 0 ? toneRemaining * (toneOrigin[c] - toneTarget[c]) / toneDuration : 0;
            // The remaining share of the distance is added to the target: from -100 to 0 with 5 of
            // 10 frames left, moved is -50 and the tone is -50.
            toneCurrent[c] = static_cast<int16_t>(std::clamp(toneTarget[c] + moved, -255, 255));
        }
        // A step that overshoots is held at 0 instead of going negative, or the target would never
        // be written: 3 left with a step of 5 becomes 0, and -1 after the next call.
        toneRemaining =
            toneRemaining == 0 ? int16_t{-1} : std::max<int16_t>(0, countedDown(toneRemaining, g_frameStep));
    }
    if (flashRemaining > 0) flashRemaining = countedDown(flashRemaining, g_frameStep);
    if (filterOn != 0) {
        for (ScreenFilterSet* set : {&mapFilter, &screenFilter}) {
            // These counts fall by one per call whatever g_frameStep is, unlike the tone and the
            // flash.
            set->hsbRemaining = std::max(0, set->hsbRemaining - 1);
            set->blurRemaining = std::max(0, set->blurRemaining - 1);
        }
    }
    // Allows captureScreen to honour a refresh request again for both slots.
    capturedThisFrame[0] = capturedThisFrame[1] = 0;
}

void GameSystemState::ensureFilterScreen() {
    if (filterScreen == -1) filterScreen = platform::makeScreen(g_screenWidth, g_screenHeight, false);
}

// Meant to be called with stages 0, 1 and 2 in that order within a frame: 0 sends drawing to the
// filter screen, 1 filters what has been drawn so far, 2 filters the whole picture and puts it on
// the back screen. What is drawn between 1 and 2 thus gets the second filter set alone.
void GameSystemState::applyScreenFilter(int stage) {
    // Any non-zero switch counts as on in every stage, so that a frame sent into the filter screen
    // always comes back onto the back screen.
    const bool on = filterOn != 0;
    switch (stage) {
        case 0:
            if (on) ensureFilterScreen();
            // Falls back to the back screen when the filter screen cannot become the target.
            if (!on || !platform::setDrawTarget(filterScreen))
                platform::setDrawTarget(platform::backScreen());
            break;
        case 1:
            if (on) applyFilterSet(filterScreen, mapFilter, mapHueType);
            break;
        case 2:
            if (!on) break;
            applyFilterSet(filterScreen, screenFilter, screenHueType);
            // The target changes before the image is drawn, as the filter screen is now the
            // source. Blending and brightness are reset so that settings left by earlier drawing
            // do not alter the copy.
            platform::setDrawTarget(platform::backScreen());
            platform::setBlendMode(platform::BlendNone, 255);
            platform::setBrightness(255, 255, 255);
            platform::drawImage(0, 0, filterScreen, false);
            break;
        default:
            break;
    }
}

// Kinds 1 and 2 capture the screen into slots 0 and 1; kind 99 makes the images again from the
// stored copies. Returns 1 when a new capture was taken, otherwise 0.
int GameSystemState::captureScreen(int kind) {
    if (kind == 99) {
        // The kit has dropped every image; the copies are still here.
        for (int slot = 0; slot < 2; ++slot)
            if (captureImages[slot] != -1)
                captureGraphs[slot] = platform::imageFromSoftImage(captureImages[slot]);
        return 0;
    }
    if (kind != 1 && kind != 2) return 0;
    const int slot = kind - 1;
    int width = 0, height = 0;
    const bool haveCopy =
        captureImages[slot] != -1 && platform::softImageSize(captureImages[slot], &width, &height);
    // An existing copy is kept unless a refresh was requested and the slot has not been captured
    // since the last stepScreenEffects.
    if (captureImages[slot] != -1 && !(captureRefreshRequests[slot] == 1 && capturedThisFrame[slot] == 0))
        return 0;
    // A copy that cannot be measured or no longer has the screen's size is replaced before the
    // screen is copied into it.
    if (!haveCopy || width != g_screenWidth || height != g_screenHeight) {
        platform::deleteSoftImage(captureImages[slot]);
        captureImages[slot] = platform::makeSoftImage(g_screenWidth, g_screenHeight);
    }
    platform::copyScreenToSoftImage(0, 0, g_screenWidth, g_screenHeight, captureImages[slot]);
    // The old image goes first, because its handle is overwritten by the next assignment.
    if (captureGraphs[slot] != -1) platform::deleteImage(captureGraphs[slot]);
    captureGraphs[slot] = platform::imageFromSoftImage(captureImages[slot]);
    captureRefreshRequests[slot] = 0;
    capturedThisFrame[slot] = 1;
    return 1;
}

void GameSystemState::releaseCaptures() {
    for (int slot = 0; slot < 2; ++slot) {
        if (captureGraphs[slot] > 0) platform::deleteImage(captureGraphs[slot]);
        if (captureImages[slot] > 0) platform::deleteSoftImage(captureImages[slot]);
        // With -1 in place, the next captureScreen of the slot's kind takes a new capture without
        // a refresh request.
        captureGraphs[slot] = captureImages[slot] = -1;
        captureRefreshRequests[slot] = capturedThisFrame[slot] = 0;
    }
}
