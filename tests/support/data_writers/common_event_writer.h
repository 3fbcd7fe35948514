#pragma once
// "CommonEvent.dat" and ".common" import files for tests and the demo game.
#include <cstdint>
#include <string>
#include <vector>

#include "data/common_event.h"
#include "support/data_writers/byte_writer.h"
#include "support/data_writers/data_file_options.h"

// How far a stored record goes: the marker that ends it.
enum class CommonEventSections : std::uint8_t {
    UpToMemo = 0x8E,    // no argument definitions
    Arguments = 0x8F,   // argument definitions
    SelfNames = 0x90,   // + extra value and self-variable names
    ExtraText1 = 0x91,  // + first extra text
    Full = 0x92,        // + second extra text and the return-value slot
};

// One stored record. The memo is written only when the record has extra bytes.
void writeCommonEventRecord(DataByteWriter& w, const CommonEvent& event,
                            CommonEventSections sections = CommonEventSections::Full);

struct CommonEventFileOptions {
    DataFileOptions file = plainFile();
    std::uint8_t formatByte = 0x90;
    std::uint8_t endByte = 0x90;
    CommonEventSections sections = CommonEventSections::Full;
};

std::string buildCommonEventFile(const std::vector<CommonEvent>& events,
                                 const CommonEventFileOptions& options = {});
bool writeCommonEventFile(const std::string& path, const std::vector<CommonEvent>& events,
                          const CommonEventFileOptions& options = {});

// A ".common" import file (no data-file header).
std::string buildCommonImportFile(const std::vector<CommonEvent>& events, bool utf8 = true);
bool writeCommonImportFile(const std::string& path, const std::vector<CommonEvent>& events, bool utf8 = true);
