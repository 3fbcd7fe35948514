#pragma once
// The state of one call of TextObject::render, shared by the layout walk (text_renderer.cpp) and the
// drawing of characters, icons, images and ruby (text_drawing.cpp). Every call starts it afresh.
#include <string_view>

class TextObject;

struct TextRenderPass {
    TextObject& text;
    bool draw = false;
    double scaleX = 1.0;  // the caller's zoom times the font scale factor
    double scaleY = 1.0;
    double angle = 0.0;  // radians; 0 for data before version 230
    int dataVersion = 0;
    int fontScale = 100;     // the font cache's scale percentage: 100 or 200
    int lineHeight = 0;      // h: height of the current line, logical pixels
    int characterCount = 0;  // c
    int fontMode = 1;        // m: 1 anti-aliased, 0 plain
    int kerning = 0;         // k
    bool spacingSet = false;
    int spacingOverride = 0;  // s
    int letterSpacing = 0;    // t
    int alignment = 0;        // a: 0 left, 1 centre, 2 right
    bool instant = false;
    int imagePercent = 100;
    int lineStartX = 0;
    int shadowOffset = 0;  // d

    // The font handle for the current slot, edge width, mode and size, created when missing.
    int currentFont() const;
    int fontPixelSize() const;
    // The horizontal offset of the current line for its alignment.
    int alignmentOffset() const;
};

// Draws one character at the pen (shadow first). False when the font is unusable: the character is
// then skipped (reported once per layout).
bool drawTextCharacter(TextRenderPass& pass, std::string_view character);
// Draws a base character of a ruby group, whose vertical offset is groupHeight - fontSize.
void drawRubyBaseCharacter(TextRenderPass& pass, std::string_view character, int groupHeight);
// Draws a ruby text (or one of its characters) at x (drawing pixels from the origin) above a base of
// the given font size and group height.
void drawRubyText(TextRenderPass& pass, std::string_view ruby, double x, int rubySize, int baseFontSize,
                  int groupHeight);
// Draws an icon or inline image of W x H logical pixels at the pen.
void drawTextImage(TextRenderPass& pass, int image, int width, int height);
