// Drawing pass of the text renderer: where characters, ruby texts, icons and inline images go on the
// screen (alignment, zoom, rotation, shadow, edge), which lie off the screen, and the reports of
// unusable fonts and failed draws.
#include <cmath>
#include <string>
#include <string_view>

#include "base/error_report.h"
#include "base/main_globals.h"
#include "base/shared_globals.h"
#include "base/string_helpers.h"
#include "data/game_settings.h"
#include "platform/fonts/fonts.h"
#include "platform/graphics/graphics_draw.h"
#include "text/font_cache.h"
#include "text/text_object.h"
#include "text/text_render_pass.h"
#include "uitext/ui_text.h"

namespace {

uint32_t rgbOf(const TextObject& text, int row) {
    return static_cast<uint32_t>(text.colourOf(row)) & 0xFFFFFF;
}

// Offset scale of the vertical placement: 2 for data of version 202 and below, else the unit scale;
// halved at font scale 200.
int offsetScale(const TextRenderPass& pass) {
    int scale = pass.dataVersion <= 202 ? 2 : pass.text.unitScale;
    if (pass.fontScale == 200) scale /= 2;
    return scale;
}

int screenLimitX() {
    const int scale = std::max(1, g_screenScale);
    return g_screenWidth / scale * scale;
}
int screenLimitY() {
    const int scale = std::max(1, g_screenScale);
    return g_screenHeight / scale * scale;
}
int margin() {
    return 2 * g_tileSize;
}

// A failure of the drawing pass is reported once per layout: the pass is repeated every frame.
void reportOnce(TextObject& text, const std::string& part1, const std::string& part2, const std::string& part3) {
    if (text.drawFailureReported) return;
    text.drawFailureReported = true;
    showErrorReport(true, part1, part2, part3);
}

// Draws `what` with the font at (x, y) in its three variants (plain, zoomed, turned), relative
// coordinates dx, dy before the turn; the shadow first when the pass has a shadow offset. The integer
// points of the plain and turned variants are rounded down, not toward zero: a character beyond the
// left or top edge then keeps its place beside the others, and the part of the text on the screen is
// exactly that of the same text drawn whole.
bool drawVariants(const TextRenderPass& pass, std::string_view what, int font, int o, double dx, double dy,
                  uint32_t colour) {
    const TextObject& text = pass.text;
    const uint32_t edge = rgbOf(text, text.edgeColourIndex);
    const uint32_t shadow = rgbOf(text, text.shadowColourIndex);
    const int d = pass.shadowOffset;
    if (pass.angle != 0.0) {
        const double turnedX = o + dx * pass.scaleX;
        const double turnedY = dy * pass.scaleY;
        const double c = std::cos(pass.angle);
        const double s = std::sin(pass.angle);
        const int x = static_cast<int>(std::floor(c * turnedX - s * turnedY + text.originX));
        const int y = static_cast<int>(std::floor(s * turnedX + c * turnedY + text.originY));
        if (d != 0) {
            platform::drawFontStringRotated(x + d, y + d, pass.scaleX, pass.scaleY, pass.angle, what, shadow, font,
                                            shadow);
        }
        return platform::drawFontStringRotated(x, y, pass.scaleX, pass.scaleY, pass.angle, what, colour, font, edge);
    }
    if (pass.scaleX != 1.0 || pass.scaleY != 1.0) {
        const double x = o + text.originX + dx * pass.scaleX;
        const double y = dy * pass.scaleY + text.originY;
        if (d != 0) platform::drawFontStringZoomed(x + d, y + d, pass.scaleX, pass.scaleY, what, shadow, font, shadow);
        return platform::drawFontStringZoomed(x, y, pass.scaleX, pass.scaleY, what, colour, font, edge);
    }
    const int x = static_cast<int>(std::floor(o + text.originX + dx));
    const int y = static_cast<int>(std::floor(dy + text.originY));
    if (d != 0) platform::drawFontString(x + d, y + d, what, shadow, font, shadow);
    return platform::drawFontString(x, y, what, colour, font, edge);
}

std::string fontReportText(std::string_view character, int size) {
    return formatText(
        translateUiText(u"次の文字がキャッシュできませんでした。サイズを小さくしてください =>　文字「%s」 フォントサイズ %d"),
        std::string(character).c_str(), size);
}

}  // namespace

bool drawTextCharacter(TextRenderPass& pass, std::string_view character) {
    TextObject& text = pass.text;
    const int o = pass.alignmentOffset();
    const int h = pass.lineHeight;
    if (pass.angle == 0.0) {
        const double y = static_cast<int>((h - text.fontSize + text.penY) * pass.scaleY) + text.originY;
        const double x = o + text.originX + static_cast<int>(text.penX * pass.scaleX);
        const int scale = std::max(1, g_screenScale);
        if (y >= screenLimitY() || y <= -(static_cast<int>(text.fontSize * pass.scaleY) + margin()) * scale ||
            x <= -(static_cast<int>(text.fontSize * pass.scaleX) + margin()) * scale || x >= screenLimitX()) {
            return true;  // off the screen: not drawn, but the pen advances
        }
    }
    const int font = pass.currentFont();
    if (g_softModeFlag == 0 && !platform::fontUsable(font)) {
        reportOnce(text, fontReportText(character, text.fontSize), std::string(), std::string());
        return false;
    }
    const int u = offsetScale(pass);
    const double dy = (h - text.fontSize) * u / 2 + text.penY;
    if (!drawVariants(pass, character, font, o, text.penX, dy, rgbOf(text, text.colourIndex))) {
        reportOnce(text, "Can't Draw Message.", text.text, std::string(character));
    }
    return true;
}

void drawRubyBaseCharacter(TextRenderPass& pass, std::string_view character, int groupHeight) {
    TextObject& text = pass.text;
    const double dy = groupHeight - text.fontSize + text.penY;
    drawVariants(pass, character, pass.currentFont(), pass.alignmentOffset(), text.penX, dy,
                 rgbOf(text, text.colourIndex));
}

void drawRubyText(TextRenderPass& pass, std::string_view ruby, double x, int rubySize, int baseFontSize,
                  int groupHeight) {
    TextObject& text = pass.text;
    const double relativeY = text.penY - text.unitScale * rubySize / 2 - baseFontSize + groupHeight;
    drawVariants(pass, ruby, pass.currentFont(), pass.alignmentOffset(), x, relativeY,
                 rgbOf(text, text.colourIndex));
}

void drawTextImage(TextRenderPass& pass, int image, int width, int height) {
    const TextObject& text = pass.text;
    const double sx = pass.scaleX;
    const double sy = pass.scaleY;
    const int h = pass.lineHeight;
    const int o = pass.alignmentOffset();
    const int u = std::max(1, offsetScale(pass));
    const int scale = std::max(1, g_screenScale);
    if (pass.angle == 0.0) {
        const double x = static_cast<int>(text.penX * sx) + text.originX;
        const double y = static_cast<int>((h - height + text.penY) * sy) + text.originY;
        if (x <= -(static_cast<int>(width * sx) + margin()) * scale || x >= screenLimitX() || y >= screenLimitY() ||
            y <= -(static_cast<int>(height * sy) + margin()) * scale) {
            return;
        }
        if (pass.fontScale != 200) {
            const int x1 = static_cast<int>(o + text.originX + static_cast<int>(text.penX * sx));
            const int y1 = static_cast<int>(static_cast<int>((text.penY - height + h) * sy) + text.originY);
            const int x2 = static_cast<int>(o + text.originX + static_cast<int>((text.unitScale * width / 2 + text.penX) * sx));
            const int y2 = static_cast<int>((((text.unitScale - 2) * height) / 2 + text.penY + h) * sy + text.originY);
            platform::drawImageStretched(x1, y1, x2, y2, image, true);
        } else {
            const int x1 = static_cast<int>(o + text.originX + text.penX * sx);
            const int x2 = static_cast<int>(o + text.originX + (text.penX + width * u / scale) * sx);
            const int y1 = static_cast<int>(((h - 2 * height / u) * u / 2 + text.penY) * sy + text.originY);
            const int y2 = static_cast<int>((u * h / 2 + text.penY) * sy + text.originY);
            platform::drawImageStretched(x1, y1, x2, y2, image, true);
        }
        return;
    }
    const double dx = o + text.penX * sx;
    const double dy = pass.fontScale != 200 ? (h - height + text.penY) * sy
                                            : ((h - 2 * height / u) * u / 2 + text.penY) * sy;
    const double c = std::cos(pass.angle);
    const double s = std::sin(pass.angle);
    const int x = static_cast<int>(c * dx - s * dy + text.originX);
    const int y = static_cast<int>(s * dx + c * dy + text.originY);
    platform::drawImageRotated(x, y, 0.0, 0.0, g_screenScale * sx * pass.imagePercent / 100.0,
                               g_screenScale * sy * pass.imagePercent / 100.0, pass.angle, image, true);
}
