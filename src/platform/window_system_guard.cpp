#include "platform/window_system_guard.h"

#include <SDL_syswm.h>

#include <cstdio>
#include <cstring>

namespace platform::detail {

#if defined(SDL_VIDEO_DRIVER_X11)

namespace {

// Errors written to the standard error stream before the rest go unmentioned.
constexpr int kErrorsWritten = 10;
int g_errorsSeen = 0;
// Set once the main window was destroyed by another program: the requests that still name it until
// the game has ended are refused, as expected, and not written.
bool g_windowDestroyed = false;
// The main window's X id (0: none): a request naming it that is refused because no such window is left
// tells that another program destroyed it. SDL sends such requests while it takes in the events that
// come before the one telling of the destruction; they are not written either.
XID g_mainWindow = 0;

bool namesGoneMainWindow(const XErrorEvent& error) {
    return g_mainWindow != 0 && error.resourceid == g_mainWindow &&
           (error.error_code == BadWindow || error.error_code == BadDrawable);
}

int reportAndGoOn(Display* display, XErrorEvent* error) {
    if (!g_windowDestroyed && !namesGoneMainWindow(*error) && g_errorsSeen++ < kErrorsWritten) {
        char text[160] = "";
        XGetErrorText(display, error->error_code, text, sizeof text);
        std::fprintf(stderr,
                     "quorvel: the X server refused a request (%s, request %d.%d); the game goes on\n", text,
                     error->request_code, error->minor_code);
    }
    return 0;
}

bool onX11() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && std::strcmp(driver, "x11") == 0;
}

}  // namespace

void guardWindowSystemErrors() {
    if (!onX11()) return;
    XSetErrorHandler(reportAndGoOn);
    // The X events come as SDL events too, for the one SDL does not tell: the window destroyed.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    g_windowDestroyed = false;
}

void noteMainWindow(SDL_Window* window) {
    g_mainWindow = 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window != nullptr && onX11() && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE &&
        info.subsystem == SDL_SYSWM_X11)
        g_mainWindow = info.info.x11.window;
}

bool destroysWindow(const SDL_Event& event, SDL_Window* window) {
    if (event.type != SDL_SYSWMEVENT || window == nullptr || event.syswm.msg == nullptr ||
        event.syswm.msg->subsystem != SDL_SYSWM_X11 || event.syswm.msg->msg.x11.event.type != DestroyNotify)
        return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return false;
    if (event.syswm.msg->msg.x11.event.xdestroywindow.window != info.info.x11.window) return false;
    g_windowDestroyed = true;
    return true;
}

void destroyWindowSettled(SDL_Window* window) {
    if (window == nullptr) return;
    Display* display = nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (onX11() && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11)
        display = info.info.x11.display;
    SDL_DestroyWindow(window);
    if (display != nullptr) XSync(display, False);
}

size_t largestWindowSystemRequest(SDL_Window* window) {
    if (window == nullptr || !onX11()) return 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11 ||
        info.info.x11.display == nullptr)
        return 0;
    // Both sizes count 4-byte units; the extended one is 0 when the server has no BIG-REQUESTS.
    long units = XExtendedMaxRequestSize(info.info.x11.display);
    if (units <= 0) units = XMaxRequestSize(info.info.x11.display);
    return units > 0 ? static_cast<size_t>(units) * 4 : 0;
}

#else

void guardWindowSystemErrors() {}

void noteMainWindow(SDL_Window*) {}

bool destroysWindow(const SDL_Event&, SDL_Window*) {
    return false;
}

void destroyWindowSettled(SDL_Window* window) {
    if (window != nullptr) SDL_DestroyWindow(window);
}

size_t largestWindowSystemRequest(SDL_Window*) {
    return 0;
}

#endif

}  // namespace platform::detail
