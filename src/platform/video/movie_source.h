#pragma once
// Where a movie's bytes come from (byte_source.h). The decoder reads and seeks through it; nothing else.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/byte_source.h"

namespace platform {

using MovieSource = ByteSource;

// A source over a copy of bytes held in memory.
std::unique_ptr<MovieSource> memoryMovieSource(std::string bytes);

}  // namespace platform
