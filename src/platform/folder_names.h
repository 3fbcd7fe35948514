#pragma once
// The case-insensitive lookup of a name in a folder (used by the file calls of files.h). Each folder's
// names are kept between lookups, so that a name missing from a big folder costs a look in memory, not
// a listing of the folder: the names are listed again when the folder's modification time changes, and
// forgotten whenever this program adds, removes or renames an entry. Two changes within one tick of the
// file system's clock can leave the time as it was, so a folder changed in the last seconds is listed
// at each lookup until it has been still for a while. What is kept has a bound; the least recently used
// folders go first. Safe on any thread.
#include <string>
#include <string_view>

namespace platform {

// The first name in byte order in the folder ("" for the current folder) that equals the wanted name
// apart from ASCII letter case; false when there is none or the folder cannot be read.
bool findNameIgnoringCase(const std::string& folder, std::string_view wanted, std::string& found);

// Forgets what is kept of the folder open at the descriptor, whose entries this program just changed.
void forgetFolderNames(int folderDescriptor);
// The same for the folder that holds the path (its last component removed).
void forgetFolderNamesAbove(const std::string& path);

}  // namespace platform
