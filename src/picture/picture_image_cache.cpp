#include "picture/picture_image_cache.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>

#include "base/error_report.h"
#include "base/main_globals.h"
#include "base/string_helpers.h"
#include "data/data_byte_source.h"
#include "data/file_layer.h"
#include "data/file_size_limits.h"
#include "picture/picture.h"
#include "picture/picture_list.h"
#include "platform/files/files.h"
#include "platform/graphics/graphics.h"
#include "platform/video/movie.h"
#include "state/game_system_state.h"
#include "uitext/ui_text.h"


namespace {

constexpr int ScreenCaptureSlot = 1;
constexpr int MapCaptureSlot = 0;

void reportLoadError(const std::string& detail) {
    showErrorReport(true, translateUiText(u"【ピクチャ表示】ファイル読み込みエラー"), detail,
                    currentEventLocationText());
}

void reportUndecodable(const std::string& path) {
    reportLoadError(formatText(
        translateUiText(u"%s を読み込みましたが画像データにできませんでした。メモリ不足の疑いがあります。"),
        path.c_str()));
}

// The names whose load failed while a PictureLoadFailureMemo lives; null when none lives.
std::set<std::string>* g_failedPictureLoads = nullptr;

// Loads the image file below the data folder through the file layer; -1 (reported) when it is missing
// or does not decode.
int32_t loadPictureFileNow(const std::string& name) {
    const std::string path = g_gameDataPath + name;
    auto reportMissing = [&] {
        if (name.empty() || name == "<<ERROR>>") return -1;
        // A file that is there but cannot be opened as one (a named pipe, a device, a folder, a file
        // that may not be read) is not a missing one.
        if (platform::existsInGameFolder(path)) {
            reportLoadError(formatText(
                translateUiText(u"【ERROR】 ファイル[ %s ]が正常に読み込めませんでした。"), path.c_str()));
        } else {
            reportLoadError(formatText(translateUiText(u"%s が見つかりません"), path.c_str()));
        }
        return -1;
    };
    if (isMovieFileName(path)) {
        // A movie is streamed through the file layer while it plays, not read whole.
        std::unique_ptr<platform::MovieSource> source = openDataByteSource(path);
        if (!source) return reportMissing();
        // An open cut short because the program is quitting says nothing about the file.
        bool quitting = false;
        const int movie = platform::openMovie(std::move(source), &quitting);
        if (movie <= 0 && !quitting) reportUndecodable(path);
        return movie <= 0 ? -1 : movie;
    }
    std::string bytes;
    // A file larger than any image does not decode: nothing of it is read.
    const WholeFileRead read = readWholeDataFile(path.c_str(), bytes, kMaxImageFileBytes);
    if (read == WholeFileRead::Missing) return reportMissing();
    bool overBudget = false;
    int image = bytes.empty() ? -1 : platform::loadImageFromMemory(bytes.data(), bytes.size(), &overBudget);
    // Past the image budget, the cached images that no picture shows make room, and the load is tried
    // once more; an image that still does not fit fails like one that does not decode.
    if (image <= 0 && overBudget && dropUnshownPictureImages())
        image = platform::loadImageFromMemory(bytes.data(), bytes.size());
    if (image <= 0) {
        reportUndecodable(path);
        return -1;
    }
    return image;
}

// As loadPictureFileNow; a name that failed while a memo lives fails again at once, unreported.
int32_t loadPictureFile(const std::string& name) {
    if (g_failedPictureLoads != nullptr && g_failedPictureLoads->contains(name)) return -1;
    const int32_t image = loadPictureFileNow(name);
    if (image <= 0 && g_failedPictureLoads != nullptr) g_failedPictureLoads->insert(name);
    return image;
}

// Sets a newly loaded movie going from its beginning at the BGM volume, with the picture's movie
// fields to match; the "_loop." or "_LOOP." in its path makes it loop.
void startNewMovie(Picture& picture, int32_t image, const std::string& path) {
    if (!platform::isMovie(image) || !platform::playMovie(image)) return;
    platform::seekMovie(image, 0);
    platform::playMovie(image);
    platform::setMovieVolume(image, movieKitVolume(100, g_gameSystemState.volumePercents[0]));
    picture.movieLoop = path.find("_loop.") != std::string::npos || path.find("_LOOP.") != std::string::npos;
    picture.moviePositionMs = 0;
    picture.moviePlaying = 1;
    picture.movieVolume = 100;
    picture.movieSpeed = 100;
}

// Divisions larger than the image are reported and the image is used as one cell.
void checkDivisions(int32_t& divX, int32_t& divY, int width, int height) {
    if (divX <= width && divY <= height) return;
    showErrorReport(
        true,
        formatText(translateUiText(u"分割数が画像サイズより大きすぎます！ 横%d分割 縦%d分割  サイズX=%d Y=%d"), divX,
                   divY, width, height),
        currentEventLocationText(), std::string());
    divX = divY = 1;
}

void eraseRow(size_t row) {
    auto erase = [row](auto& column) {
        if (row < column.size()) column.erase(column.begin() + static_cast<std::ptrdiff_t>(row));
    };
    erase(g_pictureImageNames);
    erase(g_pictureImageHandles);
    erase(g_pictureImageCells);
    erase(g_pictureImageDivX);
    erase(g_pictureImageDivY);
    erase(g_pictureImageCellWidths);
    erase(g_pictureImageCellHeights);
    erase(g_pictureImageWidths);
    erase(g_pictureImageHeights);
    erase(g_pictureImageFlags);
}

// The capture rows borrow the game-system state's capture images: those stay with their owner.
bool isCaptureImage(int32_t image) {
    return image == g_gameSystemState.captureGraphs[0] || image == g_gameSystemState.captureGraphs[1];
}

void deleteRowImages(size_t row) {
    if (row < g_pictureImageHandles.size() && g_pictureImageHandles[row] > 0 &&
        !isCaptureImage(g_pictureImageHandles[row])) {
        platform::closeMovie(g_pictureImageHandles[row]);
        platform::deleteImage(g_pictureImageHandles[row]);
    }
    if (row < g_pictureImageCells.size()) {
        for (int32_t cell : g_pictureImageCells[row])
            if (cell > 0) platform::deleteImage(cell);
    }
}

}  // namespace

bool isCaptureName(const std::string& name) {
    return name == "<SCREENSHOT>" || name == "<MAP_SCREENSHOT>";
}

void pointCaptureRowsAt(int slot) {
    const std::string name = slot == ScreenCaptureSlot ? "<SCREENSHOT>" : "<MAP_SCREENSHOT>";
    const int32_t image = g_gameSystemState.captureGraphs[slot];
    int width = 0, height = 0;
    if (image <= 0 || !platform::imageSize(image, &width, &height)) width = height = 0;
    for (size_t row = 0; row < g_pictureImageNames.size(); ++row) {
        if (g_pictureImageNames[row] != name) continue;
        for (int32_t cell : g_pictureImageCells[row])
            if (cell > 0) platform::deleteImage(cell);
        g_pictureImageCells[row].clear();
        g_pictureImageHandles[row] = image;
        // Divisions larger than the image were reported when the row was made; one cell, as then.
        int32_t divX = g_pictureImageDivX[row], divY = g_pictureImageDivY[row];
        if (divX > width || divY > height) divX = divY = 1;
        const int32_t cellWidth = width / std::max(1, divX), cellHeight = height / std::max(1, divY);
        if (image > 0 && width > 0) derivePictureCells(image, divX, divY, cellWidth, cellHeight, g_pictureImageCells[row]);
        g_pictureImageWidths[row] = width;
        g_pictureImageHeights[row] = height;
        g_pictureImageCellWidths[row] = cellWidth;
        g_pictureImageCellHeights[row] = cellHeight;
    }
}

int findPictureImageRow(const std::string& name, int32_t divX, int32_t divY) {
    for (size_t row = 0; row < g_pictureImageNames.size(); ++row) {
        if (g_pictureImageNames[row] == name && g_pictureImageDivX[row] == divX && g_pictureImageDivY[row] == divY) {
            return static_cast<int>(row);
        }
    }
    return -1;
}

void derivePictureCells(int32_t image, int32_t divX, int32_t divY, int32_t cellWidth, int32_t cellHeight,
                        std::vector<int32_t>& cells) {
    for (int32_t r = 0; r < divY; ++r)
        for (int32_t c = 0; c < divX; ++c)
            cells.push_back(platform::makeSubImage(image, c * cellWidth, r * cellHeight, cellWidth, cellHeight));
}

void removePictureImageRow(size_t row) {
    deleteRowImages(row);
    eraseRow(row);
}

void clearPictureImageCache() {
    g_pictureImageNames.clear();
    for (size_t row = 0; row < g_pictureImageHandles.size(); ++row) deleteRowImages(row);
    g_pictureImageHandles.clear();
    g_pictureImageCells.clear();
    g_pictureImageDivX.clear();
    g_pictureImageDivY.clear();
    g_pictureImageCellWidths.clear();
    g_pictureImageCellHeights.clear();
    g_pictureImageWidths.clear();
    g_pictureImageHeights.clear();
    g_pictureImageFlags.clear();
}

bool dropUnshownPictureImages() {
    auto shown = [](int32_t image) {
        for (const Picture& picture : g_pictureList.pictures) {
            if (picture.drawHandle == image || picture.savedDrawHandle == image) return true;
        }
        return false;
    };
    bool dropped = false;
    for (size_t row = g_pictureImageHandles.size(); row-- > 0;) {
        const int32_t image = g_pictureImageHandles[row];
        // A capture row holds no image of its own; a row without an image frees nothing.
        if (image <= 0 || isCaptureImage(image) || shown(image)) continue;
        removePictureImageRow(row);
        dropped = true;
    }
    return dropped;
}

void purgeReleasedPictureImages() {
    for (const auto& [name, flag] : g_releasedImageNames) {
        const auto owner = g_releasedImageOwners.find(name);
        bool inUse = false;
        for (const Picture& picture : g_pictureList.pictures) {
            // The picture that let the image go holds it no more, unless it has shown it again since.
            const bool letGo = owner != g_releasedImageOwners.end() && picture.number == owner->second &&
                               (picture.erased || picture.heldImageName != name);
            if (letGo) continue;
            if (picture.fileName == name) {
                inUse = true;
                break;
            }
        }
        if (inUse) continue;
        for (;;) {
            const auto row = std::find(g_pictureImageNames.begin(), g_pictureImageNames.end(), name);
            if (row == g_pictureImageNames.end()) break;
            removePictureImageRow(static_cast<size_t>(row - g_pictureImageNames.begin()));
        }
    }
    g_releasedImageNames.clear();
    g_releasedImageOwners.clear();
}

bool Picture::loadImage(int32_t divX, int32_t divY, const std::string& name) {
    int row = findPictureImageRow(name, divX, divY);
    if (row < 0) {
        // The two capture names stand for the captures of the game-system state; any other name is a
        // file (a "<" name that is no capture finds no file and fails like one).
        const bool screenCapture = name == "<SCREENSHOT>";
        int32_t image = -1;
        if (screenCapture || name == "<MAP_SCREENSHOT>") {
            image = g_gameSystemState.captureGraphs[screenCapture ? ScreenCaptureSlot : MapCaptureSlot];
        } else {
            image = loadPictureFile(name);
            if (image <= 0) return false;
        }
        isMovie = isMovieFileName(g_gameDataPath + name) ? 1 : 0;
        movieLoop = -1;
        startNewMovie(*this, image, g_gameDataPath + name);
        int width = 0, height = 0;
        platform::imageSize(image, &width, &height);
        int32_t usedX = divX, usedY = divY;
        if (image > 0) checkDivisions(usedX, usedY, width, height);
        const int32_t cellWidth = width / std::max(1, usedX);
        const int32_t cellHeight = height / std::max(1, usedY);
        std::vector<int32_t> cells;
        if (image > 0) derivePictureCells(image, usedX, usedY, cellWidth, cellHeight, cells);
        g_pictureImageHandles.push_back(image);
        g_pictureImageNames.push_back(name);
        g_pictureImageDivX.push_back(divX);
        g_pictureImageDivY.push_back(divY);
        g_pictureImageCells.push_back(std::move(cells));
        g_pictureImageFlags.push_back((isMovie == 1 ? 1 : 0) + (movieLoop == 1 ? 2 : 0));
        g_pictureImageWidths.push_back(width);
        g_pictureImageHeights.push_back(height);
        g_pictureImageCellWidths.push_back(cellWidth);
        g_pictureImageCellHeights.push_back(cellHeight);
        row = static_cast<int>(g_pictureImageNames.size()) - 1;
        divX = usedX;
        divY = usedY;
    }
    const size_t r = static_cast<size_t>(row);
    drawHandle = g_pictureImageHandles[r];
    cellHandles = g_pictureImageCells[r];
    widthOrigin = widthTarget;
    heightOrigin = heightTarget;
    widthTarget = g_pictureImageCellWidths[r];
    heightTarget = g_pictureImageCellHeights[r];
    imageWidth = g_pictureImageWidths[r];
    imageHeight = g_pictureImageHeights[r];
    isMovie = g_pictureImageFlags[r] & 1;
    movieLoop = (g_pictureImageFlags[r] >> 1) & 1;
    shapeType = -1;
    shapeFilled = 1;
    divisionsX = divX;
    divisionsY = divY;
    return true;
}

bool Picture::loadOwnImage() {
    if (!isWindow) return loadImage(divisionsX, divisionsY, fileName);
    const int32_t width = divisionsX, height = divisionsY;
    const bool loaded = loadImage(3, 3, fileName);
    divisionsX = width;
    divisionsY = height;
    return loaded;
}

bool Picture::reloadOwnImage() {
    // The load sizes the picture to the whole cell; a cut picture takes its region's size again.
    const bool loaded = loadOwnImage();
    if (loaded && cutActive && !isWindow) {
        widthTarget = std::min(cutWidth, widthTarget);
        heightTarget = std::min(cutHeight, heightTarget);
    }
    return loaded;
}

bool Picture::loadImageFile(int32_t divX, int32_t divY, const std::string& name) {
    const int32_t image = loadPictureFile(name);
    if (image <= 0) return false;
    int width = 0, height = 0;
    platform::imageSize(image, &width, &height);
    checkDivisions(divX, divY, width, height);
    std::vector<int32_t> cells;
    derivePictureCells(image, divX, divY, width / std::max(1, divX), height / std::max(1, divY), cells);
    drawHandle = image;
    cellHandles = std::move(cells);
    widthOrigin = widthTarget;
    heightOrigin = heightTarget;
    imageWidth = width;
    imageHeight = height;
    widthTarget = width / std::max(1, divX);
    heightTarget = height / std::max(1, divY);
    isMovie = isMovieFileName(g_gameDataPath + name) ? 1 : 0;
    shapeType = -1;
    shapeFilled = 1;
    divisionsX = divX;
    divisionsY = divY;
    return true;
}

void Picture::release() {
    if (!fileName.empty()) {
        g_releasedImageNames[fileName] = 1;
        g_releasedImageOwners[fileName] = number;
    }
    releaseImages();
    erased = true;
    imageReleased = true;
    previousHandle = 0;
    drawHandle = 0;
}

PictureLoadFailureMemo::PictureLoadFailureMemo() : outer_(g_failedPictureLoads) {
    if (outer_ == nullptr) g_failedPictureLoads = &failed_;
}

PictureLoadFailureMemo::~PictureLoadFailureMemo() {
    if (outer_ == nullptr) g_failedPictureLoads = nullptr;
}
