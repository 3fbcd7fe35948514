#pragma once
// The scene-control record: engine-wide control state that saves do not hold. Its first field is the
// scene state that drives the main loop; the rest hands values over between the event runner, the
// message and choice windows, the map transfer, the frame loop and the sound manager, and keeps the
// screen transition: the snapshot of the old screen, the blend image and the running fade or wipe.
//
// Transition states: idle (transitionRunning 0); snapshot requested (snapshotRequest 1: the next draw
// captures the screen and starts); running (transitionRemaining counts down from transitionTotal to 0);
// ended (transitionRemaining below 0: the next draw ends it and frees a replaced blend image).
#include <cstdint>
#include <string>

class EventRunner;
class MapView;
class BackLayer;

// The operating-system version record; the font size clamp reads its platform id.
struct OsVersionInfo {
    uint32_t size = 148;
    uint32_t majorVersion = 10;
    uint32_t minorVersion = 0;
    uint32_t buildNumber = 0;
    uint32_t platformId = 2;  // the NT family
};

class SceneControl {
  public:
    SceneControl();
    // Releases no kit handles: the images live until the next makeScreenBuffers or the wholesale
    // release at restart.
    ~SceneControl() = default;
    // The main routine makes the record anew at every restart: g_sceneControl = SceneControl().
    SceneControl(const SceneControl&) = default;
    SceneControl& operator=(const SceneControl&) = default;

    // Makes the screen-sized snapshot and hold images anew (the screen size cut down to a multiple of
    // the scale) and clears the pending common event.
    void makeScreenBuffers();
    // Keeps the mouse inside the window while windowed and enabled. A setting other than -1 is stored
    // first, clamped to 0..1.
    void clipMouseToWindow(int setting);
    // Draws the running transition over the finished frame, or starts a requested one, or ends one
    // whose frames have run out.
    void draw();
    // Chooses the transition for the next transfer or run-transition command: id >= 0 the System DB
    // transition image of that row, -2 reloads the current file after a graphics restore, any other
    // negative id a plain fade.
    void setTransitionImage(int id, int frames, bool flag);

    // Copies the whole screen into the snapshot image (the old screen a transition draws over).
    void captureScreen();
    // Starts the chosen transition over the snapshot already taken (transfer and run-transition
    // commands; they capture the screen first unless the prepare command already did).
    void beginTransition();
    // Whether the running transition holds the event runners and the player: it was set to wait
    // (transitionFlag), or a transfer asked for it to run twice (snapshotRequest).
    bool transitionHoldsGame() const {
        return transitionRunning != 0 && (transitionFlag != 0 || snapshotRequest != 0);
    }
    // Counts the transition down by one frame step, as the frame step does; never below -10. The
    // transition's frames left (transitionCounter) fall by the step, and the countdown that draw reads
    // (transitionRemaining) is one step below the new value: at step 1 a transition of n frames ends in
    // the draw of its n-th frame, so a runner that waits for it goes on n frames after it began.
    void countDownTransition(int frameStep);

    int32_t g_sceneState = 0;  // 1 run, 0 restart at the title, -1 quit
    // Which caption the frame statistics keep: 1 the frame-rate line, 0 the plain caption (written
    // once when the mode becomes 0), -10 the plain caption written at the next drawn frame, after
    // which the mode becomes 0; any other value leaves the caption alone. The main routine sets 1 in
    // test play and -10 otherwise at every restart; F8 and F9 change it, and a save load outside test
    // play sets -10.
    int32_t g_infoDisplayMode = -10;
    std::string windowTextA;
    std::string pendingMessageText;
    std::string messageTextB;
    std::string transitionFile;  // data folder + System DB file name; empty for a plain fade
    std::string pendingChoiceText;
    int32_t messageWaitKind = -1;
    int32_t messageValue = 99;
    int32_t choiceCount = 0;
    int32_t choiceCancelIndex = 0;
    int32_t choiceFlags = 0;
    int32_t choiceResultTarget = -1;
    int32_t pendingCommonEvent = -1;
    uint8_t windowWaiting = 0;
    uint8_t transferPending = 0;
    uint8_t transitionRunning = 0;
    int32_t transferTarget[4] = {0, 0, 0, 0};  // map, x, y (half tiles), direction
    EventRunner* messageWaitRunner = nullptr;
    EventRunner* choiceWaitRunner = nullptr;
    uint8_t choiceFollowsMessage = 0;
    uint8_t messageCloseAfterChoice = 0;
    uint8_t screenFrozen = 0;
    uint8_t transitionFlag = 0;
    uint8_t transitionFade = 1;
    int32_t transitionCounter = 20;  // frames left of the running transition
    int32_t transitionFrames = 20;
    int32_t transitionImage = 0;  // blend image of the chosen transition; 0 none
    int32_t screenSnapshot = 0;
    uint8_t snapshotRequest = 0;
    // The restart request (system keys, error report, frame step, save loading) is g_resetRequested
    // of base/main_globals.h: one flag, so a load's restart refresh also lets events run again.
    int32_t screenHold = 0;
    int32_t sysValue12 = 0;
    uint8_t messageFullyShown = 0;
    uint8_t messageCloseRequest = 0;
    int32_t windowValue = 0;
    int32_t sysValue20 = -1;
    uint8_t choiceCloseWhenShown = 0;
    int32_t frameValue = 0;
    uint8_t reloadRequest = 0;
    int64_t timingBlock[20] = {};
    OsVersionInfo osVersion;
    std::string texts[3];  // the third is system string 25
    uint8_t charReloadRequest = 0;
    std::string choiceItems[10];
    int32_t runnerValue = 0;
    // The sound hand-over values (row volumes, the volume percent of play-by-name, the sound list
    // counts) are kept by the sound manager itself (sound/sound_manager.h), not here: one copy.
    int32_t dateMode = 0;     // system value 75: 1 = UTC, else local time
    int32_t clockOffset = 0;  // system value 83: seconds added before the date values are taken
    uint8_t panoramaReload = 0;
    uint8_t fogReload = 0;
    int32_t commandCounter = 0;
    int32_t oldDataValues[2] = {0, 0};
    int32_t mouseClipSetting = 1;
    int32_t mouseClipEnabled = 0;
    int32_t sysValue51 = 0;
    uint8_t mapLoadByte = 0;
    std::string lastErrorText;
    uint8_t tileRefresh = 1;
    int32_t currentCallChain = 0;
    std::string extraText;
    MapView* activeMapView = nullptr;
    int32_t value = 0;
    int32_t tileDrawCache[6] = {-99999, -99999, -99999, -99999, -99999, -99999};
    // Tile rows the map scene's draw order reaches above the screen, as a negative count; the draw
    // order of a zoomed or per-tile-image map keeps it at -1 or below.
    int32_t drawPanOffset = 0;
    int32_t secondBoundaryTick = 0;
    int32_t runningFade = -1;
    int32_t runningImage = -1;
    int32_t transitionRemaining = -1;  // the drawing countdown, one frame step ahead of transitionCounter
    int32_t transitionTotal = -1;
    int32_t keyValue = 0;
    BackLayer* panoramaLayer = nullptr;
    BackLayer* fogLayer = nullptr;
    // The message window's opening delay, latched from system value 10 by the message command (the
    // window uses it from data version 315).
    int32_t messageOpenDelay = 0;
};

extern SceneControl g_sceneControl;

// The old screen's alpha of a plain fade: remaining x 255 / total (total at least 1), kept in 0..255.
int transitionFadeAlpha(int remaining, int total);
// The wipe border of an image transition: 255 - remaining x 255 / total (total at least 1).
int transitionWipeBorder(int remaining, int total);
// The softness of the wipe's edge.
inline constexpr int kTransitionWipeRange = 64;
