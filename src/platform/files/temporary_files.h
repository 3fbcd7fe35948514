#pragma once
// The temporary files of replacements (whole_file_writes.cpp) and the marks of files written in place
// of another (exclusive_file.cpp): their names, which tell a name of this program from any other file
// and whose target it is, the lock that tells a live writer's, and the sweeps that remove what killed
// writers left. Not for use outside the platform.
#include <sys/stat.h>

#include <string>
#include <string_view>

namespace platform {

// What a name with the program's check stands for. A temporary ("<stem>.tmp-...") is a replacement's
// file before it takes its target's name. A mark ("<stem>.own-...") is a second name of a file that
// stands at its target's name while its writer writes it: a sweep that finds a mark its writer left
// removes the file at the target's name too, where that is the same file and the name is one a mark may
// stand for (isMarkableName), and nothing else ever does. The check is worked out from the name, so a
// mark that another program makes for a file of such a name takes that file all the same.
enum class CheckedName { Temporary, Mark };

// Whether a mark may stand for a file of the name: a download's temporary file, "<file>_tmp" with a
// number of up to ten digits after it or none.
bool isMarkableName(std::string_view name);

// Locks a temporary file for as long as its writer keeps it open: a sweep (of this process or
// another) leaves a locked temporary alone. Never waits. False when the lock cannot be taken.
bool lockTemporary(int file);
// Gives the unnamed file (already locked) the first free temporary name for the target `name` in the
// folder. The file is linked through its /proc entry, which needs no privilege (a link by the
// descriptor itself does).
bool nameTemporary(int file, int parent, std::string_view name, std::string& temporary);
// Gives the file at `from` in the folder a second name, the first free temporary name for the target
// `name` there (a hard link). False (errno set) when the folder refuses it.
bool linkTemporary(int parent, const std::string& from, std::string_view name, std::string& temporary);
// A new file for the target `name` in the folder under a name of the given kind, named and locked from
// the start; -1, `temporary` empty, when none can be made.
int createNamedTemporary(int parent, std::string_view name, std::string& temporary,
                         CheckedName kind = CheckedName::Temporary);
// Whether the name in the folder still stands for the file (device and inode), not followed through a
// link.
bool nameHolds(int parent, const char* name, const struct stat& info);
// Tells of a write into the open folder (`folder`, what fstat told of it). The first write into a
// folder in a run has the temporaries that killed writers left there removed, off the calling thread.
void sweepFolderOnFirstWrite(int parent, const struct stat& folder);

}  // namespace platform
