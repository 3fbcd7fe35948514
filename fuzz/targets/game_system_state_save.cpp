// The game-system state block of a save. Input: uint16 save format version, UTF-8 flag byte, the part.
#include "base/save_cursor.h"
#include "fuzz_support.h"
#include "picture/game_system_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prepareFuzzProcess();
    FuzzInput input(data, size);
    const std::uint16_t version = static_cast<std::uint16_t>(input.u8() | (input.u8() << 8));
    const bool utf8 = input.u8() & 1;
    const std::string part = input.rest();
    g_saveCursor.beginRead(reinterpret_cast<const std::uint8_t*>(part.data()),
                           static_cast<std::int32_t>(part.size()), utf8);
    g_saveCursor.version = static_cast<std::int16_t>(version);
    GameSystemState state;
    state.readFromSave();
    g_saveCursor = SaveBufferCursor();
    return 0;
}

FuzzSeeds fuzzSeeds() {
    GameSystemState state;
    g_saveCursor.beginMeasure();
    state.writeToSave();
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(g_saveCursor.position));
    g_saveCursor.beginWrite(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    state.writeToSave();
    g_saveCursor = SaveBufferCursor();
    FuzzSeeds seeds;
    for (std::int16_t version : {kSaveFormatVersion, std::int16_t{124}, std::int16_t{110}})
        seeds.emplace_back("version-" + std::to_string(version),
                           fuzzU8(static_cast<std::uint8_t>(version & 0xFF)) +
                               fuzzU8(static_cast<std::uint8_t>(version >> 8)) + fuzzU8(1) + fuzzBytes(bytes));
    return seeds;
}
