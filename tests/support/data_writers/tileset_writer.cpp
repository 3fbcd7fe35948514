/*
 * Serialises tilesets at a chosen format level, which sets the leading byte, the number of image
 * names and the width of each flag.
 */
#include "support/data_writers/tileset_writer.h"

#include "support/data_writers/byte_writer.h"

std::string buildTilesetFile(const std::vector<Tileset>& tilesets, int level, const DataFileOptions& options,
                             std::uint8_t endByte) {
    DataByteWriter w(options.utf8);
    // Level 1 gives 0xCF, level 2 gives 0xD0 and level 4 gives 0xD2.
    w.u8(static_cast<std::uint8_t>(0xCF + level - 1));
    w.i32(static_cast<std::int32_t>(tilesets.size()));
    int imageCount = level >= 4 ? 32 : level == 3 ? 16 : 8;
    for (const Tileset& tileset : tilesets) {
        w.string(tileset.name);
        // Short lists are padded with empty names and longer ones cut: at level 3, two names are
        // followed by 14 empty ones.
        for (int i = 0; i < imageCount; ++i)
            w.string(static_cast<std::size_t>(i) < tileset.imageFiles.size()
                         ? tileset.imageFiles[static_cast<std::size_t>(i)]
                         : std::string());
        w.u8(0xFF);
        w.i32(static_cast<std::int32_t>(tileset.tileTags.size()));
        w.raw(tileset.tileTags);
        w.u8(0xFF);
        w.i32(static_cast<std::int32_t>(tileset.tileFlags.size()));
        for (std::uint32_t flag : tileset.tileFlags) {
            if (level >= 2) {
                w.i32(static_cast<std::int32_t>(flag));
            } else {
                // Level 1 keeps just the low byte of a flag, so 0x1F0 is stored as 0xF0.
                w.u8(static_cast<std::uint8_t>(flag & 0xFF));
            }
        }
    }
    w.u8(endByte);
    return finishDataFile(DataFileKind::Tileset, w.take(), options);
}

bool writeTilesetFile(const std::string& path, const std::vector<Tileset>& tilesets, int level,
                      const DataFileOptions& options) {
    return writeFixtureFile(path, buildTilesetFile(tilesets, level, options));
}
