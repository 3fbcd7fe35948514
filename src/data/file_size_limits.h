#pragma once
// The largest file of each kind that the runtime reads whole. A file larger than its kind can
// legally be is damaged: its loader gives its damaged-file message before a byte is read, so a huge
// (or sparse) file never costs its size in memory or time. Each limit lies well above what the
// format's own limits let a working game's file reach.
#include <algorithm>
#include <cstdint>

inline constexpr std::int64_t kMebibyte = std::int64_t{1} << 20;

// A map: three layers of at most 2^24 cells (the map-size rule) of 4 bytes each, 192 MiB, and room
// for the header and the map's events.
inline constexpr std::int64_t kMaxMapLayersBytes = 3 * (std::int64_t{1} << 24) * 4;
inline constexpr std::int64_t kMaxMapFileBytes = kMaxMapLayersBytes + 64 * kMebibyte;
// A database (".dat" and ".project"): its types' rows and items, texts included.
inline constexpr std::int64_t kMaxDatabaseFileBytes = 256 * kMebibyte;
// The common-event file and a ".common" import: commands of every common event.
inline constexpr std::int64_t kMaxCommonEventFileBytes = 256 * kMebibyte;
// The tileset file: names, image names and per-tile tags of every tileset.
inline constexpr std::int64_t kMaxTilesetFileBytes = 64 * kMebibyte;
// "Game.dat": a few hundred setting bytes and texts.
inline constexpr std::int64_t kMaxGameDatBytes = 16 * kMebibyte;
// An image file (PNG, JPEG, BMP, TIFF), pictures, masks and icons included.
inline constexpr std::int64_t kMaxImageFileBytes = 256 * kMebibyte;
// A sound file: music (BGM, BGS) is played from its file image in memory, so an hour and a half of
// uncompressed stereo fits.
inline constexpr std::int64_t kMaxSoundFileBytes = 1024 * kMebibyte;
// A MIDI file: real ones are kilobytes to a few megabytes, and the synthesiser keeps every event of the
// file in memory (some 50 bytes for an event of two or three bytes), so a file of this size already
// costs a few hundred megabytes to play.
inline constexpr std::int64_t kMaxMidiFileBytes = 16 * kMebibyte;
// A text file that game commands read (string operations, CSV imports, the icon list).
inline constexpr std::int64_t kMaxTextFileBytes = 64 * kMebibyte;
// A save: the running game, its map state (at most the map's three layers) and every variable.
inline constexpr std::int64_t kMaxSaveFileBytes = kMaxMapLayersBytes + 320 * kMebibyte;
// An archive kept whole in memory (preloaded); larger archives are read entry by entry.
inline constexpr std::int64_t kMaxPreloadedArchiveBytes = 128 * kMebibyte;

// The most any one read of game data may take when its caller names no kind (a movie streamed from
// an archive, "Game.ini"): the largest of the limits above.
inline constexpr std::int64_t kMaxAnyDataFileBytes = std::max(
    {kMaxMapFileBytes, kMaxDatabaseFileBytes, kMaxCommonEventFileBytes, kMaxTilesetFileBytes,
     kMaxGameDatBytes, kMaxImageFileBytes, kMaxSoundFileBytes, kMaxTextFileBytes, kMaxSaveFileBytes});
