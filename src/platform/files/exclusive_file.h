#pragma once
// A file written by one owner at a time: opening takes an exclusive lock on it, so a second opener of
// the same name fails while the first holds it (as a file opened without sharing does elsewhere). The
// file is created or emptied. It lies in the game folder and is opened through its confined open: a
// symbolic link in its place is not followed, and a named pipe or a device there is refused at once.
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
    // holds it, EISDIR when something other than a regular file is in its place, EXDEV when the path
    // leads out of the game folder). A file that is already open is closed first.
    int open(std::string_view path);
    bool isOpen() const { return fd_ >= 0; }
    // Writes every byte (retrying short writes); false on any failure.
    bool write(std::string_view bytes);
    // Flushes the file to the disk.
    bool flush();
    // Closes the file; false when the close reported an error. Closing a closed file is no error.
    bool close();

  private:
    int fd_ = -1;
};

}  // namespace platform
