#pragma once
// Picture operations over a range of numbers [from, to]: the range shows create the pictures that do
// not exist yet and show every one of them; the range copy puts copies of one picture on every number
// of the range. A range is cut to its first 100,000 numbers before it is walked.
#include <cstdint>
#include <string>

// The arguments of a show that precede its delay, as Picture::show takes them.
struct PictureShowArguments {
    int32_t divX = 1, divY = 1, x = 0, y = 0, pattern = 1, opacity = 255, option = 0, frames = 0;
    int32_t zoomX = 100, zoomY = 100, angle = 0, anchor = 0, tone = 0x646464;
};

// Shows the file on every number of the range (as a window picture with `window`).
void showPictureRange(int32_t from, int32_t to, const std::string& name, const PictureShowArguments& a, int32_t delay,
                      bool relative, bool window);
// The arguments of a four-corner show that precede its delay, as Picture::showQuad takes them.
struct PictureQuadArguments {
    int32_t divX = 1, divY = 1;
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0, x3 = 0, y3 = 0, x4 = 0, y4 = 0;
    int32_t pattern = 1, opacity = 255, option = 0, frames = 0;
    int32_t zoomX = 100, zoomY = 100, angle = 0, anchor = 0, tone = 0x646464;
};

// Shows the file as a four-corner picture on every number of the range.
void showPictureQuadRange(int32_t from, int32_t to, const std::string& name, const PictureQuadArguments& a,
                          int32_t delay, bool relative);
// Shows the text as a string picture on every number of the range (divisions are not used).
void showStringPictureRange(int32_t from, int32_t to, const std::string& text, const PictureShowArguments& a,
                            int32_t delay, bool relative);

// Sets the most numbers a range is cut to (100,000 unless set; 0 or less puts that back) and returns
// the one set before. The command fuzz game sets fewer: a range of 100,000 pictures costs it a second
// of processor time and reaches no code that a range of a thousand does not.
int64_t setPictureRangeLimit(int64_t limit);

// Puts a copy of picture `source` on every number of [from, to] (either order), erasing the pictures
// there; with `move` the source is erased at once. A copy with a filtered image makes a filtered
// image of its own. Nothing happens when there is no picture `source`.
void copyPictureRange(int32_t from, int32_t to, int32_t source, bool move);

// Starts effect `op` with its parameters on every existing picture of [from, to]; op 15 copies and op
// 16 moves picture p1 onto the range, ops 1001 and 1002 switch drawing through the mask on and off.
void applyPictureEffectRange(int32_t from, int32_t to, int32_t op, int32_t p1, int32_t p2, int32_t p3, int32_t frames);
