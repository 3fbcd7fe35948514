#include "platform/files/folder_change_events.h"

#include <limits.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace platform {

namespace {

// The file systems whose folders change without the kernel hearing of it: another machine, or a
// user-space server, changes them. Their f_type numbers from statfs.
constexpr unsigned long kWithoutEvents[] = {
    0x6969,      // NFS
    0x517B,      // SMB
    0xFF534D42,  // CIFS
    0xFE534D42,  // SMB2 and SMB3
    0x65735546,  // FUSE (sshfs, virtiofs, rclone, cloud drives, ...)
    0x01021997,  // 9p
    0x00C36400,  // Ceph
    0x5346414F,  // AFS
    0x6B414653,  // kAFS
    0x73757245,  // Coda
    0x564C,      // NCP
    0x01161970,  // GFS2
    0x7461636F,  // OCFS2
    0x0BD00BD0,  // Lustre
    0x20030528,  // OrangeFS
};

// Entries created, removed and moved in or out, and the folder itself removed or moved. The kernel adds
// the watch's end (IN_IGNORED), an unmount and an overflow of its queue by itself.
constexpr std::uint32_t kWatchedEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

int g_descriptor = -1;
std::atomic<std::uint64_t> g_eventsRead{0};
// The most bytes of events a read of the queue takes (some 16,000 events of names of 40 bytes).
constexpr std::size_t kMostBytesRead = 1u << 20;
std::atomic<std::size_t> g_mostBytesRead{kMostBytesRead};

// The moves, as far as exchanges need them. An exchange of two names (renameat2 with RENAME_EXCHANGE)
// is told as two moves, "a" to "b" and then "b" to "a", each a move out and a move in of one cookie,
// just as two renames are; taken in order they leave "b" out although both names remain. The kernel
// tells both moves while it holds both folders, so no other event of those folders comes between
// them; events of other folders may (the moved folder's own IN_MOVE_SELF, changes elsewhere at the same
// time). So a move out of a name that the folder's last event moved in, under another cookie, may be
// the second half of an exchange: when the first half's move out is known (the pair of its cookie) and
// this move turns out not to go back to it, it is a rename; otherwise the folder's names are unknown.
struct MoveOut {
    int watch;
    std::uint32_t cookie;
    std::string name;
};
// Moves out whose move in has not been read yet, the latest last. The move in follows at once unless
// the name went out of every watched folder, so only the latest few are kept.
constexpr std::size_t kMovesOutKept = 64;
std::vector<MoveOut> g_movesOut;

// A folder's last event, when that was a move in, and where it came from (watch -1: not known).
struct MoveIn {
    std::uint32_t cookie;
    std::string name;
    MoveOut from;
};
std::map<int, MoveIn> g_lastMoveIn;

// A move out that may be an exchange's second half: its cookie, where the exchange's second half would
// go, and the folder and name that the exchange would leave wrong (the name moved in and out again,
// which an exchange leaves in place). Each is decided by its move in, or, when none came by the end of
// the events read, taken as unsure.
struct MaybeExchange {
    std::uint32_t cookie;
    int backWatch;
    std::string backName;
    int unsureWatch;
    std::string unsureName;
};
std::vector<MaybeExchange> g_maybeExchanges;
// Whether the last event read was a move out: its move in is queued right after it.
bool g_lastWasMoveOut = false;

std::atomic<void (*)(std::vector<RawFolderEvent>&)> g_reorder{nullptr};

void forgetMoves() {
    g_lastWasMoveOut = false;
    g_movesOut.clear();
    g_lastMoveIn.clear();
    g_maybeExchanges.clear();
}

int eventsDescriptor() {
    if (g_descriptor < 0) g_descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    return g_descriptor;
}

}  // namespace

bool folderReportsEveryChange(int folderDescriptor) {
    struct statfs info {};
    if (fstatfs(folderDescriptor, &info) != 0) return false;
    const unsigned long type = static_cast<unsigned long>(info.f_type) & 0xFFFFFFFFul;
    return std::find(std::begin(kWithoutEvents), std::end(kWithoutEvents), type) == std::end(kWithoutEvents);
}

int watchFolder(int folderDescriptor) {
    const int events = eventsDescriptor();
    if (events < 0) return -1;
    // Through the descriptor's entry in /proc: the folder that was opened, wherever it is now.
    const std::string self = "/proc/self/fd/" + std::to_string(folderDescriptor);
    return inotify_add_watch(events, self.c_str(), kWatchedEvents);
}

void unwatchFolder(int watch) {
    if (g_descriptor >= 0 && watch >= 0) inotify_rm_watch(g_descriptor, watch);
}

namespace {

// The move out of the cookie, taken from those waiting for their move in (watch -1 when not known).
MoveOut takeMoveOut(std::uint32_t cookie) {
    const auto at = std::find_if(g_movesOut.begin(), g_movesOut.end(),
                                 [&](const MoveOut& out) { return out.cookie == cookie; });
    if (at == g_movesOut.end()) return MoveOut{-1, 0, {}};
    MoveOut found = std::move(*at);
    g_movesOut.erase(at);
    return found;
}

// Tells the raw event to the handler as what it means for the folder's names, with the exchanges of two
// names made out (see MoveOut).
void tellEvent(const RawFolderEvent& raw, void (*handler)(const FolderEvent& event)) {
    g_lastWasMoveOut = (raw.mask & IN_MOVED_FROM) != 0;
    if ((raw.mask & IN_Q_OVERFLOW) != 0) {
        // Every folder is listed again: nothing told before counts.
        forgetMoves();
        handler(FolderEvent{FolderEventKind::Overflow, -1, {}});
        return;
    }
    // The folder's last event is this one from now on.
    const auto lastIn = g_lastMoveIn.find(raw.watch);
    MoveIn last;
    const bool lastWasMoveIn = lastIn != g_lastMoveIn.end();
    if (lastWasMoveIn) {
        last = std::move(lastIn->second);
        g_lastMoveIn.erase(lastIn);
    }
    int unsureWatch = -1;
    std::string unsureName;
    // Set by every branch that tells the event; an event of no kind below is not told.
    FolderEventKind kind;
    if ((raw.mask & IN_IGNORED) != 0) {
        kind = FolderEventKind::WatchEnded;
    } else if ((raw.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) != 0) {
        kind = FolderEventKind::FolderGone;
    } else if ((raw.mask & IN_MOVED_FROM) != 0) {
        kind = FolderEventKind::NameRemoved;
        if (lastWasMoveIn && last.name == raw.name && last.cookie != raw.cookie) {
            if (last.from.watch < 0) {
                kind = FolderEventKind::NamesUnknown;
            } else {
                g_maybeExchanges.push_back(
                    {raw.cookie, last.from.watch, last.from.name, raw.watch, raw.name});
            }
        }
        if (g_movesOut.size() >= kMovesOutKept) g_movesOut.erase(g_movesOut.begin());
        g_movesOut.push_back({raw.watch, raw.cookie, raw.name});
    } else if ((raw.mask & IN_MOVED_TO) != 0) {
        kind = FolderEventKind::NameAdded;
        const auto maybe = std::find_if(g_maybeExchanges.begin(), g_maybeExchanges.end(),
                                        [&](const MaybeExchange& m) { return m.cookie == raw.cookie; });
        if (maybe != g_maybeExchanges.end()) {
            if (maybe->backWatch == raw.watch && maybe->backName == raw.name) {
                unsureWatch = maybe->unsureWatch;
                unsureName = std::move(maybe->unsureName);
            }
            g_maybeExchanges.erase(maybe);
        }
        g_lastMoveIn[raw.watch] = MoveIn{raw.cookie, raw.name, takeMoveOut(raw.cookie)};
    } else if ((raw.mask & (IN_CREATE | IN_DELETE)) != 0) {
        kind = (raw.mask & IN_CREATE) != 0 ? FolderEventKind::NameAdded : FolderEventKind::NameRemoved;
    } else {
        return;
    }
    handler(FolderEvent{kind, raw.watch, raw.name});
    if (unsureWatch >= 0) handler(FolderEvent{FolderEventKind::NamesUnknown, unsureWatch, unsureName});
}

// Tells every event of the buffer read.
void tellEvents(const char* buffer, ssize_t size, void (*handler)(const FolderEvent& event)) {
    std::vector<RawFolderEvent> events;
    for (ssize_t offset = 0; offset < size;) {
        inotify_event raw;
        std::memcpy(&raw, buffer + offset, sizeof raw);
        const char* name = buffer + offset + sizeof raw;
        offset += static_cast<ssize_t>(sizeof raw + raw.len);
        g_eventsRead.fetch_add(1, std::memory_order_relaxed);
        events.push_back({raw.wd, raw.mask, raw.cookie,
                          raw.len > 0 ? std::string(name, strnlen(name, raw.len)) : std::string()});
    }
    if (auto reorder = g_reorder.load(std::memory_order_relaxed)) reorder(events);
    for (const RawFolderEvent& event : events) tellEvent(event, handler);
}

// The descriptor goes with every watch and every event queued, and everything kept is listed again, as
// after an overflow of the kernel's queue: for more events than a lookup is to apply, and for events
// that cannot be counted or read.
void dropEveryWatch(void (*handler)(const FolderEvent& event)) {
    close(g_descriptor);
    g_descriptor = -1;
    forgetMoves();
    handler(FolderEvent{FolderEventKind::Overflow, -1, {}});
}

// Reads events, up to about so many bytes, and tells them; the bytes read (0 once none are left, or
// once the events could not be read and every watch went).
std::size_t readAndTell(std::size_t bytes, void (*handler)(const FolderEvent& event)) {
    if (g_descriptor < 0) return 0;
    alignas(inotify_event) char buffer[16384];
    // Never less than one event of the longest name, which a read must hold whole.
    const std::size_t size = std::min(sizeof buffer, std::max(bytes, sizeof(inotify_event) + NAME_MAX + 1));
    ssize_t read;
    do {
        read = ::read(g_descriptor, buffer, size);
    } while (read < 0 && errno == EINTR);
    if (read < 0 && errno != EAGAIN) dropEveryWatch(handler);
    if (read <= 0) return 0;
    tellEvents(buffer, read, handler);
    return static_cast<std::size_t>(read);
}

}  // namespace

void readFolderEvents(void (*handler)(const FolderEvent& event)) {
    if (g_descriptor < 0) return;
    // Only the events queued now: while another program changes a folder faster than its events are
    // told, a lookup that read until none are left would never end.
    int queued = 0;
    if (ioctl(g_descriptor, FIONREAD, &queued) != 0 || queued < 0 ||
        static_cast<std::size_t>(queued) > g_mostBytesRead.load(std::memory_order_relaxed)) {
        dropEveryWatch(handler);
        return;
    }
    for (std::size_t left = static_cast<std::size_t>(queued); left > 0;) {
        const std::size_t read = readAndTell(left, handler);
        if (read == 0) break;
        left -= std::min(left, read);
    }
    // A move is queued as its move out and then its move in (the name gone from one place already in
    // the other), and so is the second half of an exchange right after the first, but the count above
    // may fall between them: a read or two more take the rest, which the kernel queues at once.
    for (int more = 0; more < 2 && (g_lastWasMoveOut || !g_maybeExchanges.empty()); ++more)
        readAndTell(SIZE_MAX, handler);
    // A move out of every watched folder has no move in: not waited for again.
    g_lastWasMoveOut = false;
    // A possible exchange whose second move in was not read: its move in may yet come, or never (the
    // folder it would go back to no longer watched). Until then the name cannot be told.
    for (const MaybeExchange& maybe : g_maybeExchanges)
        handler(FolderEvent{FolderEventKind::NamesUnknown, maybe.unsureWatch, maybe.unsureName});
    g_maybeExchanges.clear();
}

std::uint64_t folderEventsRead() {
    return g_eventsRead.load(std::memory_order_relaxed);
}

void leaveFolderEventsToParent() {
    if (g_descriptor >= 0) close(g_descriptor);
    g_descriptor = -1;
    forgetMoves();
}

void setFolderEventsOrderForTests(void (*reorder)(std::vector<RawFolderEvent>& events)) {
    g_reorder.store(reorder, std::memory_order_relaxed);
}

void boundFolderEventsReadForTests(std::size_t bytes) {
    g_mostBytesRead.store(bytes == 0 ? kMostBytesRead : bytes, std::memory_order_relaxed);
}

}  // namespace platform
