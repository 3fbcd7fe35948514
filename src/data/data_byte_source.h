#pragma once
// A file's bytes read piece by piece through the file layer (an archive entry or a disk file): what a
// movie streams from, and what a question about a sound file's length reads only the needed parts of.
#include <cstdint>
#include <memory>
#include <string>

#include "data/file_size_limits.h"

#include "platform/byte_source.h"
#include "platform/files/file_identity.h"

// Null when the file layer cannot open the path. An archive entry stored compressed is decoded at the
// open when its declared size is at most maxBytes (the largest file of the caller's kind), and opens
// undecoded otherwise, its size known and nothing to read. `identity`, when given, receives the identity
// of a file read from the disk (what tells it from the same name rewritten or replaced), and no file's
// (size -1) for an archive entry.
std::unique_ptr<platform::ByteSource> openDataByteSource(const std::string& path,
                                                         std::int64_t maxBytes = kMaxAnyDataFileBytes,
                                                         platform::FileIdentity* identity = nullptr);
