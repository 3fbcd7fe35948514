/*
 * Builds a settings file from byte settings, texts, word settings and two generated tables.
 * Offsets that are unknown when their fields are reached are written as zero and patched later,
 * before finishDataFile prepends the header.
 */
#include "support/data_writers/game_dat_writer.h"

#include "support/data_writers/byte_writer.h"

GameDatContent defaultGameDatContent() {
    GameDatContent c;
    c.settingBytes = {32, 8, 8, 0, 60, 1, 0, 3, 0, 0, 0, 6, 6, 0, 0, 4, 4, 1,
                      0,  1, 0, 0, 1,  1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0};
    c.texts = std::vector<std::string>(13);
    c.texts[0] = "Demo";
    c.settingWords = std::vector<std::int16_t>(22, 0);
    // Fills words 1 to 14 with pairs of powers of two: i = 3 sets words 7 and 8 to 8.
    for (int i = 0; i <= 6; ++i) {
        c.settingWords[static_cast<std::size_t>(2 * i + 1)] = static_cast<std::int16_t>(1 << i);
        c.settingWords[static_cast<std::size_t>(2 * i + 2)] = static_cast<std::int16_t>(1 << i);
    }
    c.settingWords[15] = 10000;
    c.settingWords[16] = 640;
    c.settingWords[17] = 480;
    c.settingWords[18] = 314;
    return c;
}

std::string buildGameDat(const GameDatContent& content, const DataFileOptions& options) {
    // Stored offsets count from the start of the file, so the header's length is added to each
    // position in the body.
    constexpr std::size_t kHeader = 10;
    DataByteWriter w(options.utf8);
    w.i32(static_cast<std::int32_t>(content.settingBytes.size()));
    for (std::int8_t b : content.settingBytes) w.i8(b);
    w.i32(static_cast<std::int32_t>(content.texts.size()));
    for (const std::string& text : content.texts) w.string(text);
    std::size_t endOffsetField = w.size();
    w.i32(0);
    w.i32(content.tableLength);
    w.i32(static_cast<std::int32_t>(content.settingWords.size()));
    for (std::int16_t v : content.settingWords) w.i16(v);
    std::size_t tableOffsets = w.size();
    w.i32(0);
    w.i32(0);
    // The first table starts at the current end of the body. With a table length of 3 it takes 6
    // bytes, so the second offset is 6 higher.
    w.patchI32(tableOffsets, static_cast<std::int32_t>(kHeader + w.size()));
    for (std::int32_t i = 0; i < content.tableLength; ++i) w.i16(static_cast<std::int16_t>(i));
    w.patchI32(tableOffsets + 4, static_cast<std::int32_t>(kHeader + w.size()));
    for (std::int32_t i = 0; i < content.tableLength; ++i) w.i16(static_cast<std::int16_t>(-i));
    // Patched before the end byte is added, so the offset points at that byte; a non-zero
    // endOffsetError shifts it away.
    w.patchI32(endOffsetField, static_cast<std::int32_t>(kHeader + w.size()) + content.endOffsetError);
    w.u8(content.endByte);
    return finishDataFile(DataFileKind::GameDat, w.take(), options);
}

bool writeGameDat(const std::string& path, const GameDatContent& content, const DataFileOptions& options) {
    return writeFixtureFile(path, buildGameDat(content, options));
}
