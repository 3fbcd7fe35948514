#pragma once
// A file written by one owner at a time: opening takes an exclusive lock on it, so a second opener of
// the same name fails while the first holds it (as a file opened without sharing does elsewhere). The
// file is new and empty: it takes the name (in place of a file there that no other owner holds, never
// written into, so that the old file's other hard links keep its bytes). It lies in the game folder
// and is opened through its confined open: a symbolic link in its place is not followed, and a named
// pipe or a device there is refused at once. While it is open it also has a second name that carries
// the program's check (see temporary_files.h), so that a sweep after a writer killed meanwhile knows
// the file as this program's and removes it; a file left at its name once closed is the game's.
#include <string>
#include <string_view>

namespace platform {

class ExclusiveWriteFile {
  public:
    ExclusiveWriteFile() = default;
    ~ExclusiveWriteFile();
    ExclusiveWriteFile(const ExclusiveWriteFile&) = delete;
    ExclusiveWriteFile& operator=(const ExclusiveWriteFile&) = delete;

    // Opens the file; 0 on success, else the system's error number (EWOULDBLOCK when another owner
    // holds it, EISDIR when something other than a regular file is in its place, EACCES when the file
    // there may not be written, EXDEV when the path leads out of the game folder). A file that is
    // already open is closed first.
    int open(std::string_view path);
    bool isOpen() const { return fd_ >= 0; }
    // Writes every byte (retrying short writes); false on any failure.
    bool write(std::string_view bytes);
    // Flushes the file to the disk.
    bool flush();
    // Closes the file, its second name removed first; false when the close reported an error. Closing
    // a closed file is no error.
    bool close();

  private:
    int fd_ = -1;
    int folder_ = -1;   // the file's folder (O_PATH), while it is open
    std::string mark_;  // the second name, in that folder; empty where the file system has no hard links
};

}  // namespace platform
