#pragma once
// A movie's bytes read through the file layer (an archive entry or a disk file), for the movie player
// of the platform layer.
#include <memory>
#include <string>

#include "platform/video/movie_source.h"

// Null when the file layer cannot open the path.
std::unique_ptr<platform::MovieSource> openDataMovieSource(const std::string& path);
