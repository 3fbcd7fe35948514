#include "platform/gamepad.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "platform/events_internal.h"
#include "platform/window.h"

namespace platform {
namespace {

constexpr int AxisCount = static_cast<int>(PadAxis::Count);
constexpr int ButtonCount = static_cast<int>(PadButton::Count);

// A pad is read through SDL's game controller layer when SDL has a controller mapping for it, else
// through its joystick layer (buttons by index, the first hat, the first two axes). An injected pad
// has neither and holds its state itself, in the controller layout.
struct Pad {
    SDL_GameController* controller = nullptr;
    SDL_Joystick* joystick = nullptr;  // a pad without a controller mapping
    SDL_JoystickID instanceId = -1;
    std::array<int, AxisCount> axes{};
    std::array<bool, ButtonCount> buttons{};
    double deadZone = 0.15;
};

std::vector<Pad> g_pads;

Pad* findPad(int pad) {
    if (!isStarted() || pad < 0 || pad >= static_cast<int>(g_pads.size())) return nullptr;
    return &g_pads[pad];
}

bool isDevice(const Pad& pad) {
    return pad.controller || pad.joystick;
}

void closePad(Pad& pad) {
    if (pad.controller) SDL_GameControllerClose(pad.controller);
    if (pad.joystick) SDL_JoystickClose(pad.joystick);
    pad.controller = nullptr;
    pad.joystick = nullptr;
}

// Opens a device that was plugged in (or was there at start-up), through the controller layer when
// SDL has a mapping for it, else through the joystick layer. A pad open as a joystick that has since
// got a mapping moves to the controller layer in its place.
void openDevice(int deviceIndex) {
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    if (id < 0) return;
    auto open = std::find_if(g_pads.begin(), g_pads.end(),
                             [&](const Pad& pad) { return isDevice(pad) && pad.instanceId == id; });
    const bool mapped = SDL_IsGameController(deviceIndex) == SDL_TRUE;
    if (open != g_pads.end() && (open->controller || !mapped)) return;  // already open in its layer
    Pad pad;
    pad.instanceId = id;
    if (mapped) {
        pad.controller = SDL_GameControllerOpen(deviceIndex);
        if (!pad.controller) return;
        for (int axis = 0; axis < AxisCount; ++axis)
            pad.axes[axis] =
                SDL_GameControllerGetAxis(pad.controller, static_cast<SDL_GameControllerAxis>(axis));
        for (int button = 0; button < ButtonCount; ++button)
            pad.buttons[button] = SDL_GameControllerGetButton(
                                      pad.controller, static_cast<SDL_GameControllerButton>(button)) != 0;
    } else {
        pad.joystick = SDL_JoystickOpen(deviceIndex);
        if (!pad.joystick) return;
    }
    if (open != g_pads.end()) {
        closePad(*open);
        *open = pad;
    } else {
        g_pads.push_back(pad);
    }
}

void closeDevice(SDL_JoystickID id) {
    auto found = std::find_if(g_pads.begin(), g_pads.end(),
                              [&](const Pad& pad) { return isDevice(pad) && pad.instanceId == id; });
    if (found == g_pads.end()) return;
    closePad(*found);
    g_pads.erase(found);
}

Pad* padByInstance(SDL_JoystickID id) {
    for (Pad& pad : g_pads)
        if (pad.controller && pad.instanceId == id) return &pad;
    return nullptr;
}

// A raw stick value (-32768..32767) as -1000..1000, reading 0 inside the dead zone.
int scaleStick(int raw, double deadZone) {
    int value = std::clamp(static_cast<int>(std::lround(raw * 1000.0 / 32767.0)), -1000, 1000);
    if (std::abs(value) < deadZone * 1000.0) return 0;
    return value;
}

// A raw trigger value (0..32767) as 0..255.
uint8_t scaleTrigger(int raw) {
    return static_cast<uint8_t>(std::clamp(raw, 0, 32767) * 255 / 32767);
}

int16_t toInt16(int raw) {
    return static_cast<int16_t>(std::clamp(raw, -32768, 32767));
}

bool held(const Pad& pad, PadButton button) {
    return pad.buttons[static_cast<int>(button)];
}
int axis(const Pad& pad, PadAxis which) {
    return pad.axes[static_cast<int>(which)];
}

// A hat from its vertical (-1 up, 1 down) and horizontal (-1 left, 1 right) parts: 0 up, 9000 right,
// 18000 down, 27000 left, diagonals between, -1 centred.
int hatOf(int vertical, int horizontal) {
    static constexpr int Hats[3][3] = {
        {31500, 0, 4500},       // up row: left, none, right
        {27000, -1, 9000},      // middle row
        {22500, 18000, 13500},  // down row
    };
    return Hats[vertical + 1][horizontal + 1];
}

// The direction pad as a hat.
int hatFromDpad(const Pad& pad) {
    return hatOf((held(pad, PadButton::DpadDown) ? 1 : 0) - (held(pad, PadButton::DpadUp) ? 1 : 0),
                 (held(pad, PadButton::DpadRight) ? 1 : 0) - (held(pad, PadButton::DpadLeft) ? 1 : 0));
}

// A joystick hat (SDL_HAT_* bits) in the same form.
int hatFromJoystick(Uint8 hat) {
    return hatOf(((hat & SDL_HAT_DOWN) ? 1 : 0) - ((hat & SDL_HAT_UP) ? 1 : 0),
                 ((hat & SDL_HAT_RIGHT) ? 1 : 0) - ((hat & SDL_HAT_LEFT) ? 1 : 0));
}

// A pad without a controller mapping: its buttons by index, its first hat and its first two axes.
void readJoystick(const Pad& pad, PadState& state) {
    SDL_Joystick* joystick = pad.joystick;
    if (SDL_JoystickNumAxes(joystick) > 0)
        state.x = scaleStick(SDL_JoystickGetAxis(joystick, 0), pad.deadZone);
    if (SDL_JoystickNumAxes(joystick) > 1)
        state.y = scaleStick(SDL_JoystickGetAxis(joystick, 1), pad.deadZone);
    if (SDL_JoystickNumHats(joystick) > 0) state.pov[0] = hatFromJoystick(SDL_JoystickGetHat(joystick, 0));
    const int buttons =
        std::min(SDL_JoystickNumButtons(joystick), static_cast<int>(std::size(state.buttons)));
    for (int n = 0; n < buttons; ++n) state.buttons[n] = SDL_JoystickGetButton(joystick, n) ? 128 : 0;
    state.controllerLayout = false;
}

// Buttons 1..10 in the numbered layout.
constexpr PadButton NumberedButtons[] = {PadButton::A,
                                         PadButton::B,
                                         PadButton::X,
                                         PadButton::Y,
                                         PadButton::LeftShoulder,
                                         PadButton::RightShoulder,
                                         PadButton::Back,
                                         PadButton::Start,
                                         PadButton::LeftStick,
                                         PadButton::RightStick};

// The controller layout's button order.
constexpr int ControllerButtonOrder[16] = {static_cast<int>(PadButton::DpadUp),
                                           static_cast<int>(PadButton::DpadDown),
                                           static_cast<int>(PadButton::DpadLeft),
                                           static_cast<int>(PadButton::DpadRight),
                                           static_cast<int>(PadButton::Start),
                                           static_cast<int>(PadButton::Back),
                                           static_cast<int>(PadButton::LeftStick),
                                           static_cast<int>(PadButton::RightStick),
                                           static_cast<int>(PadButton::LeftShoulder),
                                           static_cast<int>(PadButton::RightShoulder),
                                           static_cast<int>(PadButton::Guide),
                                           -1,
                                           static_cast<int>(PadButton::A),
                                           static_cast<int>(PadButton::B),
                                           static_cast<int>(PadButton::X),
                                           static_cast<int>(PadButton::Y)};

}  // namespace

namespace detail {

void openGamepads() {
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return;
    int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) openDevice(i);
}

void closeGamepads() {
    for (Pad& pad : g_pads) closePad(pad);
    g_pads.clear();
}

void onGamepadEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_JOYDEVICEADDED:
        case SDL_CONTROLLERDEVICEADDED:
            // Both come for a mapped device (which is then opened once, as a controller).
            if (SDL_WasInit(SDL_INIT_GAMECONTROLLER))
                openDevice(event.type == SDL_JOYDEVICEADDED ? event.jdevice.which : event.cdevice.which);
            break;
        case SDL_JOYDEVICEREMOVED:
            closeDevice(event.jdevice.which);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            closeDevice(event.cdevice.which);
            break;
        case SDL_CONTROLLERAXISMOTION:
            if (Pad* pad = padByInstance(event.caxis.which); pad && event.caxis.axis < AxisCount)
                pad->axes[event.caxis.axis] = event.caxis.value;
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            if (Pad* pad = padByInstance(event.cbutton.which); pad && event.cbutton.button < ButtonCount)
                pad->buttons[event.cbutton.button] = event.type == SDL_CONTROLLERBUTTONDOWN;
            break;
        default:
            break;
    }
}

}  // namespace detail

int padCount() {
    return isStarted() ? static_cast<int>(g_pads.size()) : 0;
}

bool readPad(int index, PadState& state) {
    state = PadState{};
    const Pad* pad = findPad(index);
    if (!pad) return false;
    if (pad->joystick) {
        readJoystick(*pad, state);
        return true;
    }
    state.x = scaleStick(axis(*pad, PadAxis::LeftX), pad->deadZone);
    state.y = scaleStick(axis(*pad, PadAxis::LeftY), pad->deadZone);
    state.rx = scaleStick(axis(*pad, PadAxis::RightX), pad->deadZone);
    state.ry = scaleStick(axis(*pad, PadAxis::RightY), pad->deadZone);
    state.leftTrigger = scaleTrigger(axis(*pad, PadAxis::LeftTrigger));
    state.rightTrigger = scaleTrigger(axis(*pad, PadAxis::RightTrigger));
    state.z = (state.leftTrigger - state.rightTrigger) * 1000 / 255;
    state.pov[0] = hatFromDpad(*pad);
    for (int n = 0; n < static_cast<int>(std::size(NumberedButtons)); ++n)
        state.buttons[n] = held(*pad, NumberedButtons[n]) ? 128 : 0;
    for (int i = 0; i < 16; ++i)
        state.controllerButtons[i] = ControllerButtonOrder[i] >= 0 && pad->buttons[ControllerButtonOrder[i]];
    state.thumbLX = toInt16(axis(*pad, PadAxis::LeftX));
    state.thumbLY = toInt16(-axis(*pad, PadAxis::LeftY));
    state.thumbRX = toInt16(axis(*pad, PadAxis::RightX));
    state.thumbRY = toInt16(-axis(*pad, PadAxis::RightY));
    return true;
}

uint32_t padButtonBits(int index) {
    PadState state;
    if (!readPad(index, state)) return 0;
    // The stick counts as a direction past half its travel, as does the direction pad.
    constexpr int Half = 500;
    const Pad& pad = g_pads[index];
    uint32_t bits = 0;
    if (pad.joystick) {
        // The hat's directions and the stick's; buttons 1..28 fill the bits above the directions.
        const int hat = state.pov[0];
        if (hat == 13500 || hat == 18000 || hat == 22500 || state.y >= Half) bits |= PadBitDown;
        if (hat == 22500 || hat == 27000 || hat == 31500 || state.x <= -Half) bits |= PadBitLeft;
        if (hat == 4500 || hat == 9000 || hat == 13500 || state.x >= Half) bits |= PadBitRight;
        if (hat == 31500 || hat == 0 || hat == 4500 || state.y <= -Half) bits |= PadBitUp;
        for (int n = 0; n < 28; ++n)
            if (state.buttons[n]) bits |= 0x10u << n;
        return bits;
    }
    if (held(pad, PadButton::DpadDown) || state.y >= Half) bits |= PadBitDown;
    if (held(pad, PadButton::DpadLeft) || state.x <= -Half) bits |= PadBitLeft;
    if (held(pad, PadButton::DpadRight) || state.x >= Half) bits |= PadBitRight;
    if (held(pad, PadButton::DpadUp) || state.y <= -Half) bits |= PadBitUp;
    for (int n = 0; n < static_cast<int>(std::size(NumberedButtons)); ++n)
        if (state.buttons[n]) bits |= 0x10u << n;
    return bits;
}

int setPadDeadZone(int index, double zone) {
    Pad* pad = findPad(index);
    if (!pad || !(zone >= 0.0 && zone <= 1.0)) return -1;
    pad->deadZone = zone;
    return 0;
}

int injectPad() {
    if (!isStarted()) return -1;
    g_pads.push_back(Pad{});
    return static_cast<int>(g_pads.size()) - 1;
}

void injectPadAxis(int index, PadAxis which, int rawValue) {
    Pad* pad = findPad(index);
    int slot = static_cast<int>(which);
    if (!pad || isDevice(*pad) || slot < 0 || slot >= AxisCount) return;
    pad->axes[slot] = std::clamp(rawValue, -32768, 32767);
}

void injectPadButton(int index, PadButton button, bool down) {
    Pad* pad = findPad(index);
    int slot = static_cast<int>(button);
    if (!pad || isDevice(*pad) || slot < 0 || slot >= ButtonCount) return;
    pad->buttons[slot] = down;
}

void removeInjectedPads() {
    std::erase_if(g_pads, [](const Pad& pad) { return !isDevice(pad); });
}

}  // namespace platform
