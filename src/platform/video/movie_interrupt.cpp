#include "platform/video/movie_interrupt.h"

#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <mutex>

namespace platform::video {

namespace {

volatile sig_atomic_t g_quitSignal = 0;
struct sigaction g_previous[2];
constexpr int kSignals[2] = {SIGINT, SIGTERM};

// Notes the signal and hands it on to whoever handled it before (the window system, which turns it
// into its quit event), or to the default action when nobody did.
void onQuitSignal(int number) {
    g_quitSignal = 1;
    for (int i = 0; i < 2; ++i) {
        if (kSignals[i] != number) continue;
        const struct sigaction& before = g_previous[i];
        if (before.sa_flags & SA_SIGINFO) {
            if (before.sa_sigaction != nullptr) before.sa_sigaction(number, nullptr, nullptr);
        } else if (before.sa_handler == SIG_DFL) {
            signal(number, SIG_DFL);
            raise(number);
        } else if (before.sa_handler != SIG_IGN && before.sa_handler != nullptr) {
            before.sa_handler(number);
        }
    }
}

}  // namespace

void watchQuitSignals() {
    // Looked at on every call: a handler installed over this one since (a restarted window system)
    // is chained in turn. The signals wait while the chain changes.
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    sigset_t quitSignals, before;
    sigemptyset(&quitSignals);
    for (int number : kSignals) sigaddset(&quitSignals, number);
    pthread_sigmask(SIG_BLOCK, &quitSignals, &before);
    for (int i = 0; i < 2; ++i) {
        struct sigaction now {};
        if (sigaction(kSignals[i], nullptr, &now) != 0) continue;
        if (!(now.sa_flags & SA_SIGINFO) && now.sa_handler == onQuitSignal) continue;
        struct sigaction mine {};
        mine.sa_handler = onQuitSignal;
        sigemptyset(&mine.sa_mask);
        mine.sa_flags = SA_RESTART;
        g_previous[i] = now;
        sigaction(kSignals[i], &mine, nullptr);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

bool quitSignalled() {
    return g_quitSignal != 0;
}

bool timeLimitsLiftedForTheRun() {
    static const bool lifted = std::getenv("QUORVEL_NO_MOVIE_TIME_LIMIT") != nullptr;
    return lifted;
}

void MovieInterrupt::allow(std::chrono::steady_clock::duration limit) {
    timedOut.store(false, std::memory_order_relaxed);
    const auto end =
        noTimeLimit ? std::chrono::steady_clock::time_point::max() : std::chrono::steady_clock::now() + limit;
    deadline.store(end.time_since_epoch().count(), std::memory_order_relaxed);
}

int MovieInterrupt::check(void* self) {
    auto* interrupt = static_cast<MovieInterrupt*>(self);
    if (g_quitSignal != 0 || interrupt->cancelled.load(std::memory_order_relaxed)) return 1;
    if (std::chrono::steady_clock::now().time_since_epoch().count() > interrupt->deadline.load(std::memory_order_relaxed)) {
        interrupt->timedOut.store(true, std::memory_order_relaxed);
        return 1;
    }
    return 0;
}

}  // namespace platform::video
