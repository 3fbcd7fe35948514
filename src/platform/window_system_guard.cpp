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

int reportAndGoOn(Display* display, XErrorEvent* error) {
    if (g_errorsSeen++ < kErrorsWritten) {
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
    if (onX11()) XSetErrorHandler(reportAndGoOn);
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

size_t largestWindowSystemRequest(SDL_Window*) {
    return 0;
}

#endif

}  // namespace platform::detail
