#include "platform/window.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/events_internal.h"
#include "platform/files/files.h"
#include "platform/files/files_internal.h"
#include "platform/frame_surface.h"
#include "platform/side_window.h"
#include "platform/text_conversion.h"
#include "platform/video/movie.h"
#include "platform/window_system_guard.h"

namespace platform {
namespace {

struct WindowState {
    bool started = false;
    bool headless = false;
    bool openedControllers = false;
    SDL_Window* window = nullptr;
    detail::FrameSurface surface;

    int screenWidth = 640;
    int screenHeight = 480;
    std::string caption;
    bool windowed = true;
    double sizeRate = 1.0;
    int clientWidth = 0;  // 0: screen size times the rate
    int clientHeight = 0;
    bool borderless = false;
    bool resizable = true;
    bool maximized = false;
    bool positionSet = false;
    int positionX = 0;
    int positionY = 0;
    bool smooth = false;
    bool cursorVisible = true;
    bool mouseClip = false;
    bool active = true;
    int targetDisplay = -1;
    int64_t presentedFrames = 0;
};

WindowState g_window;

// The most bytes of a caption handed to the window system. The caption can come from game data (the
// game's title); no window shows more than a line of it, and the cut keeps it far below the smallest
// request an X server takes.
constexpr size_t kCaptionBytes = 4096;

std::string shownCaption() {
    return g_window.caption.substr(0, utf8CutLength(g_window.caption, kCaptionBytes));
}

struct ProgramArguments {
    std::vector<std::string> arguments;
    size_t firstToken = 1;  // the arguments before it (after the program's name) named the game folder
};

ProgramArguments& programArguments() {
    static ProgramArguments arguments;
    return arguments;
}

bool environmentIsHeadless() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && std::strcmp(driver, "dummy") == 0) return true;
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (!display || !*display) && (!wayland || !*wayland);
}

// The display the environment names ("DISPLAY=:0"), when SDL is left to choose its driver; else empty.
std::string namedDisplay() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && *driver) return std::string();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return std::string(name) + "=" + value;
    }
    return std::string();
}

int roundToInt(double value) {
    return static_cast<int>(std::lround(value));
}

// The client size the settings ask for in window mode.
void wantedClientSize(int& width, int& height) {
    if (g_window.clientWidth > 0 && g_window.clientHeight > 0) {
        width = g_window.clientWidth;
        height = g_window.clientHeight;
        return;
    }
    width = std::max(1, roundToInt(g_window.screenWidth * g_window.sizeRate));
    height = std::max(1, roundToInt(g_window.screenHeight * g_window.sizeRate));
}

// The display under the mouse pointer, or 0.
int displayUnderPointer() {
    int mouseX = 0;
    int mouseY = 0;
    SDL_GetGlobalMouseState(&mouseX, &mouseY);
    SDL_Point point{mouseX, mouseY};
    int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i) {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(i, &bounds) == 0 && SDL_PointInRect(&point, &bounds)) return i;
    }
    return 0;
}

int chosenDisplay() {
    int count = SDL_GetNumVideoDisplays();
    if (g_window.targetDisplay >= 0 && g_window.targetDisplay < count) return g_window.targetDisplay;
    return displayUnderPointer();
}

bool haveWindow() {
    return g_window.started && g_window.window != nullptr;
}

void applyWindowedSize() {
    if (!haveWindow() || !g_window.windowed || g_window.maximized) return;
    int width = 0;
    int height = 0;
    wantedClientSize(width, height);
    SDL_SetWindowSize(g_window.window, width, height);
}

bool openWindow() {
    int display = chosenDisplay();
    int width = 0;
    int height = 0;
    wantedClientSize(width, height);
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (g_window.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (g_window.borderless) flags |= SDL_WINDOW_BORDERLESS;
    if (!g_window.windowed) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    int x =
        g_window.positionSet ? g_window.positionX : static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display));
    int y =
        g_window.positionSet ? g_window.positionY : static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display));
    g_window.window = SDL_CreateWindow(shownCaption().c_str(), x, y, width, height, flags);
    if (!g_window.window) return false;
    if (!detail::openFrameSurface(g_window.surface, g_window.window)) {
        SDL_DestroyWindow(g_window.window);
        g_window.window = nullptr;
        return false;
    }
    detail::noteMainWindow(g_window.window);
    SDL_ShowWindow(g_window.window);
    if (g_window.maximized) SDL_MaximizeWindow(g_window.window);
    SDL_SetWindowGrab(g_window.window, g_window.mouseClip ? SDL_TRUE : SDL_FALSE);
    return true;
}

void closeWindow() {
    detail::closeFrameSurface(g_window.surface);
    detail::destroyWindowSettled(g_window.window);
    detail::noteMainWindow(nullptr);
    g_window.window = nullptr;
}

}  // namespace

namespace detail {

bool destroysMainWindow(const SDL_Event& event) {
    return g_window.window && destroysWindow(event, g_window.window);
}

bool onWindowEvent(const SDL_Event& event) {
    if (event.type == SDL_SYSWMEVENT) {
        if (!destroysMainWindow(event)) return false;
        // Nothing can be shown any more: the game ends as when the window is closed, its saves and files
        // written whole, rather than going on with no window that only a signal could end.
        std::fprintf(stderr, "quorvel: the game's window was destroyed by another program; the game ends\n");
        return true;
    }
    if (event.type != SDL_WINDOWEVENT || !g_window.window) return false;
    if (event.window.windowID != SDL_GetWindowID(g_window.window)) return false;
    switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            g_window.active = true;
            if (g_window.mouseClip) SDL_SetWindowGrab(g_window.window, SDL_TRUE);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            g_window.active = false;
            resetInputState();  // no key stays held while another program has the keyboard
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
            g_window.maximized = true;
            break;
        case SDL_WINDOWEVENT_RESTORED:
            g_window.maximized = false;
            break;
        case SDL_WINDOWEVENT_CLOSE:
            return true;
        default:
            break;
    }
    return false;
}

unsigned mainWindowId() {
    return g_window.window ? SDL_GetWindowID(g_window.window) : 0;
}

void windowClientPoints(int& width, int& height) {
    if (haveWindow()) {
        SDL_GetWindowSize(g_window.window, &width, &height);
        return;
    }
    wantedClientSize(width, height);
}

void screenToWindow(int screenX, int screenY, int& windowX, int& windowY) {
    int clientWidth = 0;
    int clientHeight = 0;
    windowClientPoints(clientWidth, clientHeight);
    SDL_Rect target = detail::fitRect(clientWidth, clientHeight, g_window.screenWidth, g_window.screenHeight);
    windowX = target.x +
              static_cast<int>(std::floor(static_cast<double>(screenX) * target.w / g_window.screenWidth));
    windowY = target.y +
              static_cast<int>(std::floor(static_cast<double>(screenY) * target.h / g_window.screenHeight));
}

}  // namespace detail

int startUp() {
    if (g_window.started) return 0;
    bool headless = false;
    // Long input-method compositions arrive whole rather than cut at 32 bytes.
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        // No display could be opened: carry on without one.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            std::fprintf(stderr, "quorvel: SDL could not start: %s\n", SDL_GetError());
            return -1;
        }
        headless = true;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0)
        headless = true;
    // A display that was named but cannot be used (no server behind it) leaves SDL with a driver that
    // has none: that is said once. Without a named display, or with a driver chosen, headless is what
    // was asked for.
    const std::string named = namedDisplay();
    if (headless && !named.empty())
        std::fprintf(stderr, "quorvel: the display %s cannot be opened; running headless\n", named.c_str());
    // A request the X server refuses (one passed too much data) must not end the game.
    detail::guardWindowSystemErrors();
    // Pads are optional: a failure leaves the game without them.
    g_window.openedControllers = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    // A quit signal from now on cuts a movie's open short, even one that arrives before the open.
    watchQuitSignalsForMovies();

    g_window.started = true;
    g_window.headless = headless;
    g_window.active = true;
    g_window.presentedFrames = 0;
    detail::resetEventState();
    detail::resetInputState();
    if (!headless && !openWindow()) {
        std::fprintf(stderr, "quorvel: no window could be opened (%s); running headless\n", SDL_GetError());
        g_window.headless = true;
    }
    if (!g_window.headless) SDL_ShowCursor(g_window.cursorVisible ? SDL_ENABLE : SDL_DISABLE);
    // SDL turns text input on by itself; the input method stays off until a text field is active.
    detail::resetTextInput();
    detail::openGamepads();
    return 0;
}

void shutDown() {
    if (!g_window.started) return;
    detail::resetTextInput();
    detail::closeGamepads();
    detail::resetInputState();
    closeSideWindow();
    closeWindow();
    // Only what start-up opened: other parts (sound) may keep their own SDL subsystems running.
    if (g_window.openedControllers) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    g_window.openedControllers = false;
    g_window.started = false;
    g_window.headless = false;
    g_window.presentedFrames = 0;
}

bool isStarted() {
    return g_window.started;
}

bool isHeadless() {
    return g_window.started ? g_window.headless : environmentIsHeadless();
}

void setScreenSize(int width, int height) {
    if (width <= 0 || height <= 0) return;
    g_window.screenWidth = width;
    g_window.screenHeight = height;
    applyWindowedSize();
}

int screenWidth() {
    return g_window.screenWidth;
}
int screenHeight() {
    return g_window.screenHeight;
}

void setWindowCaption(const std::string& utf8) {
    g_window.caption = utf8;
    if (haveWindow()) SDL_SetWindowTitle(g_window.window, shownCaption().c_str());
}

const std::string& windowCaption() {
    return g_window.caption;
}

int setWindowMode(bool windowed) {
    if (!haveWindow()) {
        g_window.windowed = windowed;
        return 0;
    }
    if (windowed == g_window.windowed) return 0;
    if (!windowed && g_window.targetDisplay >= 0 && g_window.targetDisplay < SDL_GetNumVideoDisplays()) {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(g_window.targetDisplay, &bounds) == 0)
            SDL_SetWindowPosition(g_window.window, bounds.x, bounds.y);
    }
    if (SDL_SetWindowFullscreen(g_window.window, windowed ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
        return -1;
    g_window.windowed = windowed;
    applyWindowedSize();
    return 0;
}

bool isWindowed() {
    return g_window.windowed;
}

void setWindowSizeRate(double rate) {
    if (!(rate > 0.01) || !std::isfinite(rate)) return;
    g_window.sizeRate = rate;
    g_window.clientWidth = 0;
    g_window.clientHeight = 0;
    applyWindowedSize();
}

double windowSizeRate() {
    return g_window.sizeRate;
}

void setWindowClientSize(int width, int height) {
    if (width <= 0 || height <= 0) return;
    g_window.clientWidth = width;
    g_window.clientHeight = height;
    applyWindowedSize();
}

void getWindowClientSize(int& width, int& height) {
    detail::windowClientPoints(width, height);
}

void setWindowBorderless(bool borderless) {
    g_window.borderless = borderless;
    if (haveWindow()) SDL_SetWindowBordered(g_window.window, borderless ? SDL_FALSE : SDL_TRUE);
}

bool isWindowBorderless() {
    return g_window.borderless;
}

void setWindowResizable(bool resizable) {
    g_window.resizable = resizable;
    if (haveWindow()) SDL_SetWindowResizable(g_window.window, resizable ? SDL_TRUE : SDL_FALSE);
}

void maximizeWindow() {
    if (!g_window.started) return;
    g_window.maximized = true;
    if (haveWindow()) SDL_MaximizeWindow(g_window.window);
}

void restoreWindow() {
    if (!g_window.started) return;
    g_window.maximized = false;
    if (haveWindow()) SDL_RestoreWindow(g_window.window);
}

bool isWindowMaximized() {
    return g_window.maximized;
}

void setWindowPosition(int x, int y) {
    g_window.positionSet = true;
    g_window.positionX = x;
    g_window.positionY = y;
    if (haveWindow()) SDL_SetWindowPosition(g_window.window, x, y);
}

void getWindowPosition(int& x, int& y) {
    if (haveWindow()) {
        SDL_GetWindowPosition(g_window.window, &x, &y);
        return;
    }
    x = g_window.positionSet ? g_window.positionX : 0;
    y = g_window.positionSet ? g_window.positionY : 0;
}

void setSmoothScaling(bool smooth) {
    g_window.smooth = smooth;
}
bool isSmoothScaling() {
    return g_window.smooth;
}

void setCursorVisible(bool visible) {
    g_window.cursorVisible = visible;
    if (haveWindow()) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

bool isCursorVisible() {
    return g_window.cursorVisible;
}

void setMouseClip(bool clip) {
    g_window.mouseClip = clip;
    if (haveWindow()) SDL_SetWindowGrab(g_window.window, clip ? SDL_TRUE : SDL_FALSE);
}

bool isMouseClipped() {
    return g_window.mouseClip;
}

bool isWindowActive() {
    return g_window.started && g_window.active;
}

void injectWindowActive(bool active) {
    if (!g_window.started) return;
    g_window.active = active;
    if (!active) detail::resetInputState();
}

int displayCount() {
    if (!g_window.started) return 0;
    return std::max(0, SDL_GetNumVideoDisplays());
}

bool displayBounds(int index, int& x, int& y, int& width, int& height) {
    if (!g_window.started || index < 0 || index >= SDL_GetNumVideoDisplays()) return false;
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(index, &bounds) != 0) return false;
    x = bounds.x;
    y = bounds.y;
    width = bounds.w;
    height = bounds.h;
    return true;
}

bool displaySize(int index, int& width, int& height) {
    int x = 0;
    int y = 0;
    return displayBounds(index, x, y, width, height);
}

void setTargetDisplay(int index) {
    g_window.targetDisplay = index < 0 ? -1 : index;
}

int windowDisplayIndex() {
    if (!haveWindow()) return 0;
    return std::max(0, SDL_GetWindowDisplayIndex(g_window.window));
}

int pointerDisplayIndex() {
    return g_window.started ? displayUnderPointer() : 0;
}

int desktopColorDepth() {
    if (!g_window.started || g_window.headless) return 32;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(windowDisplayIndex(), &mode) != 0) return 32;
    // Padded formats (24 bits of colour in 32-bit pixels) count as 32, as the pixel size says.
    int bits = SDL_BYTESPERPIXEL(mode.format) * 8;
    return bits > 0 ? bits : 32;
}

void focusWindow() {
    if (!haveWindow()) return;
    SDL_RaiseWindow(g_window.window);
    SDL_SetWindowInputFocus(g_window.window);
}

void presentFrame(const uint32_t* argbPremultiplied, int width, int height, int pitchBytes, bool smooth) {
    if (!g_window.started || !argbPremultiplied || width <= 0 || height <= 0) return;
    if (pitchBytes < width * 4) return;
    ++g_window.presentedFrames;
    detail::showFrame(g_window.surface, argbPremultiplied, width, height, pitchBytes, smooth);
}

int64_t presentedFrameCount() {
    return g_window.presentedFrames;
}

void windowToScreen(double windowX, double windowY, int& screenX, int& screenY) {
    int clientWidth = 0;
    int clientHeight = 0;
    detail::windowClientPoints(clientWidth, clientHeight);
    SDL_Rect target = detail::fitRect(clientWidth, clientHeight, g_window.screenWidth, g_window.screenHeight);
    screenX = static_cast<int>(std::floor((windowX - target.x) * g_window.screenWidth / target.w));
    screenY = static_cast<int>(std::floor((windowY - target.y) * g_window.screenHeight / target.h));
}

void rememberProgramArguments(int argc, char** argv, int firstToken) {
    ProgramArguments& saved = programArguments();
    saved.arguments.clear();
    for (int i = 0; i < argc && argv && argv[i]; ++i) saved.arguments.emplace_back(argv[i]);
    saved.firstToken = static_cast<size_t>(std::clamp(firstToken, 1, std::max(argc, 1)));
}

int restartProgram() {
    ProgramArguments& saved = programArguments();
    if (saved.arguments.empty()) return -1;
    shutDown();
    // The new process is handed the game folder's place kept for this run, a copy of its descriptor
    // that stays open across the exec (the only one; the kept one closes there), so that whatever
    // stands at the game folder's old path, or at the path it was started with, is never played. Its
    // current folder is "/", so that neither the dynamic loader nor a library of the new process ever
    // looks a name up in the game folder. The path as this run knew it only names the folder in
    // messages.
    const int kept = gameFolderDescriptor();
    const int handed = kept < 0 ? -1 : fcntl(kept, F_DUPFD, 3);
    if (handed < 0 || !leaveCurrentFolder()) {
        if (handed >= 0) close(handed);
        std::fprintf(stderr, "quorvel: restart failed: the game folder cannot be handed over\n");
        return -1;
    }
    std::vector<std::string> arguments = {saved.arguments[0],
                                          gameFolderHandOverArgument(handed, gameFolderName())};
    arguments.insert(arguments.end(), saved.arguments.begin() + static_cast<std::ptrdiff_t>(saved.firstToken),
                     saved.arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    execv("/proc/self/exe", argv.data());
    const int error = errno;
    close(handed);
    std::fprintf(stderr, "quorvel: restart failed: %s\n", std::strerror(error));
    return -1;
}

}  // namespace platform
