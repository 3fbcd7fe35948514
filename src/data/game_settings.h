#pragma once
// "Game.dat": the game's basic settings, held as three lists addressed by index (setting byte N,
// setting word N, text N), with their defaults and the reader.
#include <cstdint>
#include <string>
#include <vector>

struct GameSettings {
    std::vector<std::int8_t> settingBytes;
    std::vector<std::int16_t> settingWords;
    std::vector<std::string> texts;
    std::vector<std::u16string> textsWide;  // not filled by the reader
    int textsAreUtf8 = -1;                  // -1 until a file has been read
    std::string extraText1, extraText2;
    std::u16string extraTextWide1, extraTextWide2;

    GameSettings();
};

// Defaults set by the static initialiser.
extern GameSettings g_gameSettings;

// Sizes the lists to exactly 35 bytes, 22 words and 13 texts and writes the defaults.
void setDefaultGameSettings(GameSettings& settings);

// Reads the file at path into settings and sets g_encodingIndex and g_uiLanguage. 1 after a good load;
// 0 when the file is missing or ends inside its lists (with showMessages a message box names the path,
// else nothing is said) or when its end byte is wrong (error report). Entries the file does not hold,
// and those after a failed read, keep their values. A file larger than any "Game.dat" can be (an
// archived one by its declared size) is not read: the damaged-file message ends the program. The last
// argument is not used.
int loadGameDat(GameSettings& settings, const std::string& path, bool showMessages,
                const char* unused = nullptr);
// The same from a whole file held in memory (descrambled in place); path is the name the messages give.
int loadGameDatFromBuffer(GameSettings& settings, std::string& bytes, bool showMessages,
                          const std::string& path = "Game.dat");

// Setting byte N (sign-extended) and setting word N of g_gameSettings; 0 for an index it does not hold.
int gameSettingByte(size_t index);
int gameSettingWord(size_t index);
// Text N of g_gameSettings; empty for an index it does not hold.
const std::string& gameSettingText(size_t index);
// The data version of the game (setting word 15), which selects older behaviour.
int gameDataVersion();

// Version of the tool whose data this runtime reads, times 100.
inline constexpr int kRuntimeDataVersion = 314;
