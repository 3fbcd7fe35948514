#pragma once
// Common events: the game's shared, numbered command lists, with the loader of
// "BasicData/CommonEvent.dat" and the import of ".common" files.
#include <cstdint>
#include <string>
#include <vector>

#include "data/event_records.h"

struct CommonEvent {
    std::int32_t number = 0;
    std::string name;
    std::u16string nameWide;
    // Low 4 bits: start kind (0 call only, 1 auto-start, 2 parallel while the condition holds,
    // 3 parallel always); high 4 bits: the condition's comparison.
    std::uint8_t trigger = 0x20;
    std::int32_t conditionVariable = 2000000;
    std::int32_t conditionValue = 0;
    std::uint8_t settingByte1 = 0;
    std::uint8_t settingByte2 = 0;
    std::vector<EventCommand> commands = std::vector<EventCommand>(1);
    std::vector<std::uint8_t> extraBytes{0};
    std::string memo;
    std::u16string memoWide;
    std::vector<std::string> argNames = std::vector<std::string>(11);
    std::vector<std::u16string> argNamesWide = std::vector<std::u16string>(11);
    std::vector<std::uint8_t> argFlags = std::vector<std::uint8_t>(10, 0);
    std::vector<std::vector<std::string>> argChoiceTexts = std::vector<std::vector<std::string>>(10);
    std::vector<std::vector<std::u16string>> argChoiceTextsWide =
        std::vector<std::vector<std::u16string>>(10);
    std::vector<std::vector<std::int32_t>> argChoiceValues = std::vector<std::vector<std::int32_t>>(10);
    std::vector<std::int32_t> argDefaults = std::vector<std::int32_t>(5, 0);
    std::vector<std::string> selfVariableNames = std::vector<std::string>(100);
    std::vector<std::u16string> selfVariableNamesWide = std::vector<std::u16string>(100);
    std::int32_t extraValue1 = 0;
    std::string extraText1;
    std::u16string extraText1Wide;
    std::int32_t returnValueSlot = -1;
    std::string extraText2;
    std::u16string extraText2Wide;

    // Reads one stored common event at the data-file cursor. False when a record head or section
    // marker is 0 or the file is damaged; the record keeps what was read.
    bool read();

    bool operator==(const CommonEvent&) const = default;
};

// Magic numbers of ".common" files: texts in the game's code page, texts in UTF-8.
inline constexpr std::int32_t kCommonImportMagicLegacy = 0x030C386C;
inline constexpr std::int32_t kCommonImportMagicUtf8 = 0x030C386D;

// Section markers of a stored common event.
inline constexpr std::uint8_t kCommonFormatBytes[3] = {0x8F, 0x90, 0xC9};

extern std::vector<CommonEvent> g_commonEvents;

// Resizes g_commonEvents (new records with defaults) and renumbers every record to its index.
void resizeCommonEvents(int count);

// Loads g_gameDataPath + fileName ("BasicData/CommonEvent.dat") into g_commonEvents; 1 on success,
// 0 on failure (missing file, damaged record or unknown format byte: message; a file too short for its
// format byte, or an unknown end byte: no message).
int loadCommonEventFile(const std::string& fileName);
// The same from a whole file held in memory (descrambled in place); path names it in messages.
int loadCommonEventsFromBuffer(std::string& bytes, const std::string& path);
// Fills g_commonEventNameIndex from the names of g_commonEvents (unnamed events are left out; of two
// events with one name the later wins).
void rebuildCommonEventNameIndex();

// Reads a ".common" file and stores its records from firstIndex on, growing the list as needed.
// The number of records; -1 when the file cannot be opened, its magic is unknown, firstIndex is
// negative or the file is damaged (message; records stored before the damage stay).
int importCommonEventFile(const std::string& path, int firstIndex);
