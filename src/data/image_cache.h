#pragma once
// Images loaded once by file name and cut into equal cells: character sheets, tilesets, panoramas,
// fogs, window skins and icons. Each entry holds compositor handles: handle 0 the whole image, then the
// cells row by row, left to right. Cells are sub-images sharing the whole image's pixels.
#include <map>
#include <string>
#include <vector>

class ImageCache {
  public:
    std::vector<std::vector<int>> entries;  // per entry: whole image, then the cells
    std::map<std::string, int> names;       // file name (byte-exact) -> entry index
    std::vector<int> columns;               // per entry
    std::vector<int> rows;                  // per entry
};

extern ImageCache g_imageCache;

// Loads `name` (relative to the data folder, through the file layer) into the cache unless it is
// there. sizeMode 0: the first two arguments are the row and column counts; sizeMode 1: the cell
// height and width in pixels. True when the name is cached afterwards. Missing or unreadable files
// and a cell size of 0 or less are reported; the result is then false.
bool loadCachedGraphic(int rowsOrCellHeight, int columnsOrCellWidth, int sizeMode, const std::string& name);

// Deletes every handle of every entry and empties the cache.
void releaseCachedGraphics();

// Rebuilds every entry from its file: mode 0 refills the existing handles, mode 1 deletes them and
// then makes new ones. An entry whose file is missing is reported and kept as it was; one whose file
// no longer decodes is reported and kept in mode 0, left empty in mode 1. The others are still
// rebuilt. False when any entry failed.
bool reloadCachedGraphics(int mode);

// Loads an image without caching it. When `handles` is given and columns or rows is 2 or more, the
// list is replaced by the whole image followed by its cells (rows outer, columns inner). Returns the
// whole image's handle, -1 on failure (reported unless silentWhenMissing and the file is missing).
int loadDividedGraphic(int columns, int rows, std::vector<int>* handles, bool silentWhenMissing,
                       const std::string& name);

// Appends the cells of `image` cut into columns x rows equal parts (integer division of its size) to
// `out`, rows outer, columns inner. Nothing for counts below 1.
void appendImageCells(int image, int columns, int rows, std::vector<int>& out);
