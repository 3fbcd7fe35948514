#pragma once
// The case-insensitive lookup of a name in a folder (used by the file calls of files.h). Each folder's
// names are kept between lookups, so that a name missing from a big folder costs a look in memory, not
// a listing of the folder. The entries this program adds, removes or renames are entered in or taken
// out of what is kept; a change from outside is told by the folder's modification and change times
// (with their nanoseconds), its size and its link count, and the folder is listed again for it (once
// more when that listing was made within the tick of the file system's clock that stamped the change).
// A folder whose names pass the bound keeps, instead of its names, their folded hashes and their
// positions in the folder, and reads a matching name back from its position. What is kept has a bound;
// the least recently used folders go first. Safe on any thread.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <initializer_list>
#include <string>
#include <string_view>

namespace platform {

// The first name in byte order in the folder ("" for the current folder) that equals the wanted name
// apart from letter case (as name_folding.h folds it); false when there is none or the folder cannot be
// read.
bool findNameIgnoringCase(const std::string& folder, std::string_view wanted, std::string& found);

// What tells a folder's state apart: which folder it is, its times, size and link count.
struct FolderStamp {
    bool valid = false;
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    timespec changed{};
    off_t size = 0;
    nlink_t links = 0;
};
// The state of the folder open at the descriptor (any open, O_PATH too), or of the folder at the path.
FolderStamp folderStampOf(int folderDescriptor);
FolderStamp folderStampAt(const std::string& folder);
// The state of the folder that fstat or stat described.
FolderStamp folderStampFrom(const struct stat& info);

// Tells what is kept of a folder about a change this program just made to its entries: the names that
// are there now and those that are gone. `before` is the folder's state taken before the change: when
// what is kept was of that state, the names are entered or taken out and the folder's new state is
// recorded, so that the next lookup does not list it; otherwise (the folder changed meanwhile in a way
// not seen) what is kept is forgotten.
void noteOwnFolderChange(int folderDescriptor, const FolderStamp& before,
                         std::initializer_list<std::string_view> present,
                         std::initializer_list<std::string_view> absent);
void noteOwnFolderChangeAt(const std::string& folder, const FolderStamp& before,
                           std::initializer_list<std::string_view> present,
                           std::initializer_list<std::string_view> absent);

// Forgets what is kept of the folder open at the descriptor, whose entries this program just changed.
void forgetFolderNames(int folderDescriptor);
// The same for the folder that holds the path (its last component removed).
void forgetFolderNamesAbove(const std::string& path);

// Tests set how many bytes of names a folder may keep as names before it keeps hashes instead (0 gives
// back the default).
void setFolderNamesBoundForTests(std::size_t bytes);

}  // namespace platform
