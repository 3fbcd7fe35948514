#pragma once
// The kernel's change events for folders (inotify), which the kept names of folder_names.cpp follow: one
// descriptor for the process, non-blocking and close-on-exec, made at first use; a watch on each folder
// whose names are kept. Not locked: the caller holds its own lock around every call.
#include <cstdint>
#include <string_view>

namespace platform {

enum class FolderEventKind {
    NameAdded,     // an entry created, linked or moved in
    NameRemoved,   // an entry removed or moved out
    FolderGone,    // the folder itself removed, moved or unmounted
    WatchEnded,    // the watch is gone (removed by this process, or by the kernel after the above)
    NamesUnknown,  // events that do not tell the names apart (an exchange of two names)
    Overflow,      // the kernel's queue ran over: events were lost, for every folder
};

struct FolderEvent {
    FolderEventKind kind;
    int watch;              // -1 for an overflow
    std::string_view name;  // for NameAdded and NameRemoved
};

// False when the file system of the open folder is one whose changes made elsewhere the kernel does not
// report (network and FUSE file systems): its names must not be kept.
bool folderReportsEveryChange(int folderDescriptor);

// Watches the folder open at the descriptor (any open); the watch, or -1 when none can be set (the
// system's limit of watches reached, no descriptor for events).
int watchFolder(int folderDescriptor);
void unwatchFolder(int watch);

// Reads every event pending and hands each to the handler, in the order the kernel queued them. An
// event's name lasts only for the call.
void readFolderEvents(void (*handler)(const FolderEvent& event));

// How many events have been read (tests count them).
std::uint64_t folderEventsRead();

// In a child made by fork: the descriptor is shared with the parent, whose events it must not take.
// Forgets it (the parent's watches untouched), so that the child makes its own at next use.
void leaveFolderEventsToParent();

}  // namespace platform
