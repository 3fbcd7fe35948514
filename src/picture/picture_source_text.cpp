/*
 * Fetches text out of the picture list, either by picture number or for the clipboard.
 */
#include "text/picture_source_text.h"

#include "base/file_helpers.h"
#include "base/shared_globals.h"
#include "base/string_helpers.h"
#include "picture/picture_list.h"
#include "state/scene_control.h"

std::string pictureSourceText(int32_t number) {
    const int32_t index = g_pictureList.findIndex(number);
    if (index < 0 || static_cast<size_t>(index) >= g_pictureList.pictures.size()) return "<<NotFound>>";
    const Picture& picture = g_pictureList.pictures[static_cast<size_t>(index)];
    // An index within range is not enough; the picture found there must carry this very number.
    if (picture.number != number) return "<<NotFound>>";
    return picture.isString ? picture.textObject.text : picture.fileName;
}

void copyHoveredTextToClipboard() {
    if (g_selectedTextToClipboardF2 < 1 || g_clipboardUse < 1) return;
    std::string text;
    const int32_t choice = g_sceneControl.sysValue20;
    // A choice from 0 to 9 takes precedence over the string pictures.
    if (choice >= 0 && choice <= 9) {
        text = g_sceneControl.choiceItems[choice];
    } else {
        std::vector<Picture>& pictures = g_pictureList.pictures;
        size_t i = pictures.size();
        // Runs from the end of the list, so the last match wins; i stays one past it, and 0 means
        // no match.
        for (; i > 0; --i) {
            Picture& p = pictures[i - 1];
            if (p.getProperty(8) >= 1 && p.isString && p.lastDrawnOpacity >= 1) break;
        }
        if (i == 0) return;
        text = pictures[i - 1].textObject.text;
    }
    copyTextToClipboard(expandEscapeBlocks(text));
}
