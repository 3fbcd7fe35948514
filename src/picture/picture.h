#pragma once
// One numbered screen picture: an image file (optionally cut into cells), a shape or gradient, a
// screen capture, a movie, a window image cut into nine pieces, or a string drawn by the text
// renderer. Every change of position, size, opacity, angle, tone and anchor runs over frames from an
// origin value to a target value: while remainingFrames is above 0 the value in effect is
// target + (origin - target) * remainingFrames / max(1, totalFrames).
//
// Positions and sizes are game pixels, angles tenths of a degree, zooms percent, opacity 0..255, tone
// channels offsets -255..255. Image handles normally come from the picture image cache and are shared
// with every picture showing the same file with the same divisions: copying a picture copies the
// handle numbers and destroying one releases nothing.
#include <array>
#include <initializer_list>
#include <cstdint>
#include <string>
#include <vector>

#include "text/text_object.h"

// The value that keeps the current pattern, opacity, zoom or angle in picture operations.
inline constexpr int32_t KeepPictureValue = -1000000;
// The blend index that keeps the current blend.
inline constexpr int32_t KeepPictureBlend = 15;
// A tone word with this bit keeps the current tone.
inline constexpr int32_t KeepPictureTone = 0x1000000;

// A string picture's text as the first picture of a range show laid it out: the pictures after it show
// the same text under the same settings, so each takes this layout (its own position kept) instead of
// laying the text out again, a hundred thousand times in one command.
struct StringPictureLayout {
    bool made = false;
    bool freshColours = false;  // the first picture's colour table was built for the layout
    TextObject text;
    int width = 0;
    int height = 0;
};

class Picture {
  public:
    Picture();

    int32_t drawHandle = 0;      // image drawn (whole image, capture, movie image or private copy); 0 none
    int32_t previousHandle = 0;  // drawHandle when the latest show began
    TextObject textObject;       // text and layout of a string picture
    std::vector<int32_t> cellHandles;  // division cells, row by row
    std::string heldImageName;  // name under which the current image was taken
    std::string fileName;       // file or special name of the last show; empty for string pictures
    double xTarget = 0.0, xOrigin = 0.0;
    double yTarget = 0.0, yOrigin = 0.0;
    int32_t patternTarget = 1, patternOrigin = 1;
    int32_t opacityTarget = 0, opacityOrigin = 0;
    int32_t blendTarget = 0, blendOrigin = 0;
    int32_t remainingFrames = 0;  // -1 when idle
    int32_t totalFrames = 0;
    int32_t angleTarget = 0, angleOrigin = 0;
    int32_t widthTarget = 0, widthOrigin = 0;
    int32_t heightTarget = 0, heightOrigin = 0;
    double zoomXTarget = 100.0, zoomXOrigin = 100.0;
    double zoomYTarget = 100.0, zoomYOrigin = 100.0;
    std::array<int32_t, 3> toneTarget{};
    std::array<int32_t, 3> toneOrigin{};
    int32_t effectOffsetX = 0, effectOffsetY = 0;
    std::array<double, 4> cornerXTarget{};  // top-left, top-right, bottom-left, bottom-right
    std::array<double, 4> cornerXOrigin{};
    std::array<double, 4> cornerYTarget{};
    std::array<double, 4> cornerYOrigin{};
    bool fourCorner = false;
    // The delay queue: per delayed operation [remaining delay, kind, arguments...] and its texts.
    std::vector<std::vector<std::string>> delayTexts;
    std::vector<std::vector<int32_t>> delayEntries;
    bool isString = false;
    bool isWindow = false;
    bool mapAnchored = false;
    bool windowFlag = false;
    int16_t anchorTarget = 0, anchorOrigin = 0;
    int32_t number = -1;
    int32_t divisionsX = 1, divisionsY = 1;
    bool erasing = false;
    bool erased = false;
    bool imageReleased = true;
    std::array<double, 4> displayRect{-100.0, -100.0, -100.0, -100.0};  // left, right, top, bottom
    std::array<double, 8> drawnCorners{};

    // Effect state.
    int32_t fxFlashColor = 0, fxFlashTotal = 0, fxFlashRemaining = 0;
    int32_t fxRiseFlashColor = 0, fxRiseFlashTotal = 0, fxRiseFlashRemaining = 0;
    int32_t fxToneTarget = 0x646464, fxToneStart = 0x646464, fxToneTotal = 0, fxToneRemaining = 0;
    int32_t fxShiftTargetX = 0, fxShiftStartX = 0, fxShiftTargetY = 0, fxShiftStartY = 0, fxShiftTotal = 0,
            fxShiftRemaining = 0;
    int32_t fxShakeX = 0, fxShakeY = 0;
    int32_t fxShakeCount = 0, fxShakePeriod = 0, fxShakePhase = 0;
    int32_t fxFocusTargetX = 0, fxFocusStartX = 0, fxFocusTargetY = 0, fxFocusStartY = 0;
    int32_t fxFocusZoomTarget = 100, fxFocusZoomStart = 100, fxFocusTotal = 0, fxFocusRemaining = 0;
    int32_t fxBlinkColor = 0, fxBlinkPeriod = 0, fxBlinkPhase = 0, fxBlinkMode = 0;
    int32_t fxZoomPulseX = 0, fxZoomPulseY = 0, fxZoomPulseCounter = 0, fxZoomPulsePeriod = 0, fxZoomPulseHold = 0;
    int32_t fxAnimStart = 0, fxAnimEnd = 0, fxAnimTimer = 0, fxAnimInterval = 0, fxAnimMode = 0, fxAnimCurrent = 0;
    int32_t fxPivotTargetX = 0, fxPivotStartX = 0, fxPivotTargetY = 0, fxPivotStartY = 0, fxPivotTotal = 0,
            fxPivotRemaining = 0;
    int32_t fxZoomTargetX = 100, fxZoomStartX = 100, fxZoomTargetY = 100, fxZoomStartY = 100, fxZoomTotal = 0,
            fxZoomRemaining = 0;
    int32_t fxAngleTarget = 0, fxAngleStart = 0, fxAngleTotal = 0, fxAngleRemaining = 0;
    int32_t fxOpacityTarget = 0, fxOpacityStart = 0, fxOpacityTotal = 0, fxOpacityRemaining = 0;

    std::array<int32_t, 4> shownAt{-1, -1, -1, -1};  // map, map event, common event, command line
    std::array<int32_t, 4> movedAt{-1, -1, -1, -1};
    int32_t shapeType = -1;  // -1 image, 0 square, 1 line, 2 circle, 3 triangle, 4/5 gradients
    int32_t shapeParam = -1;
    int32_t shapeFilled = 1;
    int32_t nearestDraw = 0;
    int32_t moviePositionMs = -1;
    int32_t moviePlaying = -1;
    int32_t movieLoop = 0;
    int32_t movieVolume = 100;
    int32_t movieSpeed = 100;
    int32_t movieRestorePending = 0;
    bool fxZoomActive = false, fxAngleOpacityActive = false, fxPivotActive = false;
    std::vector<std::vector<int32_t>> filters;  // [type, p1, p2, p3, frames] in the order added
    int32_t privateImage = -1;
    int32_t savedDrawHandle = -1;
    std::vector<int32_t> savedCellHandles;
    int32_t drawModeFlag = 0;
    int32_t sourceKind = 0;  // -1 after a show, 2 a screen capture
    int32_t cutActive = 0;
    int32_t cutX = 0, cutWidth = 0, cutY = 0, cutHeight = 0;
    int32_t imageWidth = 0, imageHeight = 0;
    int32_t isMovie = 0;
    int32_t lastDrawnOpacity = -1;

    // Stores the reset values of every field that a reset touches and empties the delay queue.
    void reset();

    // Appends the save form at g_saveCursor (only measures in its measuring pass). Always true.
    bool writeToSave() const;
    // Reads one picture in the layout of the save's format version. With reload (the live list) the
    // image is loaded again and the stored filters applied; without (a snapshot) only fields are
    // filled. False after an overrun; what was read stays.
    bool readFromSave(bool reload);

    // Makes the picture show the cached image of the name cut into divX x divY cells, loading it
    // first when the cache has none; false (reported, picture unchanged) when it cannot be loaded.
    bool loadImage(int32_t divX, int32_t divY, const std::string& name);
    // Loads its own file (or capture) again as its show did: a window picture cut 3 x 3 and keeping its
    // window size, any other picture in its divisions, and a cut picture sized to its region again. False
    // when the load failed (reported by loadImage); the picture then keeps what it showed.
    bool reloadOwnImage();
    // Loads the file as a new image that no cache row holds (for a private copy).
    bool loadImageFile(int32_t divX, int32_t divY, const std::string& name);

    // Shows an image cut into divX x divY cells (kind 0) or a window picture of divX x divY pixels
    // (kind 4: an image cut 3 x 3 or a shape name). option: bits 0-3 the blend (15 keeps), 0x100 map
    // anchored, 0x200 tiled window edges. A delay of 1 or more files the show in the delay queue.
    void show(int32_t divX, int32_t divY, int32_t x, int32_t y, int32_t pattern, int32_t opacity, int32_t option,
              int32_t frames, int32_t zoomX, int32_t zoomY, int32_t angle, int32_t anchor, int32_t tone, int32_t delay,
              bool relative, int32_t kind, const std::string& name);
    // Shows an expanded text, laid out and drawn by the text renderer. With a shared layout (a range
    // show), the first picture's layout is kept there and the later ones take it.
    void showString(int32_t x, int32_t y, int32_t pattern, int32_t opacity, int32_t option, int32_t frames,
                    int32_t zoomX, int32_t zoomY, int32_t angle, int32_t anchor, int32_t tone, int32_t delay,
                    bool relative, const std::string& text, StringPictureLayout* sharedLayout = nullptr);

    // Shows an image into the quadrilateral of four corners (top-left, top-right, bottom-left,
    // bottom-right); option and keep values as for show; kind is always 5. From data version 312 on
    // the zoom and angle arguments are ignored (100, 100, 0).
    void showQuad(int32_t divX, int32_t divY, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                  int32_t x4, int32_t y4, int32_t pattern, int32_t opacity, int32_t option, int32_t frames,
                  int32_t zoomX, int32_t zoomY, int32_t angle, int32_t anchor, int32_t tone, int32_t delay,
                  bool relative, int32_t kind, std::string name);
    // Moves the four corners over frames; an ordinary picture becomes a four-corner one starting from
    // the rectangle it occupies; a string or window picture is moved like move() by its first corner.
    void moveQuad(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4,
                  int32_t pattern, int32_t opacity, int32_t blend, int32_t frames, int32_t zoomX, int32_t zoomY,
                  int32_t angle, int32_t tone, int32_t delay, bool relative);

    // Moves to new targets over frames, starting from the values in effect (a delay files it).
    void move(int32_t x, int32_t y, int32_t pattern, int32_t opacity, int32_t blend, int32_t frames, int32_t zoomX,
              int32_t zoomY, int32_t angle, int32_t tone, int32_t delay, bool relative);
    // Fades out over frames while the tone moves to the given one, then lets go (0 frames: at once).
    void erase(int32_t frames, int32_t delay, int32_t tone);
    // One frame: runs due queued operations, types a string on, steps the effect timers and counts the
    // move or erase down.
    void update();

    // Starts or changes one effect: 0 fading flash, 1 tone change, 2 position offset, 3 shake, 4 zoom
    // about a point, 5/6 colour blink, 7 zoom pulse, 8-10 pattern animation, 11 pivot offset, 12 extra
    // zoom, 13 angle offset, 14 opacity offset, 17 rise-and-fall flash, 18-20 movie play, seek and
    // volume, 21-24 and 26 filters, 25 reset of the effects, 27 removal of the filters.
    void startEffect(int32_t op, int32_t p1, int32_t p2, int32_t p3, int32_t frames);
    // The debug trace line of a delayed operation on this picture (type 0 New, 1 Move, 2 Delete), or
    // empty when the debug window is closed or the picture is not watched.
    std::string watchText(int32_t type) const;
    // Files an operation in the delay queue: [delay, kind, arguments...] with its name or text and, in
    // test play with the debug window open, its trace line (watch type as for watchText).
    void fileDelayed(int32_t delay, int32_t kind, std::initializer_list<int32_t> arguments, const std::string& text,
                     int32_t watchType);

    // Movie pictures (the movie plays on drawHandle). A show starts the movie from its beginning; the
    // update restores a movie read from a save or reloaded (seek, speed, volume, play or pause) and
    // then reads its position and state back, starting a looping movie again at its end.
    void restartMovie();
    void restoreMovie();
    void pollMovie();

    // Places the picture for this frame (recording its box and corners) and, with doDraw, draws it into
    // the current draw target. Afterwards the blend is none, the brightness full and the sampling the
    // game's default.
    void draw(bool doDraw);

    // One fact of the picture as game data reads it (index 0..22: position, size, pattern, opacity,
    // angle, zoom, mouse hit, visibility, typed out, corners, movie position and length); -1 for
    // other indexes. The mouse hit (8) places the picture for this frame first.
    int32_t getProperty(int32_t index);
    // Whether the mouse (game-screen pixels) is over the picture as it is placed now.
    bool isMouseOver();

    // Lets go of the images at once: the file name is reported as released, a private copy is freed,
    // and the picture is erased (the list removes it).
    void release();
    // Frees the private image and its cells, restores the shared image and cells, empties filters.
    void releaseImages();
    // Applies one filter entry [type, p1, p2, p3, p4] to the picture's private image, making it first.
    void applyFilters(const std::vector<int32_t>& entry);
    // For a copy of a filtered picture: lets go of the private image it shares with the original
    // (without deleting it), goes back to the shared image and cells, and applies every filter again
    // into a private image of its own. Nothing for a picture without a private image.
    void remakePrivateImage();

  private:
    // The targets of a move: each argument unless it is a keep value (both zooms change together).
    void setMoveTargets(int32_t pattern, int32_t opacity, int32_t blend, int32_t zoomX, int32_t zoomY, int32_t angle,
                        int32_t tone);
    // The new targets of a show (kept values stay); true when the tone word keeps the tone.
    bool setShowTargets(int32_t pattern, int32_t opacity, int32_t zoomX, int32_t zoomY, int32_t angle, int32_t blend,
                        int32_t anchor, int32_t tone);
    void makePrivateImage();
    void reloadStoredImage();
    // reloadOwnImage without the cut: the save reader cuts once it has read the region.
    bool loadOwnImage();
};


// The debug trace line of a picture operation: "# PictureWatch=> number <word>" and where the command
// that did it runs.
std::string pictureWatchLine(int32_t number, const std::string& word);
// With the debug window open, appends the trace line of every watched picture of [from, to] to the
// debug log (in the game's code page).
void logPictureWatch(int32_t from, int32_t to, const std::string& word);

// The movie player's volume (0..10000) for a movie volume percent at a BGM volume percent: the
// cube law 10000 - (100 - movie x bgm / 100)^3 / 100.
int32_t movieKitVolume(int32_t moviePercent, int32_t bgmPercent);

// The colour offsets of a tone word R x 65536 + G x 256 + B (each 0..200, 100 neutral).
std::array<int32_t, 3> decodePictureTone(int32_t tone);

// The display-origin offset of an anchor code for a box of w x h: 0 (and codes outside 1..6) the
// top-left, 1 the centre, 2 bottom-left, 3 top-right, 4 bottom-right, 5 top centre, 6 bottom centre.
void pictureAnchorOffset(int anchor, int w, int h, int* dx, int* dy);
