#include "picture/picture_list.h"

#include <algorithm>
#include <array>
#include <string>

#include "base/main_globals.h"
#include "base/save_cursor.h"
#include "data/data_byte_source.h"
#include "data/file_layer.h"
#include "data/file_size_limits.h"
#include "picture/mask_history.h"
#include "picture/picture_image_cache.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_draw.h"
#include "platform/video/movie.h"
#include "state/game_system_state.h"

namespace {

constexpr int32_t LowestLayerEnd = -100000;  // layer -2 ends here
constexpr int32_t TopLayerStart = 100000;    // layer 1 starts here
// The fewest bytes a stored picture takes: the fields every save format version holds (number, three
// flags and the anchor, the two kind flags, an empty name, then the targets, divisions, pattern,
// opacity, blend, frame counts, zoom, angle and the two tones).
constexpr int32_t kMinStoredPictureBytes = 84;

int32_t sampleIndex(int32_t count, int s) {
    return static_cast<int32_t>(int64_t(count) * (s + 1) / 32);
}

bool readWholeFile(const std::string& path, std::string& bytes) {
    return readWholeDataFile(path.c_str(), bytes, kMaxImageFileBytes) == WholeFileRead::Done && !bytes.empty();
}

// Mode 1 of the reload: every picture loads its image (a file or a capture) again, cut to its region
// again, and applies its filters anew to a new private copy.
void reloadEveryPicture() {
    for (Picture& picture : g_pictureList.pictures) {
        const bool hadPrivate = picture.privateImage != -1;
        if (hadPrivate) {
            // The old copy is still in memory: it goes before the filters make the new one.
            for (int32_t cell : picture.cellHandles)
                if (cell > 0) platform::deleteImage(cell);
            if (picture.privateImage > 0) platform::deleteImage(picture.privateImage);
            picture.privateImage = -1;
            picture.drawHandle = picture.savedDrawHandle;
            picture.cellHandles = picture.savedCellHandles;
            picture.savedDrawHandle = -1;
        }
        if (!picture.fileName.empty() && (picture.fileName[0] != '<' || isCaptureName(picture.fileName))) {
            picture.reloadOwnImage();
        }
        if (!picture.filters.empty()) {
            picture.privateImage = -1;
            const auto filters = picture.filters;
            for (const auto& entry : filters) picture.applyFilters(entry);
        }
    }
}

// The captures are memory images of the game-system state, made from its copies of the screen: mode 1
// makes them anew like every other image, mode 0 only those that are gone. The cache rows and the
// pictures that show a renewed capture take the new image. True for each slot renewed.
std::array<bool, 2> renewCaptures(int32_t mode) {
    std::array<bool, 2> renewed{false, false};
    GameSystemState& state = g_gameSystemState;
    for (int slot = 0; slot < 2; ++slot) {
        const int32_t soft = state.captureImages[slot];
        int width = 0, height = 0;
        if (soft <= 0 || !platform::softImageSize(soft, &width, &height)) continue;
        const int32_t old = state.captureGraphs[slot];
        const bool alive = old > 0 && platform::imageSize(old, &width, &height);
        if (mode != 1 && alive) continue;
        if (alive) platform::deleteImage(old);
        state.captureGraphs[slot] = platform::imageFromSoftImage(soft);
        pointCaptureRowsAt(slot);
        renewed[static_cast<size_t>(slot)] = true;
    }
    return renewed;
}

}  // namespace

int32_t PictureList::findIndex(int32_t number) const {
    int32_t out = 0;
    int32_t i = 0;
    for (int s = 0; s < 31; ++s) {
        if (samples[static_cast<size_t>(s)] >= number) break;
        i = sampleIndex(indexedCount, s);
        out = i;
    }
    // A sample taken before pictures were inserted may point past the end of a shorter list.
    const int32_t size = static_cast<int32_t>(pictures.size());
    if (i > size) i = out = size;
    while (i < size && pictures[static_cast<size_t>(i)].number < number) out = ++i;
    return out;
}

void PictureList::rebuildIndex() {
    indexedCount = static_cast<int32_t>(pictures.size());
    if (indexedCount <= 0) return;
    for (int s = 0; s < 31; ++s) {
        samples[static_cast<size_t>(s)] = pictures[static_cast<size_t>(sampleIndex(indexedCount, s))].number;
    }
}

void PictureList::clear(bool alsoCaches) {
    pictures.clear();
    indexedCount = 0;
    samples.fill(0);
    if (alsoCaches) clearPictureImageCache();
}

bool PictureList::writeToSave() const {
    // A save holds at most 32,767 pictures: its count is a signed 16-bit number.
    const size_t count = std::min<size_t>(pictures.size(), INT16_MAX);
    g_saveCursor.writeI16(static_cast<int16_t>(count));
    for (size_t i = 0; i < count; ++i) pictures[i].writeToSave();
    return true;
}

bool PictureList::readFromSave(bool reload) {
    SaveBufferCursor& c = g_saveCursor;
    if (c.remaining() < 2) return c.fail();
    int16_t count = 0;
    if (!c.readI16(count) || count < 0) return false;
    if (int32_t{count} * kMinStoredPictureBytes > c.remaining()) return c.fail();
    pictures.resize(static_cast<size_t>(count));
    for (Picture& picture : pictures) picture.readFromSave(reload);
    pictures.erase(std::remove_if(pictures.begin(), pictures.end(), [](const Picture& p) { return p.erased; }),
                   pictures.end());
    rebuildIndex();
    return true;
}

int pictureLayerOf(int32_t number) {
    if (number <= LowestLayerEnd) return -2;
    if (number < 0) return -1;
    if (number < TopLayerStart) return 0;
    return 1;
}

void drawPictureLayer(int32_t layer) {
    if (layer < -2 || layer > 1) return;
    // Indexes, not references: a picture's draw never changes the list, but it is re-read each time.
    for (size_t i = 0; i < g_pictureList.pictures.size(); ++i) {
        if (pictureLayerOf(g_pictureList.pictures[i].number) == layer) g_pictureList.pictures[i].draw(true);
    }
    if (g_maskHistory.created == 1) platform::setMaskUse(false);
}

void reloadPictureImages(int32_t mode) {
    std::string bytes;
    for (size_t row = 0; row < g_pictureImageNames.size(); ++row) {
        // A capture row is no file: its image belongs to the game-system state (renewed below).
        if (isCaptureName(g_pictureImageNames[row])) continue;
        const std::string path = g_gameDataPath + g_pictureImageNames[row];
        // A movie row is opened again as a movie (its pictures then restore their positions); a movie
        // keeps its own image when only the pixels are reloaded.
        const bool movieRow = row < g_pictureImageFlags.size() && (g_pictureImageFlags[row] & 1) != 0;
        if (mode == 0) {
            if (!movieRow && readWholeFile(path, bytes)) {
                platform::reloadImageFromMemory(g_pictureImageHandles[row], bytes.data(), bytes.size());
            }
            continue;
        }
        for (int32_t cell : g_pictureImageCells[row])
            if (cell > 0) platform::deleteImage(cell);
        if (g_pictureImageHandles[row] > 0) {
            platform::closeMovie(g_pictureImageHandles[row]);
            platform::deleteImage(g_pictureImageHandles[row]);
        }
        int32_t image = -1;
        if (movieRow) {
            image = platform::openMovie(openDataByteSource(path));
        } else if (readWholeFile(path, bytes)) {
            image = platform::loadImageFromMemory(bytes.data(), bytes.size());
        }
        g_pictureImageHandles[row] = image;
        g_pictureImageCells[row].clear();
        int width = 0, height = 0;
        platform::imageSize(image, &width, &height);
        derivePictureCells(image, g_pictureImageDivX[row], g_pictureImageDivY[row],
                           width / std::max(1, g_pictureImageDivX[row]), height / std::max(1, g_pictureImageDivY[row]),
                           g_pictureImageCells[row]);
    }
    for (Picture& picture : g_pictureList.pictures)
        if (picture.moviePositionMs >= 0) picture.movieRestorePending = 1;
    const std::array<bool, 2> renewed = renewCaptures(mode);
    if (mode == 1) {
        reloadEveryPicture();
    } else {
        for (Picture& picture : g_pictureList.pictures) {
            const bool map = picture.fileName == "<MAP_SCREENSHOT>", screen = picture.fileName == "<SCREENSHOT>";
            if ((map && renewed[0]) || (screen && renewed[1])) picture.reloadOwnImage();
        }
    }
    g_maskHistory.rebuild();
}
