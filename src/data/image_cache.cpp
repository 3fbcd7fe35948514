/*
 * Turns image files into platform image handles, whole and cut into a grid of cells. In
 * g_imageCache a name maps to an index shared by three parallel lists: handles, columns and rows.
 * Handle 0 of an entry is the whole image and the cells follow row by row. Loading adds to all
 * three lists at once, reloading rebuilds an entry from its recorded grid, and releasing empties
 * everything together. loadDividedGraphic stays outside the cache and hands its images to the
 * caller.
 */
#include "data/image_cache.h"

#include "base/error_report.h"
#include "base/main_globals.h"
#include "base/string_helpers.h"
#include "data/file_layer.h"
#include "data/file_size_limits.h"
#include "platform/graphics/graphics.h"
#include "uitext/ui_text.h"

namespace {

// A file that is there but does not decode into an image.
void reportUnreadableImage(const std::string& name) {
    showErrorReport(
        true, formatText(translateUiText(u"【ERROR】 ファイル[ %s ]が正常に読み込めませんでした。"), name.c_str()),
        translateUiText(u"ファイル読み込みエラー"), "");
}

// Cells have handles of their own, so each one is deleted along with the whole image. Clearing the
// list keeps the dead numbers from being deleted or drawn again.
void deleteHandles(std::vector<int>& handles) {
    for (int handle : handles) platform::deleteImage(handle);
    handles.clear();
}

}  // namespace

// Appends without clearing, so a caller that pushed the whole image first finds cell (r, c) at 1 +
// r * columns + c. Sizes are rounded down and leftover pixels at the right and bottom belong to no
// cell: a width of 100 in 3 columns gives cells of 33 and leaves one pixel out. A grid without
// columns or rows, or an image whose size cannot be read, adds nothing.
void appendImageCells(int image, int columns, int rows, std::vector<int>& out) {
    int width = 0, height = 0;
    if (columns < 1 || rows < 1 || !platform::imageSize(image, &width, &height)) return;
    int cellWidth = width / columns;
    int cellHeight = height / rows;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            out.push_back(
                platform::makeSubImage(image, c * cellWidth, r * cellHeight, cellWidth, cellHeight));
        }
    }
}

// Loads a file once per name. A name already cached returns true whatever grid is asked for now,
// so the grid of the first load stays. Failures register nothing, and a later call with the same
// name tries the file again.
bool loadCachedGraphic(int rowsOrCellHeight, int columnsOrCellWidth, int sizeMode, const std::string& name) {
    if (g_imageCache.names.count(name) != 0) return true;
    if (name.empty()) return false;

    std::string path = g_gameDataPath + name;
    std::string bytes;
    // A file larger than any image is one that does not decode: nothing of it is read.
    const WholeFileRead read = readWholeDataFile(path.c_str(), bytes, kMaxImageFileBytes);
    if (read == WholeFileRead::Missing) {
        std::string line = formatText(translateUiText(u"■エラー:「%s」が見つかりません\n"), path.c_str());
        showErrorReport(
            true, translateUiText(u"■LoadGraphic error:以下のファイルが見つかりません"), line,
            translateUiText(u"ファイル読み込みエラー　※このままプレイを続行すると強制終了の恐れがあります"));
        return false;
    }
    // Any read failure other than a missing file becomes -1 here, so it shares the report for
    // files that do not decode.
    int image = read == WholeFileRead::Done ? platform::loadImageFromMemory(bytes.data(), bytes.size()) : -1;
    if (image == -1) {
        if (isMovieFileName(name)) {
            showErrorReport(true, translateUiText(u"■LoadGraphic error:動画ファイルは読み込めません"), name,
                            "");
        } else {
            showErrorReport(
                true, translateUiText(u"【アクセスエラー】ファイルにアクセスできませんでした。 "),
                translateUiText(
                    u"WindowsVistaの場合「管理者として実行」でゲームを起動することで問題が解消されます。"),
                path);
        }
        return false;
    }

    int width = 0, height = 0;
    platform::imageSize(image, &width, &height);
    int rows = rowsOrCellHeight;
    int columns = columnsOrCellWidth;
    if (sizeMode == 1) {
        // A cell of no size cannot divide the image: refuse the load rather than divide by zero.
        if (rowsOrCellHeight <= 0 || columnsOrCellWidth <= 0) {
            // The cache does not hold the image yet, so it must be deleted before leaving.
            platform::deleteImage(image);
            showErrorReport(
                true,
                formatText(translateUiText(u"【ERROR】 ファイル[ %s ]が正常に読み込めませんでした。"),
                          name.c_str()),
                path, currentEventLocationText());
            return false;
        }
        // In this mode the arguments are cell sizes in pixels. A 320 by 256 image with cells 32
        // wide and 64 high gives 10 columns and 4 rows. A cell larger than the image gives a count
        // of 0, and the entry then holds the whole image alone.
        rows = height / rowsOrCellHeight;
        columns = width / columnsOrCellWidth;
    }
    if (rows < 0) rows = 0;
    if (columns < 0) columns = 0;

    // The index is the entry count before the push below, so the name must be recorded first. All
    // three lists have to grow by one in every successful load, or later indices would pair an
    // image with another's grid.
    g_imageCache.names[name] = static_cast<int>(g_imageCache.entries.size());
    g_imageCache.columns.push_back(columns);
    g_imageCache.rows.push_back(rows);
    std::vector<int> handles{image};
    appendImageCells(image, columns, rows, handles);
    g_imageCache.entries.push_back(std::move(handles));
    return true;
}

// Handles copied out of the cache are dead after this. Names and lists go together because new
// entries are numbered from 0 again.
void releaseCachedGraphics() {
    for (auto& handles : g_imageCache.entries) deleteHandles(handles);
    g_imageCache.entries.clear();
    g_imageCache.names.clear();
    g_imageCache.columns.clear();
    g_imageCache.rows.clear();
}

// Reads each cached file again and returns false if any of them failed. The names and recorded
// grids are not changed, so indices held elsewhere still fit.
bool reloadCachedGraphics(int mode) {
    bool allReloaded = true;
    for (const auto& [name, index] : g_imageCache.names) {
        if (index < 0 || index >= static_cast<int>(g_imageCache.entries.size())) continue;
        std::string path = g_gameDataPath + name;
        std::string bytes;
        const WholeFileRead read = readWholeDataFile(path.c_str(), bytes, kMaxImageFileBytes);
        // An entry whose file is too large or cannot be read keeps its present handles; only the
        // path further down deletes them.
        if (read == WholeFileRead::TooLarge) {
            allReloaded = false;
            reportUnreadableImage(name);
            continue;
        }
        if (read != WholeFileRead::Done) {
            // Report this entry and go on with the others: one lost file must not leave every later
            // image blank.
            allReloaded = false;
            if (!name.empty()) {
                showErrorReport(
                    true,
                    formatText(translateUiText(u"■ReLoadGraphic error:ファイル %s が見つかりません\n%s"),
                              path.c_str(), name.c_str()),
                    translateUiText(u"ファイル読み込みエラー"), "");
            }
            continue;
        }
        std::vector<int>& handles = g_imageCache.entries[index];
        // Mode 0 loads the new data into the existing whole image and leaves the handle list as it
        // is. An entry emptied by an earlier failure has no image to reuse, so it is built afresh
        // below in this mode too.
        if (mode == 0 && !handles.empty()) {
            if (!platform::reloadImageFromMemory(handles[0], bytes.data(), bytes.size())) {
                allReloaded = false;
                reportUnreadableImage(name);
            }
            continue;
        }
        // The old images go before the new one is made, so that near the image budget an image that
        // fitted before fits again rather than counting twice. A file that no longer decodes leaves
        // the entry empty: its users draw nothing.
        deleteHandles(handles);
        int image = platform::loadImageFromMemory(bytes.data(), bytes.size());
        if (image == -1) {
            allReloaded = false;
            reportUnreadableImage(name);
            continue;
        }
        // Whole image first, then cells, the same layout as in the first load, so positions within
        // the entry keep their meaning even though the handles are new.
        handles.push_back(image);
        appendImageCells(image, g_imageCache.columns[index], g_imageCache.rows[index], handles);
    }
    return allReloaded;
}

// Returns the whole image, or -1 on failure, and then handles is left untouched. silentWhenMissing
// hides only the report of a missing file; one that is too large or does not decode is still
// reported.
int loadDividedGraphic(int columns, int rows, std::vector<int>* handles, bool silentWhenMissing,
                       const std::string& name) {
    if (name.empty()) return -1;
    std::string path = g_gameDataPath + name;
    std::string bytes;
    const WholeFileRead read = readWholeDataFile(path.c_str(), bytes, kMaxImageFileBytes);
    if (read == WholeFileRead::Missing) {
        if (!silentWhenMissing) {
            showErrorReport(true,
                            formatText(translateUiText(u"■ファイル %s (分割 %d,%d)が見つかりません\n"),
                                      path.c_str(), columns, rows),
                            translateUiText(u"ファイル読み込みエラー"), "");
        }
        return -1;
    }
    int image = read == WholeFileRead::Done ? platform::loadImageFromMemory(bytes.data(), bytes.size()) : -1;
    if (image == -1) {
        showErrorReport(true,
                        formatText(translateUiText(u"【ERROR】 ファイル[ %s ]が正常に読み込めませんでした。"),
                                  name.c_str()),
                        currentEventLocationText(), "");
        return -1;
    }
    // A 1 by 1 grid leaves the list alone and the return value is the only handle. Otherwise the
    // returned image is also element 0 and must be deleted only once. The clear drops old numbers
    // without deleting their images, so the caller has to release those beforehand.
    if (handles != nullptr && (columns >= 2 || rows >= 2)) {
        handles->clear();
        handles->push_back(image);
        appendImageCells(image, columns, rows, *handles);
    }
    return image;
}
