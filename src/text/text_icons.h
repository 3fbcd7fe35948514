#pragma once
// The icon images that the icon codes of texts draw: the files named by "EncodedIconList.xxxxx" in
// "BasicData", or, without that list, the files "iconNNN.png" and "iconNNNN.png" found there.
// They are kept in the icon vectors of g_fontCache, indexed by icon number.

// (Re)loads every icon image.
void loadTextIcons();
