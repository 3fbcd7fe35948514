#pragma once
// The mask screen's history: whether the kit's mask screen exists, the mask images loaded so far by
// file name, and every fill and mask draw since the last clear, so that the mask can be rebuilt
// exactly after a graphics reset has lost the kit's images and mask screen.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class MaskHistory {
  public:
    // The x value that marks a fill record; draws are kept at -9998 or more so that they never have it.
    static constexpr int32_t kFillMark = -9999;

    // Kind -1 makes the history a single fill with `value`; kind 1 appends a draw at (x, y) with mode
    // `value` of `file`; other kinds, and everything while a rebuild replays, add nothing.
    void record(int32_t kind, int32_t x, int32_t y, int32_t value, const std::string& file);
    // Draws a mask file at the game position (x, y), centred on it when centred is 1, with mode 0
    // (white parts see-through) or 1 (black parts see-through); other modes load the file only. The
    // first draw creates the mask screen. A file that cannot be loaded is reported once.
    void drawMask(int32_t x, int32_t y, int32_t mode, int32_t centred, const std::string& file);
    // Makes the mask screen anew and replays the history (after a graphics reset).
    void rebuild();

    int32_t created = 0;                      // 1 once the kit's mask screen exists
    std::map<std::string, int> masks;         // file name as game data gave it -> mask handle (-1 failed)
    std::vector<std::array<int32_t, 3>> ops;  // fill: (kFillMark, -1, value); draw: (x, y, mode)
    std::vector<std::string> files;           // parallel to ops; empty for fills
    int32_t recording = 1;

  private:
    // The mask of a file, loaded (and reported when it cannot be) on its first use.
    int maskFor(const std::string& file);
};

extern MaskHistory g_maskHistory;

// Deletes every loaded mask and, when the mask screen exists, fills it with 0 (the history becomes
// that one fill).
void clearMasks();
