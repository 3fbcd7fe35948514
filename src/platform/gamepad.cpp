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

struct Pad {
    SDL_GameController* controller = nullptr;  // null for an injected pad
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

void openController(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) return;
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    for (const Pad& pad : g_pads)
        if (pad.controller && pad.instanceId == id) return;  // already open
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (!controller) return;
    Pad pad;
    pad.controller = controller;
    pad.instanceId = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    for (int axis = 0; axis < AxisCount; ++axis)
        pad.axes[axis] = SDL_GameControllerGetAxis(controller, static_cast<SDL_GameControllerAxis>(axis));
    for (int button = 0; button < ButtonCount; ++button)
        pad.buttons[button] =
            SDL_GameControllerGetButton(controller, static_cast<SDL_GameControllerButton>(button)) != 0;
    g_pads.push_back(pad);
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

// The direction pad as a hat: 0 up, 9000 right, 18000 down, 27000 left, diagonals between, -1 centred.
int hatFromDpad(const Pad& pad) {
    int vertical = (held(pad, PadButton::DpadDown) ? 1 : 0) - (held(pad, PadButton::DpadUp) ? 1 : 0);
    int horizontal = (held(pad, PadButton::DpadRight) ? 1 : 0) - (held(pad, PadButton::DpadLeft) ? 1 : 0);
    if (vertical == 0 && horizontal == 0) return -1;
    static constexpr int Hats[3][3] = {
        {31500, 0, 4500},       // up row: left, none, right
        {27000, -1, 9000},      // middle row
        {22500, 18000, 13500},  // down row
    };
    return Hats[vertical + 1][horizontal + 1];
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
    for (int i = 0; i < count; ++i) openController(i);
}

void closeGamepads() {
    for (Pad& pad : g_pads)
        if (pad.controller) SDL_GameControllerClose(pad.controller);
    g_pads.clear();
}

void onGamepadEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED:
            openController(event.cdevice.which);
            break;
        case SDL_CONTROLLERDEVICEREMOVED: {
            auto found = std::find_if(g_pads.begin(), g_pads.end(), [&](const Pad& pad) {
                return pad.controller && pad.instanceId == event.cdevice.which;
            });
            if (found != g_pads.end()) {
                SDL_GameControllerClose(found->controller);
                g_pads.erase(found);
            }
            break;
        }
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
    if (!pad || pad->controller || slot < 0 || slot >= AxisCount) return;
    pad->axes[slot] = std::clamp(rawValue, -32768, 32767);
}

void injectPadButton(int index, PadButton button, bool down) {
    Pad* pad = findPad(index);
    int slot = static_cast<int>(button);
    if (!pad || pad->controller || slot < 0 || slot >= ButtonCount) return;
    pad->buttons[slot] = down;
}

void removeInjectedPads() {
    std::erase_if(g_pads, [](const Pad& pad) { return pad.controller == nullptr; });
}

}  // namespace platform
