#pragma once
// The sprite of one character on the map: it loads the character's chip image (or a cell of the base
// tileset, or a whole-image "$" chip), its overlay chips and its shadow image, picks the chip cell
// from facing and pattern, and draws it at the character's screen position with the map's shake and
// zoom, the character's opacity, blend mode, flash and blink colours, and a see-through lower part
// on bush tiles.
//
// A sprite names its character by role (the player, follower k, map event i) rather than by address:
// the follower and event lists may be rebuilt while the sprite lives, and a sprite whose character is
// gone draws nothing.
#include <cstdint>
#include <string>
#include <vector>

class Game_Character;

class CharSprite {
  public:
    enum class Target { None, Player, Follower, Event };

    // An unbound sprite: it draws nothing.
    CharSprite() = default;
    // A sprite bound to a character (index: the follower number or the event's index in the map's
    // event list). The character's sprite pointer is set, the chip is loaded and the cell, place and
    // opacity are chosen as a frame's drawing would, without drawing.
    CharSprite(Target target, int index);

    // The character drawn; null when unbound or when the character no longer exists.
    Game_Character* character() const;

    // (Re)loads the images when the character's graphic changed, or every image while the scene
    // control's character reload request is set.
    void loadChip();
    // The per-frame update and drawing.
    void draw();

    Target target = Target::None;
    int targetIndex = 0;

    int32_t image = -1;       // image-cache entry of the chip image, -1 none
    int32_t cell = 1;         // handle-list index of the chip cell shown
    int32_t extraCell = 1;    // handle-list index of the shadow cell
    int32_t extraImage = -1;  // image-cache entry of the shadow image, -1 none
    int32_t screenX = 0, screenY = 0;
    int32_t priority = 0;
    int32_t baseY = 0;
    int32_t opacity = 0;
    int32_t blendIndex = 0;
    int32_t loadedTileGraphic = -1;
    int32_t halfWidth = 0, height = 0;
    int32_t extraHalfWidth = 0, extraHeight = 0;
    std::string loadedName;
    uint8_t loadFailed = 0;
    int32_t cellWidth = 0, cellHeight = 0;
    int32_t loadedChipKind = 0;
    int32_t columns = 6;
    int32_t extraColumns = 6;
    std::vector<int32_t> overlayImages;
    std::vector<std::string> loadedOverlayNames;
    std::vector<int32_t> overlayHalfWidths, overlayHeights;
    std::vector<int32_t> overlayCellWidths, overlayCellHeights;

  private:
    // The update part of a frame's drawing: the chip, the cell, the place and the opacity. The
    // character, or null when there is nothing to draw (no character, or a chip that failed).
    Game_Character* prepareFrame();
    void loadOverlays(Game_Character& c);
    void chooseCells(const Game_Character& c);
    bool onBush(const Game_Character& c) const;
    // Draws the chip cell and the overlays: whole, or in two parts on a bush.
    void drawFigure(int x, int y, int zoom, bool bush, int o);
};

// The number of animation patterns of the game (setting byte 7).
int32_t chipPatternCount();
