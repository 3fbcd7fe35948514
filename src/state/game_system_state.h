#pragma once
// The game-wide state block: play time, current BGM and BGS, screen tone and flash, screen filters,
// panorama and fog settings, key and button assignments, font, window and sound settings, and the
// numeric settings that game data reads and writes as system values (the sysValueN fields hold system
// value N). One live block, g_gameSystemState; every save holds a member-wise copy.
//
// The main event runner belongs to this block as well; it joins the record with the event runner.
#include <cstdint>
#include <string>
#include <vector>

// Progress of one screen's colour filters: an HSB change and a blur, each running over frames.
struct ScreenFilterSet {
    int32_t hsbTarget[3] = {0, 0, 0};  // hue, saturation, brightness
    int32_t hsbStart[3] = {0, 0, 0};
    int32_t hsbRemaining = 0;
    int32_t hsbDuration = 0;
    int32_t blurTarget = 0;  // the kit's Gaussian strength is 100 times this
    int32_t blurStart = 0;
    int32_t blurRemaining = 0;
    int32_t blurDuration = 0;
};

class GameSystemState {
  public:
    GameSystemState();
    // Kit handles held here are plain numbers shared by every copy; their owners release them.
    ~GameSystemState() = default;
    GameSystemState(const GameSystemState&) = default;
    GameSystemState& operator=(const GameSystemState&) = default;
    GameSystemState(GameSystemState&&) = default;
    GameSystemState& operator=(GameSystemState&&) = default;

    // The defaults that depend on the screen, the tile size, the frame-skip setting and the data
    // version. Also applies the clamped frame-skip setting to the live block.
    void reset();

    // Appends the block at g_saveCursor's position (only measures in the measuring pass).
    bool writeToSave() const;
    // Reads the block in the layout of g_saveCursor.version; false after an overrun.
    bool readFromSave();

    // Screen tone, flash, filters and capture (each frame, in the frame step's order).
    //
    // The tone: with neutral, the draw brightness becomes full. The brightness pass (addPass false)
    // dims by the tone's channels of 0 and below (255 + channel) and stores the brightness in
    // outBright (may be null); when all three channels are positive it changes nothing. The add pass
    // sets additive blending with full brightness and, when a channel is positive, adds a box of the
    // positive channels over the whole screen; the blend mode stays additive for the caller to reset.
    void drawScreenTone(bool addPass, bool neutral, int* outBright) const;
    // The colour box of the flash over the whole screen while its counter is 1 or more, fading with
    // it; the blend mode is none again afterwards.
    void drawScreenFlash() const;
    // Counts the tone change, the flash and the filter changes down by one frame, and clears the
    // captured-this-frame flags.
    void stepScreenEffects();
    // Creates the private screen the screen filters draw into, once.
    void ensureFilterScreen();
    // Stage 0 sends drawing into the filter screen while the filter is on (else to the back screen);
    // stage 1 filters it with the map set; stage 2 with the screen set, and puts it onto the back
    // screen.
    void applyScreenFilter(int stage);
    // Kind 1 (map) or 2 (screen): takes a copy of the draw screen into the slot when it has none, or
    // when a refresh is requested and none was taken this frame; 1 when a copy was taken. Kind 99
    // makes the slots' images again from their copies after the kit lost its images; 0.
    int captureScreen(int kind);
    // Frees the two capture copies and the images made from them. The live block owns them (copies of
    // the block share the numbers and free nothing): a live load calls this before it replaces the
    // block (a restart deletes every image and copy at once).
    void releaseCaptures();

    float frameSkipFactor = 1.0f;          // draw factor: mode 0 -> 1.0, 1 -> 0.5, 2 -> 0.25
    uint8_t reservedFlags[3] = {0, 0, 0};  // the first two are saved
    int32_t playTimeSeconds = 0;           // system value 29
    int32_t spareCounter = 0;
    int32_t msSinceSecond = 0;  // rewritten every frame; system value 30 writes here
    int32_t bgmId = -1;         // row of the current BGM in the BGM list; -1 none
    int32_t bgsId = -1;
    int32_t measuredFps = 0;  // system value 31
    int32_t sysValue32 = 0;
    int32_t sysValue0 = 0;
    int32_t sysValue1 = -1;
    int32_t sysValue2 = -1;
    int32_t sysValue3 = -1;
    int32_t sysValue4 = -1;
    int32_t choiceSounds[3] = {-1, -1, -1};  // system values 17, 18, 19
    int32_t sysValue7 = 0;
    int16_t toneCurrent[3] = {0, 0, 0};  // R, G, B, each -255..255
    int16_t toneTarget[3] = {0, 0, 0};
    int16_t toneOrigin[3] = {0, 0, 0};
    int16_t toneRemaining = -1;
    int16_t toneDuration = -1;
    int16_t flashColor[3] = {0, 0, 0};
    int16_t flashRemaining = -1;
    int16_t flashDuration = -1;
    int32_t sysValue24 = 0;
    int32_t frameSkipMode = 0;                    // system value 33
    int32_t defaultFontSize = 0;                  // system value 8
    int32_t panoramaSettings[3] = {-1, 0, 0};     // number, speed x, speed y: system values 66, 67, 68
    int32_t fogSettings[5] = {-1, 0, 0, 0, 255};  // number, speed x, speed y, blend, opacity: 61..65
    int16_t sysValue36 = 0;
    int32_t inputTiming[2] = {16, 5};  // system values 15, 16
    int32_t sysValue25 = -1;
    uint8_t movementDuringEvents = 0;
    int16_t sysValue5 = 0;
    int16_t sysValue6 = 0;
    uint8_t mapDrawSwitch = 1;
    int16_t sysValue37 = 2;
    int32_t sysValue39 = 0;
    int16_t sysValue40 = 0;
    int16_t sysValue41 = 0;
    int32_t sysValue9 = 120;
    int32_t sysValue11 = 1000000;
    int32_t sysValue10 = 1;
    uint8_t sysValue14 = 1;
    int32_t scrollSwitch = 0;
    int32_t sysValue21 = 0;
    int32_t sysValue73 = 0;
    int32_t transitionId = -1;  // the last transition settings of the transition command
    int32_t transitionFrames = 20;
    uint8_t transitionFlag = 0;
    std::vector<std::string> partyGraphics;
    std::vector<int32_t> partyNumbers = std::vector<int32_t>(5, -1);  // system values 87..91
    int32_t sysValue22 = 0;
    int32_t panoramaParallax = 0;
    int32_t fogParallax = 0;
    int32_t inputWaitValues[2] = {0, 0};         // system values 59, 60
    int32_t keyboardKeys[3] = {144, 145, 146};   // decide, cancel, sub: system values 52, 53, 54
    int32_t padButtons[3] = {0x10, 0x20, 0x40};  // button masks: system values 55, 56, 57
    int32_t sysValue28 = 0;
    std::string sysString26;
    std::string sysString27;
    int32_t volumePercents[3] = {100, 100, 100};  // BGM, BGS, SE: system values 100, 101, 102
    std::string bgmName;
    std::string bgsName;
    int32_t bgmValues[3] = {0, 0, 0};  // volume, tempo, start of the current BGM
    int32_t bgsValues[3] = {0, 0, 0};
    std::string panoramaFile;  // system string 30
    std::string fogFile;       // system string 31
    std::string spareTexts[3];
    uint8_t mouseCursorVisible = 1;  // system value 74
    uint8_t followerSwitch = 1;
    int32_t sysValue49 = 0;
    int32_t sysValue42 = 1;
    int32_t sysValue50 = 0;
    int32_t sysValue23 = 0;
    int32_t sysValue121 = 0;
    std::vector<std::string> mapViewNames;
    std::vector<int32_t> mapViewTables[3];
    int32_t sysValue123 = 0;
    int32_t sysValue122 = 0;
    int32_t sysValue125 = 5;
    int32_t sysValue127 = 0;
    int32_t sysValue129 = 100;
    int32_t sysValue130 = 100;
    int32_t cameraOffset[2] = {0, 0};   // system values 131, 132
    uint8_t inputSwitches[2] = {1, 1};  // system values 134, 135
    std::vector<int32_t> mapViewTables2[2];
    int32_t mapFlag = 0;
    int32_t filterScreen = -1;
    int32_t filterOn = 0;
    int32_t mapHueType = 0;
    int32_t screenHueType = 0;
    ScreenFilterSet mapFilter;
    ScreenFilterSet screenFilter;
    int32_t captureImages[2] = {-1, -1};  // map capture, screen capture
    int32_t captureGraphs[2] = {-1, -1};
    int32_t captureRefreshRequests[2] = {0, 0};
    int32_t capturedThisFrame[2] = {0, 0};
    int32_t tileOverlaySwitch = 0;
    int32_t sysValue26 = 0;
    int32_t sysValue27 = 0;
    std::string extraText;
    std::vector<std::string> fontFaceList = std::vector<std::string>(5);
    std::string fontFaceName;
    std::vector<int32_t> fontFlags = std::vector<int32_t>(5, 0);
    int32_t uiLanguageOverride = -1;
};

extern GameSystemState g_gameSystemState;

// The frame-skip draw factor of a mode already clamped to 0..2.
float frameSkipFactorForMode(int32_t mode);
