// "Game.ini", the player's settings.
#include "app/game_ini.h"
#include "base/shared_globals.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prepareFuzzProcess();
    writeScratchFile("Game.ini", std::string_view(reinterpret_cast<const char*>(data), size));
    // readGameIni is given no path, so the scratch file must be written and the global folder
    // pointed at it before the call.
    g_exeFolder = fuzzScratchFolder();
    int start = 0, soft = 0, window = 0, sound = 0, frameSkip = 0;
    readGameIni(&start, &soft, &window, &sound, &frameSkip);
    return 0;
}

FuzzSeeds fuzzSeeds() {
    // One seed comes from the program's own formatter; the other has a negative number and
    // 99999999999, which is past the 32-bit limit of 2147483647.
    return {{"written", formatGameIniText(1, 2)},
            {"by-hand", "Start=0\r\nSoftModeFlag=1\r\nWindowModeFlag=0\r\nFrameSkip=2\r\nProxy=host\r\n"
                        "ProxyPort=8080\r\nDisplay_Number=-3\r\nSEandBGM=99999999999\r\n"}};
}
