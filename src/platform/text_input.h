#pragma once
// Text-input fields: the player types a line of text (UTF-8) with the keyboard and the input method.
// Fields are int handles from 1 up, never reused; -1 is failure. One field at a time is active and
// receives typed text and editing keys: Enter finishes it, Escape cancels it when cancelling is
// allowed, Backspace, Delete, Left, Right, Home and End edit. Drawing the field is the caller's task.
#include <string>

namespace platform {

// Field status.
constexpr int TextInputTyping = 0;
constexpr int TextInputFinished = 1;
constexpr int TextInputCancelled = 2;

// Makes a field holding at most maxBytes bytes of UTF-8 (at least 1). Returns its handle, or -1
// before start-up.
int makeTextInput(int maxBytes, bool cancelAllowed);
// Deletes a field (it stops being active). Returns 0, or -1 for an unknown handle.
int deleteTextInput(int handle);
// Makes a field the active one and turns text input (and the input method) on; handle 0 turns it off.
// A finished or cancelled field becomes typing again. Returns 0, or -1 for an unknown handle.
int setActiveTextInput(int handle);
// The active field's handle, 0 for none.
int activeTextInput();

// TextInputTyping, TextInputFinished, TextInputCancelled, or -1 for an unknown handle.
int textInputStatus(int handle);
// The field's text ("" for an unknown handle).
std::string textInputText(int handle);
// Replaces the field's text, cut to the field's size at a character boundary; the cursor goes to the
// end. Returns 0, or -1 for an unknown handle.
int setTextInputText(int handle, const std::string& utf8);
// The cursor as a byte offset into the text (-1 for an unknown handle).
int textInputCursor(int handle);

// Where the field is drawn, in frame pixels, so that the input method places its candidate list next
// to it.
void setTextInputArea(int x, int y, int width, int height);

// The input method's text being composed for the active field, and its cursor (byte offset).
const std::string& textInputComposition();
int textInputCompositionCursor();

// Test hooks: text as typed (committed by the input method) and a composition in progress. Both reach
// the active field only.
void injectTextInput(const std::string& utf8);
void injectTextComposition(const std::string& utf8, int cursorBytes);

}  // namespace platform
