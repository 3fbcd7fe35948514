#pragma once
// The map screen: one object that lives from start-up to the end of the main loop. Its frame step
// updates the game in a fixed order, writes pending saves and, on drawn frames, draws the screen in
// its layer order; its transfer carries out a pending player transfer.
#include <cstdint>

#include <vector>

#include "app/map_scene_draw_order.h"
#include "map/back_layer.h"
#include "map/char_sprite.h"
#include "map/map_view.h"
#include "text/choice_window.h"
#include "text/message_window.h"

// How long the last drawn frame took to draw, in microseconds (for the frame statistics).
extern int64_t g_frameDrawMicroseconds;

// The frame loop's pacing values that the frame step reads and writes.
struct FrameDrawState {
    bool drawThisFrame = false;
    float skipAccumulator = 0;
    bool previousStepDrew = false;
};

// The map scroll target of a transfer in quarter pixels for one axis: the player at half-tile
// position `targetHalf` centred on a screen of `screenSize` game pixels, less the display offset, and
// (unless the map loops) kept inside the map.
int transferScrollTarget(int targetHalf, int tileSize, int screenSize, int displayOffset, int mapSizeTiles,
                         bool loops);

class GameScene {
  public:
    GameScene();
    // The scene control forgets the layers and the map view of a scene that goes away.
    ~GameScene();
    GameScene(const GameScene&) = delete;
    GameScene& operator=(const GameScene&) = delete;

    void reset();
    void stepFrame(FrameDrawState& pacing);
    void transferPlayer();
    void drawScreen();

    // Binds the player's, the five followers' and every map event's sprite to its character.
    void rebindSprites();
    // Every sprite loads its chip again (the scene control's character reload request).
    void reloadSpriteChips();
    // The characters of the draw order: foot lines, heights and priorities.
    void fillDrawCharacters(DrawOrderInput& input);
    // The sprite of a draw id: an event index, the player (-10) or a follower (-11 .. -15).
    void drawSprite(int drawId);

    CharSprite playerSprite;
    std::vector<CharSprite> followerSprites;
    std::vector<CharSprite> eventSprites;
    int cameraX = 0;
    int cameraY = 0;
    DrawOrder drawOrder;
    MapView mapView;
    BackLayer panorama;
    BackLayer fog;
    MessageWindow messageWindow;
    ChoiceWindow choiceWindow;

  private:
    void restartRefresh();
    // The updates of one frame; false when the step must end (reset, game end or a load requested).
    bool runUpdates();
    void draw(FrameDrawState& pacing);
};

// The start pixel row of the draw order walk for a scroll in quarter pixels.
int drawStartRow(int scrollY, int mapHeightTiles, int tileSize, int loopMode);
