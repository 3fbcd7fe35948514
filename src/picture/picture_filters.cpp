// Picture filters on a private image: a picture that is to be filtered gets its own copy of its
// image (the shared cached image is never drawn into), with its cells derived from the copy; the
// filters are applied to the copy in the order they were added.
#include <algorithm>
#include <cstdint>

#include "base/shared_globals.h"
#include "picture/picture.h"
#include "picture/picture_image_cache.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_draw.h"
#include "platform/graphics/graphics_filter.h"

namespace {

// The copy of `image` drawn onto a new screen of width x height.
int32_t screenCopy(int32_t image, int width, int height, bool withAlpha) {
    const int32_t copy = platform::makeScreen(std::max(1, width), std::max(1, height), withAlpha);
    if (copy <= 0) return -1;
    const int target = platform::drawTarget();
    int mode = 0, param = 255;
    platform::getBlendMode(&mode, &param);
    int red = 255, green = 255, blue = 255;
    platform::getBrightness(&red, &green, &blue);
    platform::setDrawTarget(copy);
    platform::setBlendMode(platform::BlendNone, 255);
    platform::setBrightness(255, 255, 255);
    platform::drawImage(0, 0, image, true);
    platform::setDrawTarget(target);
    platform::setBlendMode(mode, param);
    platform::setBrightness(red, green, blue);
    return copy;
}

}  // namespace

void Picture::makePrivateImage() {
    const int32_t cols = isWindow ? 3 : divisionsX;
    const int32_t rows = isWindow ? 3 : divisionsY;
    if (privateImage != -1) return;
    if (g_softModeFlag != 0 && sourceKind < 1 && shapeType < 0) {
        // Software drawing: an image from a file gets a copy of its own by loading the file again.
        const int32_t shared = drawHandle;
        const std::vector<int32_t> sharedCells = cellHandles;
        if (loadImageFile(cols, rows, fileName)) {
            savedDrawHandle = shared;
            savedCellHandles = sharedCells;
            privateImage = drawHandle;
            return;
        }
        // The file cannot be read again: a screen copy as below, never the shared image itself.
    }
    const int32_t copy = screenCopy(drawHandle, imageWidth, imageHeight, g_softModeFlag == 0);
    if (copy <= 0) return;  // no copy: the picture stays on its shared image, unfiltered
    privateImage = copy;
    savedDrawHandle = drawHandle;
    // The cells stay with the cache row (other pictures may draw them); they come back on release.
    savedCellHandles = cellHandles;
    drawHandle = privateImage;
    cellHandles.clear();
    if (cutActive) {
        cellHandles.push_back(platform::makeSubImage(drawHandle, 0, 0, imageWidth, imageHeight));
    } else {
        derivePictureCells(drawHandle, cols, rows, widthTarget, heightTarget, cellHandles);
    }
}

void Picture::applyFilters(const std::vector<int32_t>& entry) {
    if (shapeType >= 0 || isString || entry.empty()) return;
    makePrivateImage();
    if (privateImage == -1) return;  // filters never touch a shared image
    auto value = [&entry](size_t i) { return i < entry.size() ? entry[i] : 0; };
    switch (entry[0]) {
        case 0:
            platform::filterHsb(drawHandle, 0, (value(1) % 360 + 180) % 360 - 180, value(2), value(3));
            break;
        case 1:
            platform::filterHsb(drawHandle, 1, value(1), value(2), value(3));
            break;
        case 2: {
            const int p = value(1);
            const int width = p < 8 ? 8 : p < 12 ? 16 : 32;
            // The factor p + 1 is not clamped: strength 20 blurs with 16 x 21 x 10.
            const int64_t strength = int64_t(std::clamp(p, 0, 16)) * (int64_t(p) + 1) * 10;
            platform::filterGauss(drawHandle, width, static_cast<int>(std::clamp<int64_t>(strength, 0, INT32_MAX)));
            break;
        }
        case 3:
            platform::filterInvert(drawHandle);
            break;
        case 5:
            platform::filterLevels(drawHandle, std::clamp(value(1), 0, 255), std::clamp(value(2), 0, 255), 100,
                                   std::clamp(value(3), 0, 255), std::clamp(value(4), 0, 255));
            break;
        default:
            break;
    }
}

void Picture::releaseImages() {
    if (privateImage == -1) return;
    for (int32_t cell : cellHandles)
        if (cell > 0) platform::deleteImage(cell);
    if (privateImage > 0) platform::deleteImage(privateImage);
    drawHandle = savedDrawHandle;
    cellHandles = savedCellHandles;
    privateImage = -1;
    savedDrawHandle = -1;
    filters.clear();
}

void Picture::remakePrivateImage() {
    if (privateImage == -1) return;
    // The handles belong to the original: filtering them again would filter its pixels twice.
    drawHandle = savedDrawHandle;
    cellHandles = savedCellHandles;
    privateImage = -1;
    savedDrawHandle = -1;
    const std::vector<std::vector<int32_t>> entries = filters;
    for (const auto& entry : entries) applyFilters(entry);
}
