#pragma once
// The descrambler shared by data files and saves. Each pass XORs every k-th byte of the range with
// values 0 to 7 from the runtime library's random sequence seeded with one seed byte; applying the
// same seeds again restores the bytes.
#include <cstdint>

// The stride of each of the three passes.
inline constexpr int kScramblePassStrides[3] = {1, 2, 5};

// buffer[start, end) is processed. With passCount >= 1 and every seed 0 nothing happens at all.
// mode < 0: first store the 8-bit sum of the range in *checkByte; mode 0: descramble only;
// mode > 0: after the passes compare the 8-bit sum with *checkByte, and on a mismatch rename the file
// to fileName + ".broken" (never replacing a file; "x" is appended while the name is taken), report
// it and end the program with exit code 1.
void unscrambleDataFile(std::uint8_t* buffer, std::int64_t start, std::int64_t end, int passCount,
                        const std::uint8_t* seeds, int mode, std::uint8_t* checkByte, const char* fileName);

// The 8-bit sum of buffer[start, end).
std::uint8_t dataFileCheckSum(const std::uint8_t* buffer, std::int64_t start, std::int64_t end);

// Gives the file at path the name path + ".broken" without replacing an existing file, appending "x"
// while the name is taken. Gives up after a bounded number of names, or at once when the rename fails
// for any other reason (a file read from an archive, a folder without write access). True when renamed.
bool renameDamagedFile(const char* path);

#include <string>

#include "data/data_file_header.h"

// Reads the header of a whole data file and, unless the file is stored plain, descrambles its body
// in place with the header's three seeds.
DataFileHeader prepareDataFileBody(DataFileKind kind, std::string& bytes);
// For a file stored with a non-zero seed: verifies the body from the header's end to bodyEnd against
// the header's check byte (a mismatch renames the file, reports it and ends the program).
void verifyDataFileBody(DataFileKind kind, std::string& bytes, const DataFileHeader& header,
                        std::int64_t bodyEnd, const std::string& path);
