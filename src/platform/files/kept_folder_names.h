#pragma once
// The case-insensitive lookup of a name in a folder (used by the file calls of files.h). Each folder's
// names are kept between lookups, so that a name missing from a big folder costs a look in memory, not
// a listing of the folder. What is kept follows the kernel's change events (folder_change_events.h): before a
// lookup answers from kept names, the events queued are applied to the folders they name, whichever
// process made the changes, this one included; each at a cost that does not grow with the folder or
// with the changes before it, and only those queued when the lookup began, so that no storm of changes
// holds a lookup. A folder on a file system whose changes the kernel does not all hear of (network and
// FUSE file systems), or one that no watch can be set on (the system's limit reached; a watch is tried
// again after some lookups), keeps nothing and is listed at each lookup.
// A name the events leave unsure (two moves that may be an exchange) is looked for in the folder by
// the lookups that ask for it, until a change of it is told.
// A lookup that lists a folder answers with the changes told while it was read applied; where no
// change is told, from a listing during which the folder's change time stood still (it lists the folder
// at most three times). A listing that fails part-way keeps nothing.
// A folder whose names pass the bound keeps, instead of its names, their hashes and their positions in
// the folder, reads a matching name back from its position, and keeps the names added since as names.
// What is kept has a bound in bytes, and takes at most a quarter of the watches the process may have;
// the least recently used folders go first. Safe on any thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The first name in byte order in the folder ("" for the current folder) that equals the wanted name
// apart from letter case (as name_folding.h folds it); false when there is none or the folder cannot be
// read. The folder's path is taken from the base folder's descriptor (AT_FDCWD for the current folder;
// with another base "" names the base itself), so that only the part below the base counts against the
// system's limit on a path's length.
bool findNameIgnoringCase(int base, const std::string& folder, std::string_view wanted, std::string& found);

// Tests set how many bytes of names a folder may keep as names before it keeps hashes instead (0 gives
// back the default).
void setFolderNamesBoundForTests(std::size_t bytes);
// Tests let this process set only so many more watches on folders, as if the system's limit were
// reached then (SIZE_MAX gives back no limit of our own).
void allowFolderWatchesForTests(std::size_t more);
// The watches that kept folders may take, from the files that tell the limits of watches that hold for
// this process (a quarter of the smallest number they hold; tests give files of their own).
std::size_t folderWatchShareForTests(const std::vector<std::string>& limitFiles);
// Tests act when a folder's names have been read for a lookup, before the listing is kept and the lookup
// answered (none by default).
void setFolderListedObserverForTests(void (*observer)());
// Tests make each listing of a folder fail with EIO after so many entries, as a disk that fails part-way
// would (SIZE_MAX gives back listings that do not fail).
void failFolderListingsForTests(std::size_t afterEntries);

}  // namespace platform
