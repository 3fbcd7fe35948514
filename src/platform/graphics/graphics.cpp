/*
 * Implements the calls that create, fill, copy, encode and delete images, all working on the one
 * graphics state that startGraphics installs and stopGraphics drops. Handles are looked up to
 * Image objects, each a rectangle over a PixelStore that sub-images share with their parent. Code
 * that writes pixels must also keep the store's opaque flag true to its contents, by scanning
 * again or by clearing it, and must raise the version when the pixel vector is replaced. Soft
 * images live in a table of their own and reach the ordinary images through imageFromSoftImage.
 */
#include "platform/graphics/graphics.h"
#include "platform/video/movie.h"

#include <algorithm>
#include <cstring>

#include "platform/graphics/graphics_mask.h"
#include "platform/graphics/graphics_state.h"
#include "platform/graphics/image_codec.h"
#include "platform/graphics/present_hook.h"

namespace platform {

using namespace gfx;

// A bad size is refused before setState, so a state already running survives it. A failure to add
// the back screen comes after the old state is replaced, and leaves no state at all.
bool startGraphics(int screenWidth, int screenHeight) {
    if (screenWidth <= 0 || screenHeight <= 0 || screenWidth > MaxImageSide || screenHeight > MaxImageSide)
        return false;
    setState(std::make_unique<GraphicsState>());
    GraphicsState* s = state();
    s->screenWidth = screenWidth;
    s->screenHeight = screenHeight;
    s->backScreen = addImage(screenWidth, screenHeight, ImageKind::BackScreen, false);
    if (s->backScreen < 0) {
        setState(nullptr);
        return false;
    }
    // The target is kept as a handle, and drawing starts on the back screen.
    s->draw.target = s->backScreen;
    return true;
}

void stopGraphics() {
    // Movies play on images: they go with them.
    closeAllMovies();
    setState(nullptr);
}
bool graphicsStarted() {
    return state() != nullptr;
}

int backScreen() {
    GraphicsState* s = state();
    return s ? s->backScreen : -1;
}

// Either pointer may be null; without a state the sizes are 0.
void backScreenSize(int* width, int* height) {
    GraphicsState* s = state();
    if (width) *width = s ? s->screenWidth : 0;
    if (height) *height = s ? s->screenHeight : 0;
}

namespace {

// Copies decoded pixels into a store (replacing its storage, and its share of the image budget, when
// the size changed).
void fillStore(PixelStore& store, DecodedImage&& decoded) {
    if (store.width != decoded.width || store.height != decoded.height) {
        store.pixels = std::move(decoded.pixels);
        store.bytes = std::move(decoded.bytes);
        store.width = decoded.width;
        store.height = decoded.height;
        store.version++;
    } else {
        // At equal size the pixels are copied into the existing vector, so pointers into it stay
        // good and the version need not change.
        std::memcpy(store.pixels.data(), decoded.pixels.data(), decoded.pixels.size() * 4);
    }
    // Scans the store and not `decoded`, whose pixels may have been moved away above.
    store.opaque = allOpaque(store.pixels);
}

// Pitches count pixels and memcpy counts bytes, hence the factor 4. Rows go one at a time because
// either side may be part of a wider store; the two areas must not overlap.
void copyRect(uint32_t* dst, int dstPitch, const uint32_t* src, int srcPitch, int w, int h) {
    for (int y = 0; y < h; ++y)
        std::memcpy(dst + static_cast<size_t>(y) * dstPitch, src + static_cast<size_t>(y) * srcPitch,
                    static_cast<size_t>(w) * 4);
}

// Copies the rectangle (x1, y1)-(x2, y2) of the draw target to (0, 0) of `dst`, clipped to both.
bool copyFromTarget(int x1, int y1, int x2, int y2, Image* dst) {
    Image* target = targetImage();
    if (!target || !dst) return false;
    // The corners may come in any order and the larger one is exclusive: (10, 20)-(4, 8) means
    // columns 4 to 9 and rows 8 to 19. Clipping moves the origin too: from x = -5 to 10, target
    // column 0 lands in column 0 of `dst`, not in column 5.
    Rect r = intersect(Rect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)},
                       Rect{0, 0, target->width(), target->height()});
    int w = std::min(r.width(), dst->width()), h = std::min(r.height(), dst->height());
    if (w <= 0 || h <= 0) return false;
    const uint32_t* src = target->pixels() + static_cast<size_t>(r.y0) * target->pitch() + r.x0;
    // An image without alpha must hold 255 in every alpha byte, whatever the target has there, so
    // the bytes are forced and its opaque flag can stand.
    if (!dst->hasAlpha_) {
        for (int y = 0; y < h; ++y) {
            uint32_t* d = dst->pixels() + static_cast<size_t>(y) * dst->pitch();
            const uint32_t* s = src + static_cast<size_t>(y) * target->pitch();
            for (int x = 0; x < w; ++x) d[x] = s[x] | 0xFF000000u;
        }
    } else {
        copyRect(dst->pixels(), dst->pitch(), src, target->pitch(), w, h);
        // The copied alpha is not scanned; false only gives up the claim that the store is opaque.
        dst->store_->opaque = false;
    }
    return true;
}

// Pixels of the draw target's rectangle (x1, y1)-(x2, y2) clipped, for writing to a file.
bool targetRect(int x1, int y1, int x2, int y2, Image** target, Rect* r) {
    *target = targetImage();
    // `r` is not written when there is no target, so callers read it only after true.
    if (!*target) return false;
    *r = intersect(Rect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)},
                   Rect{0, 0, (*target)->width(), (*target)->height()});
    return !r->empty();
}

}  // namespace

int loadImageFromMemory(const void* data, std::size_t size, bool* overBudget) {
    // Cleared first, so that a missing state or unreadable data is not reported as a budget
    // failure; only the decoder's own flag sets it.
    if (overBudget) *overBudget = false;
    if (!state()) return -1;
    DecodedImage decoded;
    if (!decodeImage(data, size, MaxImageSide, decoded)) {
        if (overBudget) *overBudget = decoded.overBudget;
        return -1;
    }
    // The decoded pixels become the image's own: no second copy is made.
    return addDecodedImage(std::move(decoded));
}

bool reloadImageFromMemory(int handle, const void* data, std::size_t size) {
    Image* image = findImage(handle);
    if (!image) return false;
    DecodedImage decoded;
    // Decoding goes into a local, so data that fails to decode leaves the image as it was.
    if (!decodeImage(data, size, MaxImageSide, decoded)) return false;
    // A whole image takes on the new size while its handle stays the same.
    if (image->isWhole_) {
        image->w_ = decoded.width;
        image->h_ = decoded.height;
        fillStore(*image->store_, std::move(decoded));
        return true;
    }
    // A sub-image takes the new pixels within its own rectangle.
    int w = std::min(image->width(), decoded.width), h = std::min(image->height(), decoded.height);
    copyRect(image->pixels(), image->pitch(), decoded.pixels.data(), decoded.width, w, h);
    // The flag speaks for the whole store, which the parent shares, so it is cleared for both.
    image->store_->opaque = false;
    return true;
}

int makeImage(int width, int height, bool withAlpha) {
    return addImage(width, height, ImageKind::Image, withAlpha);
}
int makeScreen(int width, int height, bool withAlpha) {
    return addImage(width, height, ImageKind::Screen, withAlpha);
}

int makeSubImage(int parent, int x, int y, int width, int height) {
    Image* p = findImage(parent);
    if (!p || width <= 0 || height <= 0 || x < 0 || y < 0) return -1;
    // Added as long long because x + width could overflow int and slip past the check.
    if (static_cast<long long>(x) + width > p->width() || static_cast<long long>(y) + height > p->height())
        return -1;
    // Offsets are counted from the store, not the parent: x = 5 inside a parent that itself starts
    // at 10 gives 15. Writing through either image changes the pixels of the other where they
    // overlap.
    auto sub = std::make_unique<Image>(p->store_, p->x_ + x, p->y_ + y, width, height, false, p->hasAlpha_);
    return state()->images.add(std::move(sub));
}

// The sizes are written even for an unknown handle, as 0.
bool imageSize(int handle, int* width, int* height) {
    Image* image = findImage(handle);
    if (width) *width = image ? image->width() : 0;
    if (height) *height = image ? image->height() : 0;
    return image != nullptr;
}

bool imageHasAlpha(int handle) {
    Image* image = findImage(handle);
    return image && image->hasAlpha_;
}

bool isScreen(int handle) {
    Image* image = findImage(handle);
    return image && image->isScreen_;
}

bool deleteImage(int handle) {
    GraphicsState* s = state();
    // The back screen cannot be deleted, since drawing falls back to it when the current target
    // goes.
    if (!s || handle == s->backScreen) return false;
    if (!s->images.erase(handle)) return false;
    // The cache may refer to the image just erased, so it is dropped before anything draws again.
    s->targetCache = nullptr;
    if (s->draw.target == handle) s->draw.target = s->backScreen;
    return true;
}

void deleteAllImages() {
    GraphicsState* s = state();
    if (!s) return;
    int keep = s->backScreen;
    s->images.eraseIf([keep](int handle, const Image&) { return handle != keep; });
    s->targetCache = nullptr;
    s->draw.target = keep;
}

int imageCount() {
    GraphicsState* s = state();
    return s ? s->images.size() : 0;
}

bool copyScreenToImage(int x1, int y1, int x2, int y2, int image) {
    return copyFromTarget(x1, y1, x2, y2, findImage(image));
}

// After writing, call imagePixelsChanged to have the opaque flag worked out again. The pointer
// leads into the store's vector, so a reload to another size or exchangeOpaqueImagePixels makes it
// stale.
uint32_t* imagePixels(int handle, int* pitchPixels) {
    Image* image = findImage(handle);
    if (pitchPixels) *pitchPixels = image ? image->pitch() : 0;
    if (image && image->hasAlpha_) image->store_->opaque = false;  // the caller may write anything
    return image ? image->pixels() : nullptr;
}

void imagePixelsChanged(int handle) {
    Image* image = findImage(handle);
    // The whole store is scanned, even when the handle names a sub-image.
    if (image) image->store_->opaque = allOpaque(image->store_->pixels);
}

// Swaps instead of copying: the caller's vector comes back holding the old pixels and can be
// filled again. Only the number of pixels is compared, so the rows must already follow the image's
// width.
bool exchangeOpaqueImagePixels(int handle, std::vector<uint32_t>& pixels) {
    Image* image = findImage(handle);
    if (!image || !image->isWhole_ || image->store_->pixels.size() != pixels.size()) return false;
    PixelStore& store = *image->store_;
    store.pixels.swap(pixels);
    store.version++;  // views over the old vector are made again
    // Taken on the caller's word without a scan: each pixel handed in must have alpha 255.
    store.opaque = true;
    return true;
}

int makeSoftImage(int width, int height) {
    return addImage(width, height, ImageKind::Soft, true);
}

bool deleteSoftImage(int soft) {
    GraphicsState* s = state();
    return s && s->softImages.erase(soft);
}

void deleteAllSoftImages() {
    GraphicsState* s = state();
    if (s) s->softImages.eraseIf([](int, const Image&) { return true; });
}

// Soft handles are searched for only in softImages, apart from the handles findImage takes.
static Image* findSoft(int soft) {
    GraphicsState* s = state();
    return s ? s->softImages.find(soft) : nullptr;
}

bool softImageSize(int soft, int* width, int* height) {
    Image* image = findSoft(soft);
    if (width) *width = image ? image->width() : 0;
    if (height) *height = image ? image->height() : 0;
    return image != nullptr;
}

bool copyScreenToSoftImage(int x1, int y1, int x2, int y2, int soft) {
    return copyFromTarget(x1, y1, x2, y2, findSoft(soft));
}

int imageFromSoftImage(int soft) {
    Image* src = findSoft(soft);
    if (!src) return -1;
    int handle = addImage(src->width(), src->height(), ImageKind::Image, true);
    Image* image = findImage(handle);
    // Also covers a failed addImage, whose negative handle finds no image.
    if (!image) return -1;
    copyRect(image->pixels(), image->pitch(), src->pixels(), src->pitch(), src->width(), src->height());
    // The copy brings the soft image's alpha with it, so the flag is worked out from the pixels
    // now stored.
    image->store_->opaque = allOpaque(image->store_->pixels);
    return handle;
}

uint32_t* softImagePixels(int soft, int* pitchPixels) {
    Image* image = findSoft(soft);
    if (pitchPixels) *pitchPixels = image ? image->pitch() : 0;
    return image ? image->pixels() : nullptr;
}

int softImageCount() {
    GraphicsState* s = state();
    return s ? s->softImages.size() : 0;
}

bool encodeImagePng(int handle, std::string& bytes) {
    Image* image = findImage(handle);
    return image && encodePng(image->pixels(), image->width(), image->height(), image->pitch(),
                              image->hasAlpha_, bytes);
}

bool encodeImageJpeg(int handle, int quality, std::string& bytes) {
    Image* image = findImage(handle);
    // JPEG has no alpha channel, so unlike the PNG call no alpha flag is passed.
    return image &&
           encodeJpeg(image->pixels(), image->width(), image->height(), image->pitch(), quality, bytes);
}

bool encodeSoftImagePng(int soft, std::string& bytes) {
    Image* image = findSoft(soft);
    return image && encodePng(image->pixels(), image->width(), image->height(), image->pitch(), true, bytes);
}

bool encodeSoftImageJpeg(int soft, int quality, std::string& bytes) {
    Image* image = findSoft(soft);
    return image &&
           encodeJpeg(image->pixels(), image->width(), image->height(), image->pitch(), quality, bytes);
}

bool encodeScreenPng(int x1, int y1, int x2, int y2, std::string& bytes) {
    Image* target;
    Rect r;
    if (!targetRect(x1, y1, x2, y2, &target, &r)) return false;
    // Starts at the rectangle's first pixel and steps by the target's pitch, so no copy is needed:
    // x0 = 5 and y0 = 10 at pitch 640 begin 6405 pixels in.
    return encodePng(target->pixels() + static_cast<size_t>(r.y0) * target->pitch() + r.x0, r.width(),
                     r.height(), target->pitch(), target->hasAlpha_, bytes);
}

bool encodeScreenJpeg(int x1, int y1, int x2, int y2, int quality, std::string& bytes) {
    Image* target;
    Rect r;
    if (!targetRect(x1, y1, x2, y2, &target, &r)) return false;
    return encodeJpeg(target->pixels() + static_cast<size_t>(r.y0) * target->pitch() + r.x0, r.width(),
                      r.height(), target->pitch(), quality, bytes);
}

void presentBackScreen(bool smooth) {
    // Without a state backScreen() gives -1, no image is found and nothing is presented.
    Image* back = findImage(backScreen());
    if (!back) return;
    // The pitch is passed in bytes here: 640 pixels become 2560.
    presentPixels(back->pixels(), back->width(), back->height(), back->pitch() * 4, smooth);
}

}  // namespace platform
