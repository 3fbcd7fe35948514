#pragma once
// A file written by one owner at a time: opening takes an exclusive lock on it, so a second opener of
// the same name fails while the first holds it (as a file opened without sharing does elsewhere). The
// file is new and empty: it takes the name (in place of a file there that no other owner holds, never
// written into, so that the old file's other hard links keep its bytes). It lies in the game folder
// and is opened through its confined open: a symbolic link in its place is not followed, and a named
// pipe or a device there is refused at once. It is a download's temporary file: its name ends in
// "_tmp", with a number after it or none. While it is open it also has a second name, its mark, that
// carries the program's check (see temporary_files.h), so that a sweep after a writer killed meanwhile
// knows the file as this program's and removes it. The mark goes only after the file's own name: with
// remove(), a kill at any point leaves nothing that a sweep does not take; a file left at its name by
// close() is the game's.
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
    // there may not be written, EXDEV when the path leads out of the game folder, EINVAL for a name
    // that is no download's temporary). A file that is already open is closed first.
    int open(std::string_view path);
    bool isOpen() const { return fd_ >= 0; }
    // Writes every byte (retrying short writes); false on any failure.
    bool write(std::string_view bytes);
    // Flushes the file to the disk.
    bool flush();
    // Closes the file, which stays at its name: its mark is removed first, while the file is still
    // locked. False when the close reported an error. Closing a closed file is no error.
    bool close();
    // Removes the file and closes it: its name first (where that still stands for this file; a name
    // removed or taken by another file meanwhile is left as it is), then its mark, while the file is
    // still locked. Nothing happens to a closed file.
    void remove();

  private:
    // Removes the mark where it still stands for this file, then closes it.
    bool unmarkAndClose();

    int fd_ = -1;
    int folder_ = -1;   // the file's folder (O_PATH), while it is open
    std::string name_;  // the file's own name, in that folder
    std::string mark_;  // the second name, in that folder; empty where the file system has no hard links
};

}  // namespace platform
