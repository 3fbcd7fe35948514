#pragma once
// "Game.dat" for tests and the demo game.
#include <cstdint>
#include <string>
#include <vector>

#include "support/data_writers/data_file_options.h"

struct GameDatContent {
    std::vector<std::int8_t> settingBytes;
    std::vector<std::string> texts;
    std::vector<std::int16_t> settingWords;
    // Entries of each of the two unused tables.
    std::int32_t tableLength = 0;
    std::uint8_t endByte = 0xC2;
    // Added to the stored end-byte offset (non-zero points it elsewhere).
    std::int32_t endOffsetError = 0;
};

// The settings a new game of the tool writes: the runtime's defaults, tile size 32, 640 × 480,
// UTF-8 texts (encoding index 1), data version 10000, tool version 314.
GameDatContent defaultGameDatContent();

std::string buildGameDat(const GameDatContent& content, const DataFileOptions& options = plainFile());
bool writeGameDat(const std::string& path, const GameDatContent& content,
                  const DataFileOptions& options = plainFile());
