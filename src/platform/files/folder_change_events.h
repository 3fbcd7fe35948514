#pragma once
// The kernel's change events for folders (inotify), which the kept names of kept_folder_names.cpp follow: one
// descriptor for the process, non-blocking and close-on-exec, made at first use; a watch on each folder
// whose names are kept. Not locked: the caller holds its own lock around every call.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class FolderEventKind {
    NameAdded,     // an entry created, linked or moved in
    NameRemoved,   // an entry removed or moved out
    FolderGone,    // the folder itself removed, moved or unmounted
    WatchEnded,    // the watch is gone (removed by this process, or by the kernel after the above)
    NamesUnknown,  // events that leave a name's presence unknown (maybe an exchange of two names)
    Overflow,      // the kernel's queue ran over: events were lost, for every folder
};

struct FolderEvent {
    FolderEventKind kind;
    int watch;              // -1 for an overflow
    std::string_view name;  // for NameAdded, NameRemoved and NamesUnknown
};

// False when the file system of the open folder is one whose changes made elsewhere the kernel does not
// report (network and FUSE file systems): its names must not be kept.
bool folderReportsEveryChange(int folderDescriptor);

// Watches the folder open at the descriptor (any open); the watch, or -1 when none can be set (the
// system's limit of watches reached, no descriptor for events).
int watchFolder(int folderDescriptor);
void unwatchFolder(int watch);

// Reads the events queued when it is called (not those queued meanwhile, so that it ends however fast
// folders change) and hands each to the handler, in the order the kernel queued them. An event's name
// lasts only for the call. Two names exchanged (renameat2 with RENAME_EXCHANGE) are told as two moves,
// just like two renames one after the other, which would leave one name out: where the moves may be an
// exchange the folder that would keep a wrong name is told NamesUnknown with that name. Past 1 MiB of
// events queued, none is read: every watch ends with the descriptor and Overflow is told.
void readFolderEvents(void (*handler)(const FolderEvent& event));

// How many events have been read (tests count them).
std::uint64_t folderEventsRead();

// An event as the kernel queued it (inotify's watch, mask, cookie and name).
struct RawFolderEvent {
    int watch;
    std::uint32_t mask;
    std::uint32_t cookie;
    std::string name;
};
// Tests get the events of each read before they are told, and may put them in another order, as the
// kernel may queue the events of one folder among those of another that changes at the same time (none
// by default).
void setFolderEventsOrderForTests(void (*reorder)(std::vector<RawFolderEvent>& events));

// Tests set how many bytes of events queued a read takes before it ends every watch instead (0 gives
// back the default).
void boundFolderEventsReadForTests(std::size_t bytes);

// In a child made by fork: the descriptor is shared with the parent, whose events it must not take.
// Forgets it (the parent's watches untouched), so that the child makes its own at next use.
void leaveFolderEventsToParent();

}  // namespace platform
