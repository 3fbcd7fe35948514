#include "platform/folder_events.h"

#include <sys/inotify.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <string>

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

// What the last event read was, as far as it concerns moves. An exchange of two names (renameat2 with
// RENAME_EXCHANGE) is told as two moves one after the other, "a" to "b" and then "b" to "a", just as two
// renames are; taken in order they leave "b" out although both names remain. So a name moved in and at
// once moved out again under another cookie makes the folder's names unknown, unless the move in came
// with its move out ("a" to "b") and the second move then turns out to go anywhere but back to "a".
struct Half {
    int watch = -1;
    std::string name;
};
struct LastMove {
    enum { None, Out, In } kind = None;
    int watch = -1;
    std::uint32_t cookie = 0;
    std::string name;
    Half pairedOut;        // a move in: its move out, when that came right before it
    Half backTo;           // a move out that may be the second half of an exchange: where it would go
    int unsureWatch = -1;  // and the folder whose names the exchange would leave wrong
};
LastMove g_last;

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

// Tells the raw event to the handler as what it means for the folder's names, with the exchanges of two
// names made out (see LastMove).
void tellEvent(const inotify_event& raw, std::string_view name, void (*handler)(const FolderEvent& event)) {
    LastMove next;
    FolderEvent event{FolderEventKind::WatchEnded, raw.wd, name};
    bool unsureAfter = false;
    if ((raw.mask & IN_Q_OVERFLOW) != 0) {
        event.kind = FolderEventKind::Overflow;
    } else if ((raw.mask & IN_IGNORED) != 0) {
        event.kind = FolderEventKind::WatchEnded;
    } else if ((raw.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) != 0) {
        event.kind = FolderEventKind::FolderGone;
    } else if ((raw.mask & IN_MOVED_FROM) != 0) {
        event.kind = FolderEventKind::NameRemoved;
        if (g_last.kind == LastMove::In && g_last.watch == raw.wd && g_last.name == name &&
            g_last.cookie != raw.cookie) {
            if (g_last.pairedOut.watch < 0) {
                event.kind = FolderEventKind::NamesUnknown;
            } else {
                next.backTo = g_last.pairedOut;
                next.unsureWatch = raw.wd;
            }
        }
        next.kind = LastMove::Out;
    } else if ((raw.mask & IN_MOVED_TO) != 0) {
        event.kind = FolderEventKind::NameAdded;
        unsureAfter = g_last.kind == LastMove::Out && g_last.cookie == raw.cookie &&
                      g_last.backTo.watch == raw.wd && g_last.backTo.name == name;
        if (g_last.kind == LastMove::Out && g_last.cookie == raw.cookie)
            next.pairedOut = Half{g_last.watch, g_last.name};
        next.kind = LastMove::In;
    } else if ((raw.mask & (IN_CREATE | IN_DELETE)) != 0) {
        event.kind = (raw.mask & IN_CREATE) != 0 ? FolderEventKind::NameAdded : FolderEventKind::NameRemoved;
    } else {
        g_last = LastMove{};
        return;
    }
    if (next.kind != LastMove::None) {
        next.watch = raw.wd;
        next.cookie = raw.cookie;
        next.name.assign(name);
    }
    const int unsureWatch = g_last.unsureWatch;
    g_last = std::move(next);
    handler(event);
    if (unsureAfter) handler(FolderEvent{FolderEventKind::NamesUnknown, unsureWatch, {}});
}

}  // namespace

void readFolderEvents(void (*handler)(const FolderEvent& event)) {
    if (g_descriptor < 0) return;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t size = read(g_descriptor, buffer, sizeof buffer);
        if (size < 0 && errno == EINTR) continue;
        if (size <= 0) return;
        for (ssize_t offset = 0; offset < size;) {
            inotify_event raw;
            std::memcpy(&raw, buffer + offset, sizeof raw);
            const char* name = buffer + offset + sizeof raw;
            offset += static_cast<ssize_t>(sizeof raw + raw.len);
            g_eventsRead.fetch_add(1, std::memory_order_relaxed);
            tellEvent(raw, raw.len > 0 ? std::string_view(name, strnlen(name, raw.len)) : std::string_view(),
                      handler);
        }
    }
}

std::uint64_t folderEventsRead() {
    return g_eventsRead.load(std::memory_order_relaxed);
}

void leaveFolderEventsToParent() {
    if (g_descriptor >= 0) close(g_descriptor);
    g_descriptor = -1;
    g_last = LastMove{};
}

}  // namespace platform
