#pragma once
// The software compositor: images, screens and soft images addressed by int handles, the draw state,
// and the back screen that a frame is drawn into. Pixels are premultiplied ARGB32 (0xAARRGGBB in a
// uint32_t). Handles are positive, -1 is failure, a number is never given out twice, and every call
// is a harmless no-op (returning -1, 0 or false) before startGraphics and after stopGraphics.
//
// Drawing operations are in graphics_draw.h, the mask in graphics_mask.h, filters in
// graphics_filter.h.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Starts the compositor with a back screen of the given size (no alpha, black). False when the size
// is not usable (each side 1..16384).
bool startGraphics(int screenWidth, int screenHeight);
// Drops every image, screen, soft image and mask; later calls do nothing until the next start.
void stopGraphics();
bool graphicsStarted();

// The back screen (the frame being drawn); -1 when not started.
int backScreen();
void backScreenSize(int* width, int* height);

// --- Images ---------------------------------------------------------------------------------------

// Makes an image from a file held in memory (PNG, JPEG, TIFF or BMP, told apart by their first
// bytes). -1 for anything that is not a complete, readable image of at most 16384 x 16384 pixels, and
// for an image whose declared size would pass the image budget (image_budget.h); then *overBudget,
// when given, tells the budget was the reason, so a cache may let go of images and try again.
int loadImageFromMemory(const void* data, std::size_t size, bool* overBudget = nullptr);
// Replaces the pixels of an existing image with a new file image; the sub-images made from it see the
// new pixels. False (and the old pixels kept) when the file does not decode.
bool reloadImageFromMemory(int image, const void* data, std::size_t size);
// A new image of the given size filled with transparent black (or opaque black without alpha); -1 on
// a bad size or past the image budget, as for every image, screen and soft image made below.
int makeImage(int width, int height, bool withAlpha);
// A view of the rectangle (x, y, width, height) of another image that shares its pixels; the
// rectangle must lie inside the parent. Drawing into the parent shows in the view.
int makeSubImage(int parent, int x, int y, int width, int height);
bool imageSize(int image, int* width, int* height);
bool imageHasAlpha(int image);
bool deleteImage(int image);
// Deletes every image and screen except the back screen, which is kept and stays the draw target
// when nothing else is.
void deleteAllImages();
// Number of live image and screen handles, the back screen included.
int imageCount();

// A screen is an image that can also be a draw target. Without alpha its pixels stay opaque.
int makeScreen(int width, int height, bool withAlpha);
bool isScreen(int image);

// Copies the rectangle (x1, y1)-(x2, y2) of the current draw target into `image` at (0, 0), clipped
// to both.
bool copyScreenToImage(int x1, int y1, int x2, int y2, int image);

// Direct pixel access for the owners of images (fonts, tests): the address of pixel (0, 0) of the
// image and the row pitch in pixels; null for a stale handle.
uint32_t* imagePixels(int image, int* pitchPixels);
// Tells the compositor that pixels were written through imagePixels: it looks them over again (an
// image found fully opaque is copied rather than blended when drawn).
void imagePixelsChanged(int image);
// Exchanges the pixels of a whole image (not a sub-image) for `pixels`, which must hold exactly its
// width x height pixels, every one opaque (alpha 255); `pixels` then holds the old ones. False, with
// nothing exchanged, for a stale handle, a sub-image or a vector of another size. For movie frames
// made elsewhere: nothing is copied or looked over.
bool exchangeOpaqueImagePixels(int image, std::vector<uint32_t>& pixels);

// --- Soft images: pixel copies kept apart from the drawable images ---------------------------------

int makeSoftImage(int width, int height);
bool deleteSoftImage(int soft);
// Deletes every soft image.
void deleteAllSoftImages();
bool softImageSize(int soft, int* width, int* height);
// Copies the rectangle (x1, y1)-(x2, y2) of the current draw target into the soft image at (0, 0).
bool copyScreenToSoftImage(int x1, int y1, int x2, int y2, int soft);
// A new (alpha) image holding a copy of the soft image's pixels.
int imageFromSoftImage(int soft);
uint32_t* softImagePixels(int soft, int* pitchPixels);
int softImageCount();

// --- Encoding files ---------------------------------------------------------------------------------

// An image (or the screen) encoded as a whole PNG file, or a JPEG file with quality 1..100 (clamped),
// into bytes; the caller writes them through the game folder's writing open. False on failure.
bool encodeImagePng(int image, std::string& bytes);
bool encodeImageJpeg(int image, int quality, std::string& bytes);
bool encodeSoftImagePng(int soft, std::string& bytes);
bool encodeSoftImageJpeg(int soft, int quality, std::string& bytes);
// The rectangle (x1, y1)-(x2, y2) of the current draw target.
bool encodeScreenPng(int x1, int y1, int x2, int y2, std::string& bytes);
bool encodeScreenJpeg(int x1, int y1, int x2, int y2, int quality, std::string& bytes);

// --- Present ----------------------------------------------------------------------------------------

// Hands the finished back screen to the window, scaled nearest or smooth. Nothing happens when no
// window is shown (headless).
void presentBackScreen(bool smooth);

}  // namespace platform
