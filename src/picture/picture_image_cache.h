#pragma once
// The picture image cache: every image loaded for a picture, keyed by its name (exact bytes) and its
// divisions into cells, shared by every picture that shows the same file with the same divisions.
// Rows are parallel columns; row i of each column belongs together. Rows are added by
// Picture::loadImage, purged when no picture shows them any more, and emptied by a list clear.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

extern std::vector<std::string> g_pictureImageNames;
extern std::vector<int32_t> g_pictureImageHandles;  // whole image (for a movie, the image it plays on)
extern std::vector<std::vector<int32_t>> g_pictureImageCells;
extern std::vector<int32_t> g_pictureImageDivX;
extern std::vector<int32_t> g_pictureImageDivY;
extern std::vector<int32_t> g_pictureImageCellWidths;
extern std::vector<int32_t> g_pictureImageCellHeights;
extern std::vector<int32_t> g_pictureImageWidths;
extern std::vector<int32_t> g_pictureImageHeights;
extern std::vector<int32_t> g_pictureImageFlags;  // bit 0 a movie, bit 1 the movie loops

// Names of images that pictures let go of this frame (value 1), and the picture that let go of each.
extern std::map<std::string, int32_t> g_releasedImageNames;
extern std::map<std::string, int32_t> g_releasedImageOwners;

// The row of (name, divX, divY), or -1.
int findPictureImageRow(const std::string& name, int32_t divX, int32_t divY);
// Deletes every image and cell handle of the cache and empties it.
void clearPictureImageCache();
// Deletes the images of a row and erases it from every column.
void removePictureImageRow(size_t row);
// Frees the cached images that no picture of the live list shows (its own image, or the one its private
// copy was made from), the captures excepted; true when any was freed. Loads that pass the image
// budget call it before they try again.
bool dropUnshownPictureImages();
// Frees the cached images that pictures let go of and that no picture of the live list shows any
// more, then forgets the released names.
void purgeReleasedPictureImages();
// Makes every picture showing the file (compared in upper case) load it anew: its cache rows are
// dropped first, so the file or the new capture is read again; private copies are filtered again.
void reloadPicturesByFile(const std::string& name);
// Whether the name stands for a capture of the game-system state ("<SCREENSHOT>", "<MAP_SCREENSHOT>").
bool isCaptureName(const std::string& name);
// The rows of a capture name (slot 0 the map capture, 1 the screen capture) take the state's current
// capture image and derive their cells from it again; the image stays the state's.
void pointCaptureRowsAt(int slot);
// Appends to `cells` the divY rows of divX sub-images of cellWidth x cellHeight of the image.
void derivePictureCells(int32_t image, int32_t divX, int32_t divY, int32_t cellWidth, int32_t cellHeight,
                        std::vector<int32_t>& cells);

// While it lives, a picture file whose load failed (missing, unreadable, not an image) is not tried
// again: a later load of the same name fails at once, unreported. A show over a range of pictures
// loads its file for every number, and a file that does not load would otherwise be looked for and
// reported up to 100,000 times in one command. A memo made while another lives shares the outer one.
class PictureLoadFailureMemo {
  public:
    PictureLoadFailureMemo();
    ~PictureLoadFailureMemo();
    PictureLoadFailureMemo(const PictureLoadFailureMemo&) = delete;
    PictureLoadFailureMemo& operator=(const PictureLoadFailureMemo&) = delete;

  private:
    std::set<std::string>* outer_;
    std::set<std::string> failed_;
};
