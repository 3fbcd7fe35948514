/*
 * Draws the active text field straight onto the current draw target and reports its area to the
 * platform. Colours come from the system database, position and font setting from the game-system
 * state, and the text itself from the platform's input handle.
 */
#include "app/map_scene_text_input.h"

#include <algorithm>
#include <string>

#include "base/main_globals.h"
#include "data/database.h"
#include "data/database_cells.h"
#include "platform/fonts/fonts.h"
#include "platform/graphics/graphics_draw.h"
#include "platform/text_input.h"
#include "runner/event_runner.h"
#include "state/game_system_state.h"

// Each item is shifted in from the low end, so 255, 128, 0 becomes 0xFF8000. Values above 255 are
// held at 255.
unsigned textInputColour(int data) {
    unsigned rgb = 0;
    for (int item = 0; item < 3; ++item) {
        int value = getDbNumber(g_systemDatabase, 12, data, item);
        rgb = (rgb << 8) | static_cast<unsigned>(std::clamp(value, 0, 255));
    }
    return rgb;
}

void drawTextInputBox(const EventRunner& runner) {
    const EventRunner* deepest = &runner;
    while (!deepest->children.empty()) deepest = deepest->children.front().get();
    int handle = deepest->textInputHandle;
    if (handle == 0) return;

    unsigned textColour = textInputColour(10);
    unsigned compositionBack = textInputColour(11);
    unsigned compositionLine = textInputColour(12);
    // 0 plain, 1 anti-aliased, 2 edged, 3 anti-aliased and edged.
    int setting = std::clamp<int>(g_gameSystemState.sysValue42, 0, 3);
    int type =
        ((setting & 1) != 0 ? platform::FontAntialiased : platform::FontPlain) | ((setting & 2) != 0 ? 1 : 0);
    // The default font type is shared by other drawing, so it is saved here and put back at the
    // end. The return for a missing handle comes before the change.
    int previousType = platform::defaultFontType();
    platform::setDefaultFontType(type);

    int scale = g_screenScale > 0 ? g_screenScale : 1;
    int x = g_gameSystemState.sysValue40 * scale;
    int y = g_gameSystemState.sysValue41 * scale;
    std::string text = platform::textInputText(handle);
    // The cursor is a byte offset into the text, clamped so that substr stays within range.
    int cursor = std::clamp(platform::textInputCursor(handle), 0, static_cast<int>(text.size()));
    int height = platform::defaultFontSize();
    platform::drawString(x, y, text, textColour);
    int cursorX = x + platform::stringWidth(text.substr(0, static_cast<size_t>(cursor)));

    const std::string& composition = platform::textInputComposition();
    // The composition belongs to whichever field is active, so it is drawn only when that is this
    // one. It starts at the text cursor, covers what lies behind it and moves the cursor line
    // along.
    if (!composition.empty() && platform::activeTextInput() == handle) {
        int width = platform::stringWidth(composition);
        platform::drawBox(cursorX, y, cursorX + width, y + height, compositionBack, true);
        platform::drawString(cursorX, y, composition, textColour);
        platform::drawLine(cursorX, y + height - 1, cursorX + width, y + height - 1, compositionLine, 1);
        cursorX += platform::stringWidth(
            composition.substr(0, static_cast<size_t>(std::clamp(platform::textInputCompositionCursor(), 0,
                                                                 static_cast<int>(composition.size())))));
    }
    platform::drawLine(cursorX, y, cursorX, y + height, textColour, 1);
    // The area reaches one font height past the cursor.
    platform::setTextInputArea(x, y, std::max(1, cursorX - x + height), height);
    platform::setDefaultFontType(previousType);
}
