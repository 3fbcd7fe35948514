#pragma once
// How a fixture data file is stored: plain or scrambled, texts in UTF-8 or the legacy code page.
#include <array>
#include <cstdint>
#include <string>

#include "data/data_file_header.h"

struct DataFileOptions {
    // Plain files carry the product letters; scrambled ones are scrambled with the seeds.
    bool plain = true;
    bool utf8 = true;
    // Plain files normally keep zero seeds (not verified); non-zero seeds make a plain file verified.
    std::array<std::uint8_t, 3> seeds{0, 0, 0};
    // Added to the check byte: non-zero gives a file whose integrity check fails.
    std::uint8_t checkByteError = 0;
};

inline DataFileOptions plainFile(bool utf8 = true) {
    return DataFileOptions{true, utf8, {0, 0, 0}, 0};
}
inline DataFileOptions scrambledFile(bool utf8 = true) {
    return DataFileOptions{false, utf8, {0x3A, 0x91, 0x07}, 0};
}

// Puts the header in front of the body (bytes after the header): computes the check byte over the
// plain body and scrambles it unless the file is plain.
std::string finishDataFile(DataFileKind kind, std::string body, const DataFileOptions& options);

// Writes bytes to path, creating its folders; false on failure.
bool writeFixtureFile(const std::string& path, const std::string& bytes);
