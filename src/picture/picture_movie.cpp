// Movie pictures: starting a movie from its beginning when it is shown, restoring a movie's position,
// speed, volume and play state after a save load or a graphics reload, and reading its position and
// state back each frame (a looping movie starts again at its end). The movie itself plays in the
// platform layer, on the picture's image.
#include <algorithm>
#include <climits>
#include <cmath>

#include "picture/picture.h"
#include "platform/video/movie.h"
#include "state/game_system_state.h"

int32_t movieKitVolume(int32_t moviePercent, int32_t bgmPercent) {
    const int64_t scaled = int64_t{moviePercent} * bgmPercent / 100;
    const double base = static_cast<double>(100 - scaled);
    const double cube = std::trunc(base * base * base);
    // Out-of-range percents give values the player clamps to 0..10000.
    if (!(cube > -1e15 && cube < 1e15)) return cube > 0 ? 0 : 10000;
    const int64_t volume = 10000 - static_cast<int64_t>(cube) / 100;
    return static_cast<int32_t>(std::clamp<int64_t>(volume, INT32_MIN, INT32_MAX));
}

void Picture::restartMovie() {
    if (!platform::isMovie(drawHandle)) return;
    platform::seekMovie(drawHandle, 0);
    platform::playMovie(drawHandle);
}

void Picture::restoreMovie() {
    if (movieRestorePending != 1) return;
    movieRestorePending = 0;
    platform::seekMovie(drawHandle, moviePositionMs);
    platform::setMovieSpeed(drawHandle, movieSpeed / 100.0);
    platform::setMovieVolume(drawHandle, movieKitVolume(movieVolume, g_gameSystemState.volumePercents[0]));
    if (moviePlaying == 1) {
        platform::playMovie(drawHandle);
    } else {
        platform::pauseMovie(drawHandle);
    }
}

void Picture::pollMovie() {
    if (isMovie == 0) return;
    const int32_t wasPlaying = moviePlaying;
    const int64_t position = platform::moviePositionMs(drawHandle);
    moviePositionMs = static_cast<int32_t>(std::clamp<int64_t>(position, INT32_MIN, INT32_MAX));
    moviePlaying = platform::movieState(drawHandle) == 1 ? 1 : 0;
    if (movieLoop == 1 && wasPlaying == 1 && moviePlaying == 0) {
        platform::seekMovie(drawHandle, 0);
        moviePositionMs = 0;
        platform::playMovie(drawHandle);
        moviePlaying = 1;
    }
}
