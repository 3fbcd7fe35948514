#pragma once
// The base record of every figure on the map: the player, the five followers and every map event.
//
// Units: a cell is half a tile (a character on tile (tx, ty) stands on cell (2tx, 2ty)); the drawn
// position counts quarter pixels (a cell is 2 * g_tileSize of them); the sub-tile offset counts whole
// pixels below half a tile. Directions are numpad digits (2 down, 4 left, 6 right, 8 up, 1/3/7/9 the
// diagonals, 0 or 5 none). Every per-frame counter advances or counts down by g_frameStep.
//
// Game_Player and Game_Event derive from it (and are final); refresh and beforeStep are virtual.
// Characters are held by value (the player, the follower vector, the map's event vector) and destroyed
// as their own type; the destructor is virtual all the same, so that no destruction can go wrong.
#include <cstdint>
#include <string>
#include <vector>

#include "data/event_records.h"
#include "data/game_settings.h"  // gameSettingByte

class CharSprite;

class Game_Character {
  public:
    Game_Character();
    virtual ~Game_Character() = default;
    Game_Character(const Game_Character&) = default;
    Game_Character& operator=(const Game_Character&) = default;
    Game_Character(Game_Character&&) = default;
    Game_Character& operator=(Game_Character&&) = default;

    // Game_Character does nothing; the player and map events give it their own body.
    virtual void refresh();

    // Tall, step length and the rest pattern from the game settings.
    void applyMovementSettings();
    // Stores and returns whether the drawn position differs from the rest position.
    bool isMoving();
    // Places the character at once: unit 0 tiles, 1 cells. Positions past the map's right or bottom
    // edge are reported and clamped into it.
    void moveTo(int32_t x, int32_t y, int32_t unit);
    // Pixel position on the screen, wrapped on looping maps.
    int screenX(bool wrapLeft) const;
    int screenY(bool wrapUp) const;
    // The foot line on the screen without jump or height: the draw order sorts by it.
    int screenBaseY() const;
    // Rest position in quarter pixels.
    int32_t restX() const;
    int32_t restY() const;

    // The save form (through g_saveCursor). load returns false when a field runs past the data.
    void save() const;
    bool load();

    // Movement.
    bool isPassable(int32_t x, int32_t y, int32_t d);
    void updateFrame();
    void updateMove();
    void stepDown(bool turnFirst);
    void stepLeft(bool turnFirst);
    void stepRight(bool turnFirst);
    void stepUp(bool turnFirst);
    void stepDownLeft(bool turnFirst);
    void stepDownRight(bool turnFirst);
    void stepUpLeft(bool turnFirst);
    void stepUpRight(bool turnFirst);
    // One step in direction d (1..9; other values take none).
    void stepInDirection(int32_t d, bool turnFirst);
    void stepRandom();
    void stepTowardPlayer();
    void stepAwayFromPlayer();
    void stepTowardTarget(bool byCharacter, int32_t a, int32_t b);
    void stepBackward();
    void jump(int32_t dx, int32_t dy);
    void turnClockwise();
    void turnCounterclockwise();
    void turnTowardPlayer();
    void turnAwayFromPlayer();
    void faceVector(int32_t dx, int32_t dy);
    // Unless the facing is fixed: face d and reset the idle time.
    void turnTo(int32_t d);
    // Faces the diagonal d (1, 3, 7, 9): itself with an eight-direction chip, otherwise the side the
    // character already looks to, or the vertical part.
    void faceDiagonal(int32_t d);
    void setGraphic(const std::string& name);
    void setOverlayGraphic(const std::string& name, int32_t layer);
    void slideBy(int32_t dx, int32_t dy);
    // Runs the character's route for this frame (forced routes, and the player's own route).
    void runMoveRoute();
    // Gives the character a forced route: its own route is kept unless one is kept already; then the
    // route runs once, twice when runTwice is set.
    void startForcedRoute(const MoveRoute& forced, bool runTwice);
    bool hasGraphic() const { return !graphicName.empty() || tileGraphic != -1; }

    std::string graphicName;
    int32_t id = -2;
    int32_t cellX = 0, cellY = 0;
    int32_t drawX = 0, drawY = 0;
    int32_t tileGraphic = -1;
    int16_t opacity = 255;
    int16_t blendMode = 0;
    int16_t direction = 2;
    int16_t pattern = 1;
    int16_t restPattern = 1;
    int16_t pageDirection = 2;
    int16_t chipKind = 0;
    uint8_t routeForced = 0;
    uint8_t passThrough = 0;
    uint8_t isPlayer = 0;
    uint8_t eightDirChip = 0;
    int16_t moveType = 0;
    int16_t moveSpeed = 3;
    int16_t animSpeed = 2;
    int16_t moveFrequency = 6;
    int16_t animStep = 0;
    int16_t patternBase = 1;
    int32_t idleTime = 0;
    int32_t jumpTime = 0;
    int32_t jumpPeak = 0;
    int32_t routeWait = 0;
    int32_t directionBeforeTurn = 0;
    MoveRoute route;
    MoveRoute savedRoute;
    // Indexes of the next route command; wide enough for the longest route a file can hold.
    int32_t routeIndex = 0;
    int32_t savedRouteIndex = 0;
    uint8_t walkAnim = 1;
    uint8_t stepAnim = 0;
    uint8_t directionFix = 0;
    uint8_t onTop = 0;
    uint8_t turnedToPlayer = 0;
    int32_t stepLength = 1;
    uint8_t tall = 0;
    uint8_t diagonalFallback = 0;
    uint8_t diagonalFallbackOnce = 0;
    int16_t extraGraphicLoaded = -1;
    uint8_t erased = 0;
    uint8_t isFollower = 0;
    uint8_t stepRecorded = 0;
    uint8_t moving = 0;
    uint8_t wasMoving = 0;
    int32_t height = 0;
    std::vector<int32_t> keptNumbers;
    int32_t cellWidth = 0, cellHeight = 0;
    int32_t flashColor = 0;
    int32_t flashDuration = 1, flashRemaining = 0;
    int32_t shakeX = 0, shakeY = 0;
    int32_t shakeCount = 0;
    int32_t shakePeriod = 1;
    int32_t shakeTimer = 0;
    int32_t displayOffsetX = 0, displayOffsetY = 0;
    int32_t blinkColor = 0;
    int32_t blinkPeriod = 0;
    int32_t blinkPhase = 0;
    int32_t blinkMode = 0;
    int32_t lastStepDirection = 0;
    uint8_t wasMoving2 = 0;
    std::vector<uint8_t> extraGraphic;
    std::vector<int32_t> stepHistory;
    int32_t fadeTarget = 0, fadeOrigin = 0;
    int32_t fadeRemaining = 0, fadeFrames = 0;
    std::vector<std::string> overlayNames;
    int32_t fixedCell = 0;
    int32_t alwaysAnimate = 0;
    int32_t overlayChanged = 0;
    uint8_t maskMode = 0;
    CharSprite* sprite = nullptr;
    int32_t subOffsetX = 0, subOffsetY = 0;
    int32_t sliding = 0;
    int32_t slideCrossed = 0;
    int32_t slideTotalX = 0, slideTotalY = 0;
    int32_t slideX = 0, slideY = 0;
    int32_t prevSlideX = 0, prevSlideY = 0;
    int32_t prevSlideX2 = 0, prevSlideY2 = 0;
    std::vector<int32_t> slideHistoryX, slideHistoryY;
    uint8_t slidThisFrame = 0;
    double animTimer = 0.0;

  protected:
    // Recorded by the player for its followers (a no-op for every other character).
    void recordStep(int32_t d);
    // Called by stepInDirection before it takes a step: a map event taking its touching steps tests
    // for touching the player here.
    virtual void beforeStep(int32_t d);
    // Scrolls the map after the player's drawn position moved from (oldDrawX, oldDrawY).
    void followWithCamera(int32_t oldDrawX, int32_t oldDrawY);

  private:
    bool isPassablePass(int32_t x, int32_t y, int32_t d, bool firstPass);
    void straightStep(int32_t d, bool turnFirst);
    void diagonalStep(int32_t d, bool turnFirst);
    void moveAlong(int32_t d);
    void stepTowardCell(int32_t targetX, int32_t targetY);
    // The four-direction rule: along the longer axis first (a tie drawn at random), then along the
    // other when the first step was not taken.
    void stepFourWays(int64_t dx, int64_t dy, int32_t h, int32_t v);
    void slideAxis(bool horizontal, int32_t delta);
};

// False when a map event that blocks (not pass-through, with a graphic) covers cell (x, y): an event
// covers its own column and the one to its right, and the row above too when it is tall.
bool isCellFreeOfEvents(int32_t x, int32_t y);

// Animation interval (frame-step units) for an animation speed, clamped to the table.
int32_t animationInterval(int32_t animSpeed);
// The five-pattern change of the animation intervals, made once on the first frame update; tests
// and a restart put the table back with resetAnimationIntervals.
void resetAnimationIntervals();
// Quarter pixels per frame-step unit for a speed index (clamped to 0..6) from the player's table or
// the map events' table of the game settings.
int32_t movementSpeed(bool playerTable, int32_t speedIndex);
