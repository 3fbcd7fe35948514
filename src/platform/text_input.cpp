/*
 * Keeps the editable text fields by handle and applies typed text, editing keys and the input
 * method's composition to the active one. Text events from SDL end in insertText and key presses
 * in onTextInputKey, and both reach their field through activeTypingField, so a finished or
 * cancelled field takes no input until setActiveTextInput makes it typing again. The composition
 * and its cursor are one shared pair, not kept per field. Callers learn of Enter or Escape by
 * asking for the status of the handle.
 */
#include "platform/text_input.h"

#include <SDL.h>

#include <algorithm>
#include <map>

#include "platform/events_internal.h"
#include "platform/key_scan_codes.h"
#include "platform/text_conversion.h"
#include "platform/window.h"

namespace platform {
namespace {

struct Field {
    std::string text;
    size_t cursor = 0;  // byte offset, always on a character boundary
    size_t maxBytes = 1;
    bool cancelAllowed = false;
    int status = TextInputTyping;
};

// The fields and the composition live until the process ends and are never destroyed: runners held by
// the program's static objects release their fields while those objects are destroyed, in whatever
// order that happens, also after the platform's own static objects are gone.
struct TextInputTable {
    std::map<int, Field> fields;
    std::string composition;
};
TextInputTable& table() {
    static TextInputTable* const instance = new TextInputTable;
    return *instance;
}
// Not set back by resetTextInput, so a handle kept from before a reset cannot name a newer field.
int g_nextHandle = 1;
// Still names the field after Enter or Escape. 0 needs no special case in lookups, as no field has
// that handle.
int g_active = 0;
int g_compositionCursor = 0;

// UTF-8 continuation bytes have the top bits 10. In "é" (C3 A9), A9 & C0 is 80 and matches, while
// the lead byte C3 gives C0.
bool isContinuationByte(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// In "aé" (61 C3 A9), offset 3 steps to 2, finds a continuation byte there and goes on to 1, the
// start of "é".
size_t previousCharacter(const std::string& text, size_t offset) {
    if (offset == 0) return 0;
    --offset;
    while (offset > 0 && isContinuationByte(static_cast<unsigned char>(text[offset]))) --offset;
    return offset;
}

size_t nextCharacter(const std::string& text, size_t offset) {
    if (offset >= text.size()) return text.size();
    ++offset;
    while (offset < text.size() && isContinuationByte(static_cast<unsigned char>(text[offset]))) ++offset;
    return offset;
}

// Byte offset of the character at index `characters` of a UTF-8 text.
int byteOffsetOfCharacter(const std::string& text, int characters) {
    // The composition cursor is kept in bytes, while the event's start is taken as characters: 2
    // in "aé" gives byte 3. A negative count gives 0 and one past the end gives the text's size.
    size_t offset = 0;
    for (int i = 0; i < characters && offset < text.size(); ++i) offset = nextCharacter(text, offset);
    return static_cast<int>(offset);
}

// Map elements do not move, so the pointer survives adding or deleting other fields, but not the
// erasure of its own.
Field* findField(int handle) {
    auto found = table().fields.find(handle);
    return found == table().fields.end() ? nullptr : &found->second;
}

Field* activeTypingField() {
    Field* field = findField(g_active);
    return field && field->status == TextInputTyping ? field : nullptr;
}

void setComposition(const std::string& text, int cursorBytes) {
    table().composition = text;
    g_compositionCursor = std::clamp(cursorBytes, 0, static_cast<int>(text.size()));
}

void stopTyping() {
    setComposition("", 0);
    // deleteTextInput can come here while the platform is not started, so isStarted is asked
    // before SDL is called.
    if (isStarted() && SDL_IsTextInputActive()) SDL_StopTextInput();
}

void insertText(const std::string& utf8) {
    Field* field = activeTypingField();
    if (!field || utf8.empty()) return;
    // The sizes are unsigned, so a plain subtraction would wrap to a huge room if the text were
    // longer than the limit.
    size_t room = field->maxBytes > field->text.size() ? field->maxBytes - field->text.size() : 0;
    // With 3 of 5 bytes used, "éé" (4 bytes) is cut to one "é". With a room of 1, nothing of it
    // goes in, rather than half a character.
    size_t length = utf8CutLength(utf8, room);
    field->text.insert(field->cursor, utf8, 0, length);
    field->cursor += length;
}

}  // namespace

namespace detail {

void onTextInputEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_TEXTINPUT:
            setComposition("", 0);
            insertText(event.text.text);
            break;
        case SDL_TEXTEDITING: {
            std::string text = event.edit.text;
            setComposition(text, byteOffsetOfCharacter(text, event.edit.start));
            break;
        }
        case SDL_TEXTEDITING_EXT: {
            // The extended event holds a pointer instead of an inline array, and a std::string
            // must not be built from null.
            std::string text = event.editExt.text ? event.editExt.text : "";
            setComposition(text, byteOffsetOfCharacter(text, event.editExt.start));
            break;
        }
        default:
            break;
    }
}

void onTextInputKey(int scan) {
    Field* field = activeTypingField();
    // While the input method composes, the editing keys belong to it.
    if (!field || !table().composition.empty()) return;
    switch (scan) {
        case ScanEnter:
        case ScanKeypadEnter:
            field->status = TextInputFinished;
            stopTyping();
            break;
        case ScanEscape:
            if (field->cancelAllowed) {
                field->status = TextInputCancelled;
                stopTyping();
            }
            break;
        case ScanBackspace:
            if (field->cursor > 0) {
                size_t start = previousCharacter(field->text, field->cursor);
                field->text.erase(start, field->cursor - start);
                field->cursor = start;
            }
            break;
        case ScanDelete:
            // At the end of the text nextCharacter returns the cursor itself, so zero bytes are
            // erased.
            field->text.erase(field->cursor, nextCharacter(field->text, field->cursor) - field->cursor);
            break;
        case ScanLeft:
            field->cursor = previousCharacter(field->text, field->cursor);
            break;
        case ScanRight:
            field->cursor = nextCharacter(field->text, field->cursor);
            break;
        case ScanHome:
            field->cursor = 0;
            break;
        case ScanEnd:
            field->cursor = field->text.size();
            break;
        default:
            break;
    }
}

void resetTextInput() {
    stopTyping();
    table().fields.clear();
    g_active = 0;
}

}  // namespace detail

int makeTextInput(int maxBytes, bool cancelAllowed) {
    if (!isStarted()) return -1;
    int handle = g_nextHandle++;
    Field& field = table().fields[handle];
    // Raised to 1 before the cast, since a negative limit would become an enormous size_t.
    field.maxBytes = static_cast<size_t>(std::max(maxBytes, 1));
    field.cancelAllowed = cancelAllowed;
    return handle;
}

int deleteTextInput(int handle) {
    if (!findField(handle)) return -1;
    table().fields.erase(handle);
    // Deleting a field that is not active leaves the typing in another one undisturbed.
    if (g_active == handle) {
        g_active = 0;
        stopTyping();
    }
    return 0;
}

int setActiveTextInput(int handle) {
    if (handle == 0) {
        g_active = 0;
        stopTyping();
        return 0;
    }
    Field* field = findField(handle);
    if (!field) return -1;
    // Text and cursor are kept, so a finished field resumes where it was left.
    field->status = TextInputTyping;
    g_active = handle;
    // Drops what was being composed for the previously active field, so that it does not show in
    // this one.
    setComposition("", 0);
    if (isStarted()) SDL_StartTextInput();
    return 0;
}

int activeTextInput() {
    return g_active;
}

int textInputStatus(int handle) {
    const Field* field = findField(handle);
    return field ? field->status : -1;
}

std::string textInputText(int handle) {
    const Field* field = findField(handle);
    return field ? field->text : std::string();
}

int setTextInputText(int handle, const std::string& utf8) {
    Field* field = findField(handle);
    if (!field) return -1;
    field->text = utf8.substr(0, utf8CutLength(utf8, field->maxBytes));
    field->cursor = field->text.size();
    return 0;
}

int textInputCursor(int handle) {
    const Field* field = findField(handle);
    return field ? static_cast<int>(field->cursor) : -1;
}

void setTextInputArea(int x, int y, int width, int height) {
    if (!isStarted() || isHeadless()) return;
    SDL_Rect area{};
    detail::screenToWindow(x, y, area.x, area.y);
    int right = 0;
    int bottom = 0;
    // The opposite corner is converted too and the size taken as the difference, so width and
    // height are in window coordinates like the position. Negative sizes count as 0.
    detail::screenToWindow(x + std::max(width, 0), y + std::max(height, 0), right, bottom);
    area.w = right - area.x;
    area.h = bottom - area.y;
    SDL_SetTextInputRect(&area);
}

// The reference is to the shared string, which the next text event changes; copy it to keep the
// value.
const std::string& textInputComposition() {
    return table().composition;
}
int textInputCompositionCursor() {
    return g_compositionCursor;
}

void injectTextInput(const std::string& utf8) {
    if (!isStarted()) return;
    setComposition("", 0);
    insertText(utf8);
}

void injectTextComposition(const std::string& utf8, int cursorBytes) {
    // The cursor is already in bytes here, unlike the one in SDL's editing events, so it is only
    // clamped to the text.
    if (isStarted() && activeTypingField()) setComposition(utf8, cursorBytes);
}

}  // namespace platform
