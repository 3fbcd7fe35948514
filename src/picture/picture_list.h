#pragma once
// All pictures of the game, sorted by number, with a small sampled index that narrows a lookup before
// a short linear scan. The number also picks the layer a picture is drawn in: -2 for numbers up to
// -100,000, -1 up to -1, 0 up to 99,999 and 1 above.
#include <array>
#include <cstdint>
#include <vector>

#include "picture/picture.h"

class PictureList {
  public:
    std::vector<Picture> pictures;  // ascending number, no number twice
    int32_t indexedCount = 0;       // pictures when the index was last rebuilt
    std::array<int32_t, 31> samples{};

    // The first index whose picture's number is at least `number` (the list size when none).
    int32_t findIndex(int32_t number) const;
    void rebuildIndex();
    // Destroys every picture; with alsoCaches also empties the picture image cache.
    void clear(bool alsoCaches);
    // The list's save form: a 16-bit count, then the pictures.
    bool writeToSave() const;
    // Reads the save form; reload is true for the live list. Erased pictures are dropped.
    bool readFromSave(bool reload);
};

extern PictureList g_pictureList;

// The layer of a picture number: -2, -1, 0 or 1.
int pictureLayerOf(int32_t number);
// One frame of every live picture; erased pictures with an empty queue leave the list, and cached
// images no picture shows any more are freed.
void updateAllPictures();
// Draws the live pictures of a layer in list order.
void drawPictureLayer(int32_t layer);
// Restores picture images after the compositor lost them: mode 0 reloads cached files into their
// handles, mode 1 makes every cached image and cell anew and loads every picture again.
void reloadPictureImages(int32_t mode);
