/*
 * Drains SDL's queue and hands each event to the part of the platform that keeps its state, then
 * to the optional observer. One closing flag, shared by the functions here, is raised by a quit
 * event, by the main window's end or by request. The pump reports that flag, while a separate
 * check peeks at the queue for a coming quit without consuming anything.
 */
#include "platform/events.h"

#include <SDL.h>

#include "platform/events_internal.h"
#include "platform/window.h"

namespace platform {
namespace {

bool g_closing = false;
bool g_runWhileInactive = true;
EventObserver g_observer = nullptr;
void* g_observerUser = nullptr;

void dispatch(const SDL_Event& event) {
    // The second window's clicks and close box are its own: they are not the game's mouse.
    if (detail::onSideWindowEvent(event)) {
        if (g_observer) g_observer(&event, g_observerUser);
        return;
    }
    switch (event.type) {
        case SDL_QUIT:
            g_closing = true;
            break;
        case SDL_WINDOWEVENT:
        case SDL_SYSWMEVENT:
            // A false result leaves the flag alone, so a later window event cannot undo an earlier
            // close.
            if (detail::onWindowEvent(event)) g_closing = true;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEWHEEL:
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION:
            detail::onInputEvent(event);
            break;
        case SDL_JOYDEVICEADDED:
        case SDL_JOYDEVICEREMOVED:
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
        case SDL_CONTROLLERAXISMOTION:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            detail::onGamepadEvent(event);
            break;
        case SDL_TEXTINPUT:
        case SDL_TEXTEDITING:
        case SDL_TEXTEDITING_EXT:
            detail::onTextInputEvent(event);
            break;
        default:
            break;
    }
    if (g_observer) g_observer(&event, g_observerUser);
}

}  // namespace

namespace detail {
void resetEventState() {
    g_closing = false;
}
}  // namespace detail

namespace {
// SDL allocates the text of an extended editing event and leaves freeing it to the receiver. It is
// freed here, after dispatch, so that the handlers and the observer can still read it and the
// early return for the second window does not leak it. An observer must not keep the pointer.
void handle(SDL_Event& event) {
    dispatch(event);
    if (event.type == SDL_TEXTEDITING_EXT && event.editExt.text) SDL_free(event.editExt.text);
}
}  // namespace

int processMessages() {
    if (isStarted()) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) handle(event);
        while (!g_runWhileInactive && !g_closing && isStarted() && !isHeadless() && !isWindowActive()) {
            // The timeout lets the loop check its conditions again at least every 100 ms, even
            // when no event arrives.
            if (SDL_WaitEventTimeout(&event, 100)) handle(event);
        }
    }
    return g_closing ? -1 : 0;
}

void setRunWhileInactive(bool run) {
    g_runWhileInactive = run;
}

bool runsWhileInactive() {
    return g_runWhileInactive;
}

bool isClosing() {
    return g_closing;
}

// An inactive wait ends at its next check of the flag.
void requestClose() {
    g_closing = true;
}

bool quitRequested() {
    if (!isStarted()) return false;
    if (g_closing) return true;
    SDL_PumpEvents();
    // Without a buffer the peek only counts the matching events.
    if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0) return true;
    const unsigned mainWindow = detail::mainWindowId();
    // With no main window, only the flag and SDL_QUIT can tell of a quit.
    if (mainWindow == 0) return false;
    SDL_Event events[64];
    // A failed peek returns a negative count, which the loop below treats as no events.
    int count = SDL_PeepEvents(events, 64, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    for (int i = 0; i < count; ++i)
        if (events[i].window.windowID == mainWindow && events[i].window.event == SDL_WINDOWEVENT_CLOSE)
            return true;
    // The window destroyed by another program, among the window system's own events.
    count = SDL_PeepEvents(events, 64, SDL_PEEKEVENT, SDL_SYSWMEVENT, SDL_SYSWMEVENT);
    for (int i = 0; i < count; ++i)
        if (detail::destroysMainWindow(events[i])) return true;
    return false;
}

// There is one slot: a new observer replaces the one before, together with its user pointer.
void setEventObserver(EventObserver observer, void* user) {
    g_observer = observer;
    g_observerUser = user;
}

}  // namespace platform
