#pragma once
// Bytes read and sought piece by piece: a file of the game (through whatever reader the caller owns)
// or a block in memory. Movie decoders stream from one, and a question about a sound file's length
// reads only the parts of it that its decoder looks at.
#include <cstdint>

namespace platform {

class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Reads up to `size` bytes; the number read, 0 at the end, -1 on an error.
    virtual int64_t read(void* buffer, int64_t size) = 0;
    // Moves to `offset` from 0 the start, 1 the current position, 2 the end (as fseek); the new
    // position, or -1 when it cannot move there.
    virtual int64_t seek(int64_t offset, int origin) = 0;
    // The size in bytes, or -1 when it is not known.
    virtual int64_t size() = 0;
};

}  // namespace platform
