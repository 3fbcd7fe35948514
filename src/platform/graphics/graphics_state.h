#pragma once
// Inner state of the compositor shared by its source files: the pixel stores, the handle tables and
// the draw state. Not for use outside src/platform/graphics.
#include <pixman.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/graphics/image_budget.h"
#include "platform/handle_table.h"

namespace platform::gfx {

constexpr int MaxImageSide = 16384;

// Pixels shared by an image and its sub-images. `version` changes whenever the vector is replaced, so
// that views made on the old storage are remade.
struct PixelStore {
    std::vector<uint32_t> pixels;
    int width = 0;
    int height = 0;
    uint64_t version = 0;
    // Every pixel is known to have alpha 255, so blits may copy instead of blending. Cleared whenever
    // pixels may change in ways that are not tracked (direct access, being a draw target).
    bool opaque = false;
    // The share of the image budget the pixels take, given back with them.
    ImageBytes bytes;
};
bool allOpaque(const std::vector<uint32_t>& pixels);

// A rectangle with exclusive right and bottom edges.
struct Rect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};
Rect intersect(const Rect& a, const Rect& b);

// An image, screen or sub-image: a rectangle of a pixel store.
class Image {
  public:
    Image(std::shared_ptr<PixelStore> store, int x, int y, int width, int height, bool isScreen,
          bool hasAlpha);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // The part of the rectangle that the store still covers (a reload may have shrunk the store).
    int width() const {
        return w_ <= store_->width - x_ ? w_ : (store_->width > x_ ? store_->width - x_ : 0);
    }
    int height() const {
        return h_ <= store_->height - y_ ? h_ : (store_->height > y_ ? store_->height - y_ : 0);
    }
    // Pixel (0, 0); null when the store is empty.
    uint32_t* pixels() const {
        return store_->pixels.empty() ? nullptr
                                      : store_->pixels.data() + static_cast<size_t>(y_) * store_->width + x_;
    }
    int pitch() const { return store_->width; }
    // A pixman image over the pixels: with alpha, or with the alpha read as opaque.
    pixman_image_t* view(bool opaque);

    std::shared_ptr<PixelStore> store_;
    int x_, y_, w_, h_;
    bool isScreen_;
    bool hasAlpha_;
    bool isWhole_;  // covers its whole store (not a sub-image)

  private:
    void dropViews();
    pixman_image_t* viewAlpha_ = nullptr;
    pixman_image_t* viewOpaque_ = nullptr;
    uint64_t viewVersion_ = 0;
};

struct MaskImage {
    std::vector<uint8_t> levels;
    ImageBytes bytes;
    int width = 0;
    int height = 0;
};

struct DrawState {
    int blendMode = 0;
    int blendParam = 255;
    int bright[3] = {255, 255, 255};
    bool bilinear = false;
    bool useMask = false;
    int target = -1;
};

struct GraphicsState {
    GraphicsState() : images(counter()), softImages(counter()), masks(counter()) {}
    static HandleCounter& counter();

    HandleTable<Image> images;
    HandleTable<Image> softImages;
    HandleTable<MaskImage> masks;
    int backScreen = -1;
    int screenWidth = 0;
    int screenHeight = 0;
    DrawState draw;
    std::vector<uint8_t> maskPlane;  // screenWidth x screenHeight, empty when none
    bool maskPlaneExists = false;
    std::vector<uint32_t> scratch;       // sampled source pixels of transformed draws
    std::vector<int32_t> sampleColumns;  // source column of each target column of a stretch
    // The draw target's image, looked up once per target; cleared whenever images are deleted.
    Image* targetCache = nullptr;
    int targetCacheHandle = -1;
};

// The running compositor, or null before start-up and after shutdown.
extern GraphicsState* g_current;
inline GraphicsState* state() {
    return g_current;
}
void setState(std::unique_ptr<GraphicsState> s);

inline Image* findImage(int handle) {
    return g_current ? g_current->images.find(handle) : nullptr;
}
// The current draw target (null when stale or not started).
Image* targetImage();
enum class ImageKind { Image, Screen, Soft, BackScreen };
// Makes an image over a new store; -1 on a bad size or when its pixels would pass the image budget
// (the back screen alone stands outside the budget).
int addImage(int width, int height, ImageKind kind, bool hasAlpha);
// Makes an image over the pixels of a decoded file, which keep their share of the budget.
struct DecodedImage;
int addDecodedImage(DecodedImage&& decoded);

}  // namespace platform::gfx
