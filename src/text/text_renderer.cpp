// The layout walk of TextObject::render: characters, line breaks, reveal and waits, and the effect of
// every escape of an expanded text. Putting things on the screen is text_drawing.cpp.
#include <algorithm>
#include <cstdint>
#include <vector>
#include <string>
#include <string_view>

#include "base/escape_conversions.h"
#include "base/main_globals.h"
#include "base/text_escape.h"
#include "data/database.h"
#include "data/database_cells.h"
#include "data/game_settings.h"
#include "data/image_cache.h"
#include "platform/fonts/fonts.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_draw.h"
#include "platform/text_conversion.h"
#include "platform/window.h"
#include "state/game_system_state.h"
#include "state/scene_control.h"
#include "text/font_cache.h"
#include "text/text_object.h"
#include "text/text_render_pass.h"

namespace {

// System DB type whose rows give the text colours; row 13 is the ruby colour.
constexpr int ColourType = 12;
constexpr int RubyColourRow = 13;
// Length the first four size vectors of the font cache are grown to when the colours are rebuilt.
// They are never cut back: a shorter vector would lose the handles of the larger sizes.
constexpr size_t FirstSizeVectorsLength = 80;

// Byte length of the character at `at`: the UTF-8 lead-byte rule, at least 1 and never past the end.
int characterLength(const std::string& text, size_t at) {
    // Callers check that `at` is inside the text first. At the very end the result would be 0 and
    // their loops would not move on. A three-byte lead with two bytes left gives 2.
    const int lead = platform::utf8LeadByteLength(static_cast<unsigned char>(text[at]));
    const size_t left = text.size() - at;
    return static_cast<int>(std::min<size_t>(std::max(lead, 1), left));
}

void rebuildColourTable(TextObject& text) {
    for (int vector = 0; vector < 4; ++vector) {
        std::vector<int32_t>& sizes = g_fontCache.handles[vector];
        if (sizes.size() < FirstSizeVectorsLength) sizes.resize(FirstSizeVectorsLength, 0);
    }
    text.colourTable.clear();
    const int rows = getDbDataCount(g_systemDatabase, ColourType);
    for (int row = 0; row < rows; ++row) {
        int channel[3];
        for (int item = 0; item < 3; ++item) {
            // Clamping keeps a channel from spilling into its neighbour when packed: 300, 128, 0
            // becomes 0xFF8000.
            channel[item] = std::clamp(getDbNumber(g_systemDatabase, ColourType, row, item), 0, 255);
        }
        text.colourTable.push_back((channel[0] << 16) | (channel[1] << 8) | channel[2]);
    }
}

// A region of an image file named "<CUT/X" x1 "-" x2 "/Y" y1 "-" y2 ">" file.
struct CutRegion {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::string fileName;
};

// Reads a decimal number at `at` (leading blanks and a sign allowed), saturating; `at` moves past it.
int readNumber(const std::string& text, size_t& at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
    int64_t value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        // Capped after each digit, so the next multiplication by ten still fits in 64 bits however
        // long the number is.
        value = std::min<int64_t>(value * 10 + (text[at++] - '0'), INT32_MAX);
    }
    return static_cast<int>(negative ? -value : value);
}

// Skips to just past the next `mark`; false when there is none.
bool skipPast(const std::string& text, size_t& at, std::string_view mark) {
    const size_t found = text.find(mark, at);
    if (found == std::string::npos) return false;
    at = found + mark.size();
    return true;
}

// "<CUT/X10-42/Y0-16>a.png" gives x 10, y 0, width 32, height 16 and the file "a.png". When a mark
// is not found, `at` stays put and the second value of a pair falls back to the first, which makes
// that size 0. False means the name is a plain file name.
bool parseCutRegion(const std::string& name, CutRegion* cut) {
    if (name.size() < 14 || name.compare(0, 6, "<CUT/X") != 0) return false;
    size_t at = 6;
    const int x1 = readNumber(name, at);
    const int x2 = skipPast(name, at, "-") ? readNumber(name, at) : x1;
    const int y1 = skipPast(name, at, "/Y") ? readNumber(name, at) : 0;
    const int y2 = skipPast(name, at, "-") ? readNumber(name, at) : y1;
    cut->x = x1;
    cut->y = y1;
    // The subtraction is done in 64 bits because the two ends may have opposite signs and extreme
    // values; a reversed pair gives 0.
    cut->width = static_cast<int>(std::clamp<int64_t>(int64_t(x2) - x1, 0, INT32_MAX));
    cut->height = static_cast<int>(std::clamp<int64_t>(int64_t(y2) - y1, 0, INT32_MAX));
    const size_t close = name.find('>');
    cut->fileName = close == std::string::npos ? name : name.substr(close + 1);
    return true;
}

// Restores the sampling after a nearest-neighbour icon or image.
void restoreDrawMode(const TextObject& text) {
    // With keepNearestDrawMode 1 the rest of the text is drawn with nearest sampling too, so
    // bilinear stays off instead of returning to the general setting.
    platform::setBilinear(text.keepNearestDrawMode == 1 ? false : platform::isSmoothScaling());
}

// Walks layoutText from its first byte in each render call, moving the pen and acting on the
// escapes. A measuring pass records the line metrics, and a drawing pass uses them for alignment
// and stops where the reveal ends. Both have to consume the same bytes and move the pen alike, or
// the drawn text would not fit its metrics. State that outlasts the call is in t_, settings of
// this call in p_. s_ refers to layoutText itself, so that string must not change during the walk.
class LayoutWalk {
  public:
    LayoutWalk(TextObject& text, TextRenderPass& pass) : t_(text), p_(pass), s_(text.layoutText) {}

    void run() {
        while (static_cast<size_t>(t_.position) < s_.size()) {
            // waitPosition is one more than the byte after the wait code. A code ending at byte 13
            // stores 14, so the walk stops at 13 and everything before it stays drawn while the
            // counter runs.
            if (t_.waitCounter > 0 && t_.position >= t_.waitPosition - 1) return;
            const size_t start = static_cast<size_t>(t_.position);
            const int length = characterLength(s_, start);
            t_.position += length;
            // A character is worth at most two reveal units, so a three-byte character hides one
            // byte and a four-byte one hides two.
            t_.hiddenBytes += std::max(0, length - 2);
            if (p_.draw) {
                if (p_.instant) {
                    // Pulls the reveal along with the instant text, so that typing goes on from
                    // its end and does not have to catch up.
                    t_.revealProgress = std::max<double>(t_.revealProgress, t_.position - t_.hiddenBytes);
                } else if (static_cast<int64_t>(t_.revealProgress) + t_.hiddenBytes < t_.position) {
                    return;
                }
            }
            // keyWaitPosition is the byte just after the key-wait code, so the code itself passes
            // and the character behind it stops the walk until the owner clears the flag.
            if (t_.waitingForKey && t_.keyWaitPosition < t_.position) return;
            const unsigned char byte = static_cast<unsigned char>(s_[start]);
            if (byte == static_cast<unsigned char>(kTextEscapeByte)) {
                // An escape cut off by the end of the text ends the walk.
                if (!escape(start)) return;
            } else if (byte == '\n') {
                lineBreak();
            } else if (byte != '\r') {
                character(std::string_view(s_).substr(start, length), length);
            }
        }
    }

  private:
    TextObject& t_;
    TextRenderPass& p_;
    const std::string& s_;

    // Tested before parameter bytes are decoded, so that a truncated escape is not read past the
    // end of the text.
    bool has(size_t count) const { return static_cast<size_t>(t_.position) + count <= s_.size(); }
    // Steps over `count` parameter bytes, `hidden` of which are no reveal units.
    void skip(int count, int hidden) {
        t_.position += count;
        t_.hiddenBytes += hidden;
    }
    int twoDigits() const { return decodeEscapeDigits(s_.data() + t_.position, 2); }
    int threeDigits() const { return decodeEscapeDigits(s_.data() + t_.position, 3); }
    // Amounts are stored with 5000 added so that they can be negative: 5030 means 30 and 4990
    // means -10. At font scale 200 the 30 becomes 15, because the drawing scale is doubled.
    int moveAmount(int n) const { return (n - 5000) * 100 / p_.fontScale; }

    void advanceCharacter(std::string_view character, int length, int width) {
        const int spaceExtra = t_.edgeWidth != 0 && character == " " ? 2 : 0;
        // Kerning and letter spacing both pull characters together, the latter twice as much for a
        // multi-byte character. With unitScale 2, kerning 1 and letter spacing 2, a one-byte
        // character advances by its width - 1 - 1, a multi-byte one by its width - 1 - 2.
        t_.penX += width - (t_.unitScale * p_.kerning) / 2 -
                   (t_.unitScale * std::min(length, 2) * p_.letterSpacing) / 4 + spaceExtra;
    }

    void limitChoiceLines() {
        // Keeps exactly one height for each choice: surplus entries are dropped and missing ones
        // are added as 0.
        if (t_.choiceLineMode) t_.lineHeights.resize(static_cast<size_t>(std::max(0, g_sceneControl.choiceCount)), 0);
    }

    void character(std::string_view character, int length) {
        p_.lineHeight = std::max(p_.lineHeight, t_.fontSize);
        const int font = p_.currentFont();
        ++p_.characterCount;
        // A character that cannot be drawn leaves the pen where it is, though it has already been
        // counted and has raised the line height.
        if (p_.draw && !drawTextCharacter(p_, character)) return;
        advanceCharacter(character, length, platform::fontStringWidth(font, character));
        if (!p_.draw) t_.recordLineMetrics(p_.lineHeight);
        limitChoiceLines();
    }

    void lineBreak() {
        t_.penX = p_.lineStartX;
        // In data up to version 202, line breaks ahead of the first counted item of the text do
        // not move the pen down. The count covers the whole pass and is not reset per line.
        if (p_.dataVersion > 202 || p_.characterCount > 0) {
            if (p_.lineHeight == 0 && p_.dataVersion > 202 && !t_.choiceLineMode) p_.lineHeight = t_.fontSize;
            t_.penY += (t_.unitScale * p_.lineHeight) / 2;
        }
        const size_t line = static_cast<size_t>(std::max(0, t_.lineIndex));
        if (t_.choiceLineMode && t_.lineHeights.size() < line + 1) t_.lineHeights.resize(line + 1, 0);
        // Spacing is added only below a line with a recorded height. In a choice list this leaves
        // out lines that have none yet.
        if (line < t_.lineHeights.size() && t_.lineHeights[line] != 0) {
            const int q = std::min(gameSettingByte(0), 32);
            if (p_.spacingSet) {
                t_.penY += (t_.unitScale * p_.spacingOverride / 2 * q) / 32;
            } else {
                const int b = gameSettingByte(t_.choiceLineMode ? 12 : 11);
                // The setting is scaled by q thirty-seconds: b 8, q 16 and unitScale 2 give 8 * 16
                // / 32 = 4, then 4 * 2 / 2 = 4 drawing pixels.
                t_.penY += ((b * q) / 32) * t_.unitScale / 2;
            }
        }
        ++t_.lineIndex;
        if (t_.choiceLineMode) {
            // A choice line starts without height, so its own contents decide it.
            p_.lineHeight = 0;
            return;
        }
        p_.lineHeight = t_.fontSize;
        const size_t next = static_cast<size_t>(t_.lineIndex);
        if (t_.lineHeights.size() < next + 1) t_.lineHeights.resize(next + 1, 0);
        // Gives the new line a height before anything is on it, so that an empty line also gets
        // spacing at its break. A drawing pass leaves the measured value alone.
        if (!p_.draw) t_.lineHeights[next] = t_.unitScale * t_.fontSize / 2;
    }

    void penMoved() {
        // In older data a pen move counts as content, which lets the following line breaks move
        // the pen down.
        if (p_.dataVersion <= 202) ++p_.characterCount;
        if (!p_.draw) t_.recordLineMetrics(p_.lineHeight);
    }

    void ensureDrawWidthEntry() {
        const size_t line = static_cast<size_t>(std::max(0, t_.lineIndex));
        if (t_.lineDrawWidths.size() < line + 1) t_.lineDrawWidths.resize(line + 1, 0);
    }

    // Places an icon or inline image of width x height logical pixels at the pen.
    void place(int image, int width, int height, bool nearest) {
        // Sampling is switched before the draw and put back after the pen has moved, so later
        // characters are not affected.
        if (p_.draw && nearest) platform::setBilinear(false);
        p_.lineHeight = std::max(p_.lineHeight, height);
        if (p_.draw) drawTextImage(p_, image, width, height);
        // Changes only the advance, as the image is already drawn. Font scale 200 halves
        // unitScale, so at screen scale 1 a width of 24 becomes 48 and still moves the pen by 48 *
        // 1 / 2 = 24.
        if (p_.fontScale == 200) width = (2 / std::max(1, g_screenScale)) * width;
        ++p_.characterCount;
        t_.penX += (width * t_.unitScale) / 2 - (t_.unitScale * p_.kerning) / 2;
        if (!p_.draw) {
            t_.recordLineMetrics(p_.lineHeight);
        } else if (nearest) {
            restoreDrawMode(t_);
        }
    }

    void icon(bool nearest) {
        ensureDrawWidthEntry();
        if (!has(3)) {
            // Too few digits are left: jumping to the end finishes the walk.
            t_.position = static_cast<int32_t>(s_.size());
            return;
        }
        const int n = threeDigits();
        t_.position += 3;  // the digits count as reveal units
        const FontCache& cache = g_fontCache;
        // A number without a loaded icon takes no room; its digits have been consumed all the
        // same.
        if (n > 9999 || static_cast<size_t>(n) >= cache.iconHandles.size() || cache.iconHandles[n] <= 0) return;
        const int width = (static_cast<size_t>(n) < cache.iconWidths.size() ? cache.iconWidths[n] : 0) *
                          p_.imagePercent / 100;
        const int height = (static_cast<size_t>(n) < cache.iconHeights.size() ? cache.iconHeights[n] : 0) *
                           p_.imagePercent / 100;
        place(cache.iconHandles[n], width, height, nearest);
    }

    // The image name after an image escape: up to "]" or the text's last character, both consumed.
    std::string readName() {
        std::string name;
        while (static_cast<size_t>(t_.position) < s_.size()) {
            const size_t start = static_cast<size_t>(t_.position);
            const int length = characterLength(s_, start);
            // No hidden bytes are added for the name, so it counts as reveal units: after a
            // ten-byte name and its bracket, the next character appears 11 units later.
            t_.position += length;
            if (s_[start] == ']' || static_cast<size_t>(t_.position) >= s_.size()) break;
            // A zero byte in the working text stands for a backslash.
            if (s_[start] == '\0') {
                name += '\\';
            } else {
                name.append(s_, start, length);
            }
        }
        return name;
    }

    void inlineImage(bool nearest) {
        ensureDrawWidthEntry();
        std::string name = readName();
        if (name.empty()) return;
        name = escapesToSourceText(name);
        CutRegion cut;
        const bool isCut = parseCutRegion(name, &cut);
        // Loading comes before the lookup, which finds the image by file name in the cache. If
        // either yields nothing, the image is left out and the pen does not move.
        if (!loadCachedGraphic(1, 1, 0, isCut ? cut.fileName : name)) return;
        const auto entry = g_imageCache.names.find(isCut ? cut.fileName : name);
        if (entry == g_imageCache.names.end() || g_imageCache.entries[entry->second].empty()) return;
        const int image = g_imageCache.entries[entry->second][0];
        if (image <= 0) return;
        int imageWidth = 0;
        int imageHeight = 0;
        platform::imageSize(image, &imageWidth, &imageHeight);
        if (!isCut) {
            place(image, imageWidth * p_.imagePercent / 100, imageHeight * p_.imagePercent / 100, nearest);
            return;
        }
        const int width = std::min(cut.width, imageWidth);
        const int height = std::min(cut.height, imageHeight);
        const int part = platform::makeSubImage(image, cut.x, cut.y, width, height);
        // Size and advance follow the requested region, not the clipped part: a region 100 wide of
        // an image 64 wide cuts out 64 pixels but is placed as 100.
        place(part, cut.width * p_.imagePercent / 100, cut.height * p_.imagePercent / 100, nearest);
        // The part belongs to this call and is made anew in each pass, while the whole image stays
        // in the cache.
        if (part > 0) platform::deleteImage(part);
    }

    // "\r[" base "," ruby "]": the base is laid out; the ruby is drawn centred above it.
    void rubyGroup() {
        // The base shares the line with what came before it, so the group is at least as high as
        // the line already is.
        const int groupHeight = std::max(t_.fontSize, p_.lineHeight);
        if (!p_.draw) t_.recordLineMetrics(groupHeight);
        int font = p_.currentFont();
        const int savedSize = t_.fontSize;
        const int savedColour = t_.colourIndex;
        if (p_.dataVersion >= 230) t_.hiddenBytes += 3;
        const int baseStartX = t_.penX;
        int baseBytes = 0;
        bool rubyShown = true;
        if (static_cast<size_t>(t_.position) >= s_.size()) return;
        size_t lastStart = 0;
        for (;;) {
            lastStart = static_cast<size_t>(t_.position);
            if (lastStart >= s_.size()) break;
            const int length = characterLength(s_, lastStart);
            t_.position += length;
            // From version 230 the base types out character by character, and the ruby is held
            // back until the whole base and its comma have been revealed. Older data draw the
            // group in one go.
            if (p_.draw && p_.dataVersion >= 230 &&
                t_.position >= static_cast<int64_t>(t_.revealProgress) + t_.hiddenBytes) {
                rubyShown = false;
                break;
            }
            // Added before the comma is tested, so the comma is included in the count.
            baseBytes += length;
            if (s_[lastStart] == ',') break;
            const std::string_view base =
                s_[lastStart] == '\0' ? std::string_view("\\") : std::string_view(s_).substr(lastStart, length);
            if (p_.draw) drawRubyBaseCharacter(p_, base, groupHeight);
            const int width = platform::fontStringWidth(font, base);
            // Strong kerning cannot pull the pen back here, so the base width that drawRuby works
            // with is not negative.
            t_.penX += std::max(0, width - (t_.unitScale * p_.kerning) / 2 -
                                       (t_.unitScale * std::min(length, 2) * p_.letterSpacing) / 4);
        }
        p_.lineHeight = groupHeight;
        // The text ended before a comma, so there is no ruby to read.
        if (lastStart >= s_.size()) return;
        if (rubyShown) {
            // The ruby size as the font layer can make it.
            const int rubySize = std::clamp(g_gameSystemState.sysValue23, 1,
                                            platform::MaxFontPixelSize * 2 / std::max(1, t_.unitScale));
            // currentFont reads fontSize, so the ruby size has to be in place before the handle is
            // fetched. Size and colour are put back after the ruby.
            t_.fontSize = rubySize;
            font = p_.currentFont();
            std::string ruby;
            while (static_cast<size_t>(t_.position) < s_.size()) {
                const size_t start = static_cast<size_t>(t_.position);
                const int length = characterLength(s_, start);
                t_.position += length;
                if (s_[start] == ']') break;
                if (s_[start] == '\0') {
                    ruby += '\\';
                } else {
                    ruby.append(s_, start, length);
                }
            }
            t_.colourIndex = RubyColourRow;
            if (p_.draw) drawRuby(ruby, font, baseStartX, rubySize, savedSize, groupHeight);
            if (p_.dataVersion >= 230) {
                // The ruby and its closing bracket cost no typing time, so the text after the
                // group follows the base directly.
                t_.hiddenBytes += static_cast<int32_t>(ruby.size()) + 1;
            } else {
                // Raises the reveal past the group drawn at once: a group ending at byte 30 with a
                // two-letter base counts 3 base bytes with the comma, so the reveal becomes at
                // least 27.
                if (p_.draw) t_.revealProgress = std::max<double>(t_.revealProgress, t_.position - baseBytes);
                t_.hiddenBytes -= baseBytes;
            }
        }
        t_.colourIndex = savedColour;
        t_.fontSize = savedSize;
        ++p_.characterCount;
        // Recorded again because the base has moved the pen since the first call.
        if (!p_.draw) t_.recordLineMetrics(groupHeight);
        p_.lineHeight = groupHeight;
    }

    void drawRuby(const std::string& ruby, int font, int baseStartX, int rubySize, int baseSize, int groupHeight) {
        const int rubyWidth = platform::fontStringWidth(font, ruby);
        const int baseWidth = t_.penX - baseStartX;
        if (rubyWidth > baseWidth) {
            // A ruby wider than its base is centred as one piece and sticks out on both sides: a
            // base from 100 to 140 with a ruby 60 wide starts at 120 - 30 = 90.
            drawRubyText(p_, ruby, (t_.penX + baseStartX) / 2 - rubyWidth / 2, rubySize, baseSize, groupHeight);
            return;
        }
        std::vector<std::string_view> characters;
        for (size_t at = 0; at < ruby.size();) {
            const int length = characterLength(ruby, at);
            characters.push_back(std::string_view(ruby).substr(at, length));
            at += length;
        }
        const int count = static_cast<int>(characters.size());
        for (int i = 0; i < count; ++i) {
            const int width = platform::fontStringWidth(font, characters[i]);
            // Each character is centred in an equal share of the base. For a base 60 wide at 100
            // and three characters 10 wide, the shares are 20 and the characters stand at 105, 125
            // and 145. An empty ruby does not enter the loop, so count is not 0 in the divisions.
            const double x = baseStartX + static_cast<int>(static_cast<double>(i) / count * baseWidth) +
                             (baseWidth / count - width) / 2;
            drawRubyText(p_, characters[i], x, rubySize, baseSize, groupHeight);
        }
    }

    // Acts on the escape starting at `start`; false when the escape runs past the end of the text.
    bool escape(size_t start) {
        // The escape byte, length byte and code must all be present before the code is read.
        if (start + 3 > s_.size()) return false;
        const unsigned char code = static_cast<unsigned char>(s_[start + 2]);
        t_.position = static_cast<int32_t>(start + 3);
        // The three head bytes are hidden here; each case adds only its own parameter bytes.
        t_.hiddenBytes += 3;
        switch (code) {
            case EscapeCode::LiteralBackslash:  // laid out as a character of two units
                character("\\", 2);
                return true;
            case EscapeCode::Colour:
                if (!has(4)) return false;
                // A row past the table becomes its last row. With an empty table the index is -1,
                // which colourOf answers with black.
                t_.colourIndex = std::min(threeDigits(), static_cast<int>(t_.colourTable.size()) - 1);
                skip(4, 4);
                return true;
            case EscapeCode::FontSize:
                if (!has(3)) return false;
                t_.fontSize = clampFontSize(twoDigits());
                // A larger font raises the line at once, while a smaller one does not lower it.
                p_.lineHeight = std::max(p_.lineHeight, t_.fontSize);
                skip(3, 3);
                return true;
            case EscapeCode::LineHeight:
                if (!has(3)) return false;
                // Set outright, so it can also lower the line, but the next character raises it to
                // the font size again.
                p_.lineHeight = twoDigits();
                skip(3, 3);
                return true;
            case EscapeCode::OutlineOn:
                t_.edgeWidth = 1;
                return true;
            case EscapeCode::OutlineOff:
                t_.edgeWidth = 0;
                return true;
            case EscapeCode::Kerning:
                if (!has(1)) return false;
                // A byte of 120 means no kerning, 123 tightens by 3 and 110 widens by 10.
                p_.kerning = static_cast<unsigned char>(s_[t_.position]) - 120;
                skip(1, 1);
                return true;
            case EscapeCode::Ruby:
                rubyGroup();
                return true;
            case EscapeCode::InstantOff:
                p_.instant = false;
                return true;
            case EscapeCode::TypingSpeed: {
                if (!has(4)) return false;
                int speed = threeDigits();
                // Both 0 and 65535 select the system's typing speed.
                if (speed == 0 || speed == 65535) speed = g_gameSystemState.sysValue11;
                // Measuring leaves the speed alone. Drawing walks from the start each time, so the
                // last speed code reached decides it.
                if (p_.draw) {
                    t_.typingSpeed = std::max(1, speed);
                    ++p_.characterCount;
                }
                skip(4, 4);
                return true;
            }
            case EscapeCode::TimedWait:
                // Starts a wait once per layout: a code ending at 13 stores 14, and on the next
                // pass 13 > 14 fails. A second wait code right behind it ends at 16 and still
                // starts its own.
                if (p_.draw && t_.position > t_.waitPosition) {
                    t_.waitCounter = 16;
                    t_.waitPosition = t_.position + 1;
                }
                return true;
            case EscapeCode::KeyWait:
                // The stored position keeps later passes from asking for the same key again.
                // Choice lists do not wait for keys.
                if (p_.draw && t_.position > t_.keyWaitPosition && !t_.choiceLineMode) {
                    t_.keyWaitPosition = t_.position;
                    t_.waitingForKey = true;
                }
                return true;
            case EscapeCode::CloseWithoutKey:
                if (p_.draw) t_.autoClose = true;
                return true;
            case EscapeCode::FontSlot:
                if (!has(2)) return false;
                // Bytes 14 to 17 select slots 0 to 3; anything outside is held to the nearest
                // slot.
                t_.fontSlot = std::clamp(static_cast<int>(static_cast<signed char>(s_[t_.position])) - 14, 0, 3);
                skip(2, 2);
                return true;
            case EscapeCode::LineSpacing:
                if (!has(2)) return false;
                p_.spacingSet = true;
                // Stored with 1000 added, so 996 means a spacing of -4.
                p_.spacingOverride = twoDigits() - 1000;
                skip(2, 2);
                return true;
            case EscapeCode::AlignLeft:
            case EscapeCode::AlignCentre:
            case EscapeCode::AlignRight:
                // Relies on the three alignment codes being consecutive in the order left, centre,
                // right.
                p_.alignment = code - EscapeCode::AlignLeft;
                return true;
            case EscapeCode::Icon:
            case EscapeCode::IconNearest:
                icon(code == EscapeCode::IconNearest);
                return true;
            case EscapeCode::Image:
            case EscapeCode::ImageNearest:
                inlineImage(code == EscapeCode::ImageNearest);
                return true;
            case EscapeCode::MovePenX:
            case EscapeCode::MovePenY:
            case EscapeCode::PenX:
            case EscapeCode::PenY: {
                if (!has(3)) return false;
                const int amount = moveAmount(twoDigits());
                if (code == EscapeCode::MovePenX) t_.penX += amount;
                if (code == EscapeCode::MovePenY) t_.penY += amount;
                if (code == EscapeCode::PenX) t_.penX = amount;
                if (code == EscapeCode::PenY) {
                    t_.penY = amount;
                    // Text placed at a new height starts a fresh line height, so the next break is
                    // not stretched by what was above.
                    if (p_.dataVersion >= 220) p_.lineHeight = 0;
                }
                skip(3, 3);
                penMoved();
                return true;
            }
            case EscapeCode::SmoothOn:
                p_.fontMode = 1;
                return true;
            case EscapeCode::SmoothOff:
                p_.fontMode = 0;
                return true;
            case EscapeCode::InstantOn:
                p_.instant = true;
                return true;
            case EscapeCode::OutlineColour:
            case EscapeCode::ShadowColour:
            case EscapeCode::ImageSize:
                if (!has(3)) return false;
                // Colour rows are stored with 1 added: 3 selects row 2, and 0 gives -1, the
                // default.
                if (code == EscapeCode::OutlineColour) t_.edgeColourIndex = threeDigits() - 1;
                if (code == EscapeCode::ShadowColour) t_.shadowColourIndex = threeDigits() - 1;
                if (code == EscapeCode::ImageSize) p_.imagePercent = threeDigits();
                skip(3, 3);
                return true;
            case EscapeCode::OutlineWidth:
                if (!has(3)) return false;
                t_.edgeWidth = std::min(twoDigits(), 9);
                skip(3, 3);
                return true;
            case EscapeCode::LineStartX:
                if (!has(3)) return false;
                // Takes effect at the next line break; the pen stays where it is on the current
                // line.
                p_.lineStartX = moveAmount(twoDigits());
                skip(3, 3);
                return true;
            case EscapeCode::FontSizeChange:
                if (!has(3)) return false;
                // The change is stored with 5000 added and applies to the current size: 24 with
                // 5004 asks for 28.
                t_.fontSize = clampFontSize(t_.fontSize + twoDigits() - 5000);
                p_.lineHeight = std::max(p_.lineHeight, t_.fontSize);
                skip(3, 3);
                return true;
            case EscapeCode::ShadowOn:
                // Turning the shadow on shows at least one step of it even when the system value
                // is 0.
                p_.shadowOffset = std::max(1, g_gameSystemState.sysValue21);
                return true;
            case EscapeCode::ShadowOff:
                p_.shadowOffset = 0;
                return true;
            default: {
                // Codes that expansion never produces: the escape is skipped by its length byte.
                const int length = static_cast<unsigned char>(s_[start + 1]);
                // The length byte does not count the escape byte itself: a length of 6 is an
                // escape of 7 bytes, 4 of them after the head.
                const int rest = std::max(0, length + 1 - 3);
                if (!has(static_cast<size_t>(rest))) return false;
                skip(rest, rest);
                return true;
            }
        }
    }
};

}  // namespace

int TextRenderPass::fontPixelSize() const {
    return text.unitScale * text.fontSize / 2;
}

int TextRenderPass::currentFont() const {
    const int size = fontPixelSize();
    // The first call makes sure the font exists and the second looks it up, so both have to be
    // given the same slot, edge, mode and size.
    g_fontCache.get(text.fontSlot, size, currentFontThickness(), text.edgeWidth, fontMode);
    return g_fontCache.handle(text.fontSlot, text.edgeWidth, fontMode, size);
}

int TextRenderPass::alignmentOffset() const {
    const size_t line = static_cast<size_t>(std::max(0, text.lineIndex));
    const int lineWidth = line < text.lineDrawWidths.size() ? text.lineDrawWidths[line] : 0;
    // Half the free room times the alignment: with a widest line of 200 and this one 120, left
    // gives 0, centre 40 and right 80 before scaling. The widths come from an earlier measuring
    // pass.
    return static_cast<int>((text.maxLineDrawWidth - lineWidth) * alignment * scaleX * 0.5);
}

void TextObject::render(double scaleX, double scaleY, bool draw, double angle) {
    if (text.empty()) return;
    // Unchanged text keeps its copy, reveal and waits from one frame to the next.
    if (text != previousText || layoutText.empty()) restartLayout();
    // Done before the walk, because colour escapes are limited by the table's size.
    if (coloursDirty) {
        coloursDirty = false;
        rebuildColourTable(*this);
    }

    TextRenderPass pass{*this};
    pass.draw = draw;
    pass.dataVersion = gameDataVersion();
    pass.fontScale = g_fontCache.fontScale == 200 ? 200 : 100;
    pass.angle = pass.dataVersion >= 230 ? angle : 0.0;
    const int factor = pass.fontScale / 100;
    pass.scaleX = factor * scaleX;
    pass.scaleY = factor * scaleY;
    pass.fontMode = g_fontCache.defaultMode == 1 ? 1 : 0;
    pass.letterSpacing = gameSettingByte(10);
    pass.shadowOffset = g_gameSystemState.sysValue21;

    // Each pass starts again at the first byte, so what escapes may have changed goes back to its
    // default here. The reveal, the waits and the typing speed carry over.
    position = 0;
    colourIndex = 0;
    fontSlot = 0;
    edgeWidth = 0;
    penX = 0;
    penY = 0;
    lineIndex = 0;
    hiddenBytes = 0;
    fontSize = clampFontSize(g_gameSystemState.defaultFontSize);
    edgeColourIndex = -1;
    shadowColourIndex = -1;
    unitScale = 2 * g_screenScale;
    // Font scale 200 lays out at half the drawing resolution, which the doubled scaleX and scaleY
    // make up for: at screen scale 1, unitScale is 1 and the factor is 2.
    if (pass.fontScale == 200) unitScale /= 2;
    if (unitScale < 1) unitScale = 1;
    g_fontCache.get(0, fontSize, currentFontThickness(), 0, pass.fontMode);

    LayoutWalk(*this, pass).run();
}
