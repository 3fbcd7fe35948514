/*
 * Keeps at most one extra SDL window, its frame surface and an event handler in one shared state.
 * SDL events enter through onSideWindowEvent, which picks out those bearing this window's id and
 * turns some into a SideWindowEvent for the handler; images go the other way, from the
 * compositor's pixels to the surface. The handler is set apart from the window and outlasts its
 * closing. The game window's outer frame and the opening of files with the desktop's program are
 * also handled here.
 */
#include "platform/side_window.h"

#include <SDL.h>

#include <cstdlib>

#include "platform/desktop_opener.h"
#include "platform/events_internal.h"
#include "platform/frame_surface.h"
#include "platform/graphics/graphics.h"
#include "platform/window.h"
#include "platform/window_system_guard.h"

namespace platform {
namespace {

struct SideWindowState {
    SDL_Window* window = nullptr;
    detail::FrameSurface surface;
    SideWindowHandler handler = nullptr;
};

SideWindowState g_side;
bool (*g_openerForTests)(const std::string& path) = nullptr;

// SDL numbers its windows from 1, so 0 can stand for no window.
unsigned sideWindowId() {
    return g_side.window ? SDL_GetWindowID(g_side.window) : 0;
}

void deliver(const SideWindowEvent& event) {
    if (g_side.handler) g_side.handler(event);
}

}  // namespace

namespace detail {

// True says that the event belonged to the side window, even when the handler hears nothing of it,
// as with a right click, a button release or mouse movement.
bool onSideWindowEvent(const SDL_Event& event) {
    const unsigned id = sideWindowId();
    if (id == 0) return false;
    SideWindowEvent out;
    switch (event.type) {
        case SDL_WINDOWEVENT:
            if (event.window.windowID != id) return false;
            // The event still has its default kind, Close. The window itself stays open until
            // closeSideWindow is called.
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) deliver(out);
            return true;
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.windowID != id) return false;
            if (event.button.button == SDL_BUTTON_LEFT) {
                out.kind = SideWindowEvent::Kind::Click;
                out.x = event.button.x;
                out.y = event.button.y;
                deliver(out);
            }
            return true;
        case SDL_MOUSEBUTTONUP:
            return event.button.windowID == id;
        case SDL_MOUSEMOTION:
            return event.motion.windowID == id;
        case SDL_MOUSEWHEEL:
            if (event.wheel.windowID != id) return false;
            out.kind = SideWindowEvent::Kind::Wheel;
            // SDL reports a flipped wheel with both signs reversed, so they are turned back: a
            // flipped y of -1 is delivered as 1 step.
            out.steps = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
            out.stepsX = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.x : event.wheel.x;
            deliver(out);
            return true;
        default:
            return false;
    }
}

}  // namespace detail

bool openSideWindow(const std::string& utf8Caption, int width, int height, bool placed, int x, int y) {
    // The old window goes before the checks, so a call that fails leaves no side window at all.
    closeSideWindow();
    if (!isStarted() || isHeadless() || width <= 0 || height <= 0) return false;
    if (!placed) x = y = static_cast<int>(SDL_WINDOWPOS_UNDEFINED);
    // Created hidden and shown only once its surface exists, so a failed opening never appears on
    // screen.
    g_side.window =
        SDL_CreateWindow(utf8Caption.c_str(), x, y, width, height, SDL_WINDOW_HIDDEN | SDL_WINDOW_UTILITY);
    if (!g_side.window) return false;
    if (!detail::openFrameSurface(g_side.surface, g_side.window)) {
        SDL_DestroyWindow(g_side.window);
        g_side.window = nullptr;
        return false;
    }
    SDL_ShowWindow(g_side.window);
    // The game keeps the keyboard.
    focusWindow();
    return true;
}

// The surface is closed before the window it draws to. This also runs with no window open, since
// openSideWindow begins with it.
void closeSideWindow() {
    detail::closeFrameSurface(g_side.surface);
    detail::destroyWindowSettled(g_side.window);
    g_side.window = nullptr;
}

bool isSideWindowOpen() {
    return g_side.window != nullptr;
}

void presentImageInSideWindow(int image) {
    if (!g_side.window) return;
    int width = 0, height = 0, pitch = 0;
    if (!imageSize(image, &width, &height)) return;
    const uint32_t* pixels = imagePixels(image, &pitch);
    // The pitch counts 32-bit pixels and is passed on in bytes: 320 becomes 1280.
    detail::showFrame(g_side.surface, pixels, width, height, pitch * 4, false);
}

void setSideWindowHandler(SideWindowHandler handler) {
    g_side.handler = handler;
}

// SDL gives the client area, so the borders are added around it, counting as zero where unknown. A
// 640 by 480 client area at (100, 100) with a top border of 30 and others of 4 gives 96, 70, 744,
// 584. The outputs are left untouched on false.
bool gameWindowFrame(int& left, int& top, int& right, int& bottom) {
    if (!isStarted() || isHeadless()) return false;
    SDL_Window* window = SDL_GetWindowFromID(detail::mainWindowId());
    if (!window) return false;
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &width, &height);
    int borderTop = 0, borderLeft = 0, borderBottom = 0, borderRight = 0;
    SDL_GetWindowBordersSize(window, &borderTop, &borderLeft, &borderBottom, &borderRight);
    left = x - borderLeft;
    top = y - borderTop;
    right = x + width + borderRight;
    bottom = y + height + borderBottom;
    return true;
}

bool canOpenWithDefaultProgram() {
    return g_openerForTests != nullptr || (isStarted() && !isHeadless());
}

void setDefaultProgramOpenerForTests(bool (*opener)(const std::string& path)) {
    g_openerForTests = opener;
}

bool openWithDefaultProgram(const std::string& path) {
    if (path.empty()) return false;
    // Asked before the start-up check, so that a test's opener works headless too.
    if (g_openerForTests) return g_openerForTests(path);
    if (!isStarted() || isHeadless()) return false;
    // Not SDL's opener, which runs "xdg-open" through the whole search path, an empty or "." entry
    // from the current folder, and from the current folder it inherits.
    const char* searchPath = std::getenv("PATH");
    return openWithDesktopOpener(path, searchPath != nullptr ? searchPath : "");
}

}  // namespace platform
