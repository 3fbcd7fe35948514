#pragma once
// The text a picture shows, for the "\pic[" text code and the string command's picture query: the
// text of a string picture, the file name of any other picture, "<<NotFound>>" when there is no
// picture with exactly that number.
#include <cstdint>
#include <string>

std::string pictureSourceText(int32_t number);

// The copy key: puts the line under the open choice's cursor, or else the text of the topmost string
// picture under the mouse, on the clipboard (without its escape blocks). Nothing unless the player's
// settings allow clipboard use and the copy of selected text.
void copyHoveredTextToClipboard();
