/*
 * Turns a finished body into a stored data file, and writes bytes to disk.
 */
#include "support/data_writers/data_file_options.h"

#include <filesystem>
#include <fstream>

#include "data/data_file_scrambler.h"

std::string finishDataFile(DataFileKind kind, std::string body, const DataFileOptions& options) {
    auto* data = reinterpret_cast<std::uint8_t*>(body.data());
    // Taken before scrambling, so it covers the plain bytes; the added error wraps within one
    // byte.
    std::uint8_t check = static_cast<std::uint8_t>(
        dataFileCheckSum(data, 0, static_cast<std::int64_t>(body.size())) + options.checkByteError);
    // The unscrambling routine also does the scrambling, in place on this function's own copy of
    // the body.
    if (!options.plain)
        unscrambleDataFile(data, 0, static_cast<std::int64_t>(body.size()), 3, options.seeds.data(), 0,
                           nullptr, nullptr);
    return makeDataFileHeader(kind, options.plain, options.utf8, options.seeds, check) + body;
}

bool writeFixtureFile(const std::string& path, const std::string& bytes) {
    std::filesystem::path file(path);
    std::error_code ec;
    // The error is not examined: if the folder is still missing, opening the file fails and the
    // result is false.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}
