/*
 * Owns the one compositor state and builds images over shared pixel stores. A new or decoded
 * picture first gets a filled store, which is then wrapped in an image covering all of it and
 * filed in the normal or soft handle table. Drawing code reaches the pixels through the cached
 * target lookup and through pixman views, which are remade when the store's version moves on.
 */
#include "platform/graphics/graphics_state.h"

#include <algorithm>

#include "platform/graphics/image_codec.h"

namespace platform::gfx {

namespace {
std::unique_ptr<GraphicsState> g_state;
}

HandleCounter& GraphicsState::counter() {
    // One counter for every graphics handle kind, kept across restarts: no number comes back, and a
    // handle of one kind never names an object of another.
    static HandleCounter c(1);
    return c;
}

GraphicsState* g_current = nullptr;

void setState(std::unique_ptr<GraphicsState> s) {
    // Cleared first because the next assignment destroys the old state: destructors running then
    // see no state rather than a half-destroyed one.
    g_current = nullptr;
    g_state = std::move(s);
    g_current = g_state.get();
}

// ANDing keeps a top byte of 255 only if each alpha is 255; alphas 255 and 254 leave 254. An empty
// vector counts as opaque.
bool allOpaque(const std::vector<uint32_t>& pixels) {
    uint32_t all = 0xFFFFFFFFu;
    for (uint32_t p : pixels) all &= p;
    return (all >> 24) == 255;
}

Rect intersect(const Rect& a, const Rect& b) {
    Rect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
    // Spans 0..4 and 6..9 would give 6..4; such inverted results become the all-zero rectangle.
    if (r.empty()) return Rect{};
    return r;
}

Image::Image(std::shared_ptr<PixelStore> store, int x, int y, int width, int height, bool isScreen,
             bool hasAlpha)
    : store_(std::move(store)),
      x_(x),
      y_(y),
      w_(width),
      h_(height),
      isScreen_(isScreen),
      hasAlpha_(hasAlpha),
      isWhole_(false) {}

Image::~Image() {
    dropViews();
}

void Image::dropViews() {
    if (viewAlpha_) pixman_image_unref(viewAlpha_);
    if (viewOpaque_) pixman_image_unref(viewOpaque_);
    viewAlpha_ = viewOpaque_ = nullptr;
}

pixman_image_t* Image::view(bool opaque) {
    // A view holds a raw pointer into the store's vector, so code that replaces the vector must
    // change the version or this would hand out a dangling view.
    if (viewVersion_ != store_->version) {
        dropViews();
        viewVersion_ = store_->version;
    }
    pixman_image_t*& v = opaque ? viewOpaque_ : viewAlpha_;
    if (!v) {
        int w = width(), h = height();
        if (w <= 0 || h <= 0) return nullptr;
        // The stride is that of the whole store in bytes: a sub-image 10 wide in a store 100 wide
        // still steps 400 bytes a row.
        v = pixman_image_create_bits(opaque ? PIXMAN_x8r8g8b8 : PIXMAN_a8r8g8b8, w, h, pixels(),
                                     store_->width * 4);
    }
    return v;
}

Image* targetImage() {
    GraphicsState* s = state();
    if (!s) return nullptr;
    // A failed lookup leaves the cache null, so a stale target is searched for again on each call.
    if (!s->targetCache || s->targetCacheHandle != s->draw.target) {
        s->targetCache = s->images.find(s->draw.target);
        s->targetCacheHandle = s->draw.target;
    }
    // Drawing can put see-through pixels into a target with alpha.
    if (s->targetCache && s->targetCache->hasAlpha_) s->targetCache->store_->opaque = false;
    return s->targetCache;
}

namespace {

int addStore(std::shared_ptr<PixelStore> store, bool isScreen, bool hasAlpha, bool soft) {
    GraphicsState* s = state();
    // Read before the store is moved into the image, after which this pointer is null.
    const int width = store->width, height = store->height;
    auto image = std::make_unique<Image>(std::move(store), 0, 0, width, height, isScreen, hasAlpha);
    image->isWhole_ = true;
    return soft ? s->softImages.add(std::move(image)) : s->images.add(std::move(image));
}

}  // namespace

int addImage(int width, int height, ImageKind kind, bool hasAlpha) {
    GraphicsState* s = state();
    if (!s || width <= 0 || height <= 0 || width > MaxImageSide || height > MaxImageSide) return -1;
    auto store = std::make_shared<PixelStore>();
    const size_t count = static_cast<size_t>(width) * height;
    // The share is taken before the pixels are allocated. The largest allowed size, 16384 x 16384,
    // needs 1 GiB and so does not fit the default budget.
    if (kind != ImageKind::BackScreen && !store->bytes.take(count * sizeof(uint32_t))) return -1;
    store->pixels.assign(count, hasAlpha ? 0u : 0xFF000000u);
    store->width = width;
    store->height = height;
    store->version = 1;
    store->opaque = !hasAlpha;
    return addStore(std::move(store), kind == ImageKind::Screen || kind == ImageKind::BackScreen, hasAlpha,
                    kind == ImageKind::Soft);
}

int addDecodedImage(DecodedImage&& decoded) {
    if (!state()) return -1;
    auto store = std::make_shared<PixelStore>();
    store->pixels = std::move(decoded.pixels);
    // The share taken while decoding moves along with the pixels, so they are not counted twice.
    store->bytes = std::move(decoded.bytes);
    store->width = decoded.width;
    store->height = decoded.height;
    store->version = 1;
    // The image is filed as having alpha, but a scan that finds none in use still lets blits copy.
    store->opaque = allOpaque(store->pixels);
    return addStore(std::move(store), false, true, false);
}

}  // namespace platform::gfx
