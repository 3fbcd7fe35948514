#pragma once
// The temporary files of replacements (whole_file_writes.cpp): their names, which tell a temporary of
// this program from any other file and whose target it is, the lock that tells a live writer's, and
// the sweeps that remove what killed writers left. Not for use outside the platform.
#include <sys/stat.h>

#include <string>
#include <string_view>

namespace platform {

// Locks a temporary file for as long as its writer keeps it open: a sweep (of this process or
// another) leaves a locked temporary alone. Never waits. False when the lock cannot be taken.
bool lockTemporary(int file);
// Gives the unnamed file (already locked) the first free temporary name for the target `name` in the
// folder. The file is linked through its /proc entry, which needs no privilege (a link by the
// descriptor itself does).
bool nameTemporary(int file, int parent, std::string_view name, std::string& temporary);
// A new temporary file for the target `name` in the folder, named and locked from the start (file
// systems without unnamed files); -1, `temporary` empty, when none can be made.
int createNamedTemporary(int parent, std::string_view name, std::string& temporary);
// Tells of a write into the open folder (`folder`, what fstat told of it). The first write into a
// folder in a run has the temporaries that killed writers left there removed, off the calling thread.
void sweepFolderOnFirstWrite(int parent, const struct stat& folder);

}  // namespace platform
