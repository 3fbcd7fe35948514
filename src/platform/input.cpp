/*
 * Turns SDL events into a snapshot of keys, mouse and touches that callers poll. Events and the
 * inject functions write the same g_input, sharing setKey and setTouch, so the queries cannot tell
 * injected input from real input. Window positions are converted to screen coordinates on arrival
 * and stored that way. g_input has no lock, so writes and reads belong on one thread.
 */
#include "platform/input.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "platform/events_internal.h"
#include "platform/window.h"

namespace platform {
namespace {

struct InputDevices {
    std::array<uint8_t, KeyStateCount> keys{};
    int mouseX = 0;
    int mouseY = 0;
    int buttons = 0;
    // Steps summed since takeMouseWheel last emptied it.
    int wheel = 0;
    // Fingers now down, oldest first; lifting one moves the later ones down an index.
    std::vector<TouchPoint> touches;
};

InputDevices g_input;

// Other buttons give 0, which leaves the button mask unchanged on press and release.
int buttonBit(Uint8 sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT:
            return MouseLeft;
        case SDL_BUTTON_RIGHT:
            return MouseRight;
        case SDL_BUTTON_MIDDLE:
            return MouseMiddle;
        default:
            return 0;
    }
}

// Auto-repeated presses reach the text field too, so that a held Backspace keeps deleting.
void setKey(int scan, bool down) {
    // Index 0 is turned away as well, so keys[0] stays 0.
    if (scan <= 0 || scan >= KeyStateCount) return;
    g_input.keys[scan] = down ? 1 : 0;
    if (down) detail::onTextInputKey(scan);
}

// A press and a move are handled alike: an unknown id is appended, a known one is updated in place
// and keeps its index. Lifting an unknown id does nothing.
void setTouch(int64_t id, int x, int y, bool down) {
    auto found = std::find_if(g_input.touches.begin(), g_input.touches.end(),
                              [id](const TouchPoint& point) { return point.id == id; });
    if (!down) {
        if (found != g_input.touches.end()) g_input.touches.erase(found);
        return;
    }
    if (found == g_input.touches.end()) {
        g_input.touches.push_back(TouchPoint{id, x, y});
        return;
    }
    found->x = x;
    found->y = y;
}

void touchFromEvent(const SDL_TouchFingerEvent& finger, bool down) {
    int clientWidth = 0;
    int clientHeight = 0;
    detail::windowClientPoints(clientWidth, clientHeight);
    int x = 0;
    int y = 0;
    // SDL gives finger positions as fractions of the window: 0.5 across a width of 800 is 400.
    windowToScreen(finger.x * clientWidth, finger.y * clientHeight, x, y);
    // Finger ids are unique per touch device only.
    int64_t id = static_cast<int64_t>(finger.touchId) * 1000003 + finger.fingerId;
    setTouch(id, x, y, down);
}

}  // namespace

namespace detail {

void onInputEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            setKey(scanIndexFromSdlScancode(event.key.keysym.scancode), event.type == SDL_KEYDOWN);
            break;
        case SDL_MOUSEMOTION:
            windowToScreen(event.motion.x, event.motion.y, g_input.mouseX, g_input.mouseY);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // The press carries its own position, so the click is placed correctly without a
            // motion event before it.
            windowToScreen(event.button.x, event.button.y, g_input.mouseX, g_input.mouseY);
            int bit = buttonBit(event.button.button);
            if (event.type == SDL_MOUSEBUTTONDOWN)
                g_input.buttons |= bit;
            else
                g_input.buttons &= ~bit;
            break;
        }
        case SDL_MOUSEWHEEL: {
            int steps = event.wheel.y;
            // A flipped wheel reports the opposite sign, so -1 counts as 1 here.
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
            g_input.wheel += steps;
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
            touchFromEvent(event.tfinger, true);
            break;
        case SDL_FINGERUP:
            touchFromEvent(event.tfinger, false);
            break;
        default:
            break;
    }
}

// Lets go of everything held or pending but keeps the mouse position. A finger still down comes
// back with its next motion event.
void resetInputState() {
    g_input.keys.fill(0);
    g_input.buttons = 0;
    g_input.wheel = 0;
    g_input.touches.clear();
}

}  // namespace detail

bool isKeyDown(int scan) {
    if (scan < 0 || scan >= KeyStateCount) return false;
    return g_input.keys[scan] != 0;
}

// The parameter is a plain pointer, so the caller must provide room for KeyStateCount bytes.
void readKeyboardState(uint8_t state[KeyStateCount]) {
    std::copy(g_input.keys.begin(), g_input.keys.end(), state);
}

void getMousePosition(int& x, int& y) {
    x = g_input.mouseX;
    y = g_input.mouseY;
}

void setMousePosition(int x, int y) {
    if (!isStarted()) return;
    // Stored before the pointer moves, so getMousePosition answers with it at once, and when
    // headless too.
    g_input.mouseX = x;
    g_input.mouseY = y;
    if (isHeadless()) return;
    SDL_Window* window = SDL_GetWindowFromID(detail::mainWindowId());
    if (!window) return;
    int windowX = 0;
    int windowY = 0;
    detail::screenToWindow(x, y, windowX, windowY);
    SDL_WarpMouseInWindow(window, windowX, windowY);
}

int mouseButtons() {
    return g_input.buttons;
}

// Reading empties the sum: after steps of 2 and -1 the first call gives 1, the next 0.
int takeMouseWheel() {
    int steps = g_input.wheel;
    g_input.wheel = 0;
    return steps;
}

int touchCount() {
    return static_cast<int>(g_input.touches.size());
}

// The index is a place in the list, not an identity; follow a finger by its id. On false, point is
// left untouched.
bool touchPoint(int index, TouchPoint& point) {
    if (index < 0 || index >= touchCount()) return false;
    point = g_input.touches[index];
    return true;
}

void injectKey(int scan, bool down) {
    if (isStarted()) setKey(scan, down);
}

// Unlike setMousePosition, this leaves the system pointer where it is.
void injectMousePosition(int x, int y) {
    if (!isStarted()) return;
    g_input.mouseX = x;
    g_input.mouseY = y;
}

void injectMouseButton(int buttonBit, bool down) {
    if (!isStarted()) return;
    // Stray bits are dropped, so the mask holds just these three flags.
    buttonBit &= MouseLeft | MouseRight | MouseMiddle;
    if (down)
        g_input.buttons |= buttonBit;
    else
        g_input.buttons &= ~buttonBit;
}

void injectMouseWheel(int steps) {
    if (isStarted()) g_input.wheel += steps;
}

void injectTouch(int64_t id, int x, int y, bool down) {
    if (isStarted()) setTouch(id, x, y, down);
}

}  // namespace platform
