// Picture filters on a private image: a picture that is to be filtered gets its own copy of its
// image (the shared cached image is never drawn into), with its cells derived from the copy; the
// filters are applied to the copy in the order they were added.
#include <algorithm>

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
    if (g_softModeFlag == 0) {
        privateImage = screenCopy(drawHandle, imageWidth, imageHeight, true);
        savedDrawHandle = drawHandle;
        savedCellHandles = cellHandles;
        drawHandle = privateImage;
    } else if (sourceKind < 1 && shapeType < 0) {
        // Software drawing: an image from a file gets a copy of its own by loading the file again.
        savedDrawHandle = drawHandle;
        savedCellHandles = cellHandles;
        loadImageFile(cols, rows, fileName);
        privateImage = drawHandle;
        return;
    } else {
        privateImage = screenCopy(drawHandle, imageWidth, imageHeight, false);
        savedDrawHandle = drawHandle;
        drawHandle = privateImage;
        for (int32_t cell : cellHandles)
            if (cell > 0) platform::deleteImage(cell);
        cellHandles.clear();
        savedCellHandles = cellHandles;
    }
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
            platform::filterGauss(drawHandle, width, std::clamp(p, 0, 16) * (std::clamp(p, 0, 16) + 1) * 10);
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
