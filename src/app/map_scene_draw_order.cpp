/*
 * Sorts characters into three lists of row buckets and then hands out draw ids one at a time.
 * build must run first: it sizes the lists, fills them through place and rewinds the walk that
 * next continues. Both halves share the band height and the band offset, so a character's bucket
 * and the tile row that follows it are measured on the same scale. Within a bucket, insertion
 * order is drawing order, later ids covering earlier ones.
 */
#include "app/map_scene_draw_order.h"

#include <algorithm>

int DrawOrder::bandHeightForTileSize(int tileSizeCode) {
    return tileSizeCode == 48 ? 4 : std::max(1, tileSizeCode / 8);
}

// A foot line wraps at wrap_ bands. Party members above the top edge are clamped to band 0, while
// an event there keeps a negative band and is dropped unless bandOffset lifts it into the list.
void DrawOrder::place(int list, int id, const DrawCharacter& c, bool party, bool heightTest) {
    int quotient = c.key / bandHeight;
    if (party && quotient < 0) quotient = 0;
    int band = quotient % wrap_;
    int bucket = band + bandOffset;
    if (bucket < 0 || bucket >= static_cast<int>(lists[list].size())) return;
    // Skips characters too far below the window. The height field adds whole tiles, so a tall
    // character whose foot is further down still counts.
    if (heightTest && band > (c.heightField / tileSize_ + window_) * bands_) return;
    lists[list][bucket].push_back(id);
}

void DrawOrder::build(DrawOrderInput& in) {
    tileSize_ = std::max(1, in.tileSize);
    bandHeight = bandHeightForTileSize(tileSize_);
    bands_ = std::max(1, tileSize_ / bandHeight);
    mapHeight_ = std::max(0, in.mapHeight);
    screenHeight_ = in.screenHeight;
    zoomMode_ = in.zoomMode;
    loopMode_ = in.loopMode;
    loopsVertically_ = in.loopsVertically;
    zoomPercent_ = std::max(1, in.zoomPercent);

    bucketIndex = position = currentList = 0;
    bandOffset = 0;
    visibleRows_ = screenHeight_ / tileSize_;
    window_ = visibleRows_ + 2;
    wrap_ = bands_ * (mapHeight_ + 1);
    if (mapHeight_ <= visibleRows_) wrap_ += 2 * (tileSize_ / bandHeight);
    // With 240 pixels, 16-pixel tiles and 50 percent zoom this gives 30 + 4 = 34 rows, against a
    // plain window of 17.
    int zoomedRows = screenHeight_ * 100 / zoomPercent_ / tileSize_ + 200 / zoomPercent_;
    if (zoomMode_ == 1) {
        in.panOffset = std::min(in.panOffset, -1);
        bandOffset = std::max(0, -(in.panOffset * tileSize_ / bandHeight));
        window_ = std::max(window_, zoomedRows);
    }
    if (loopMode_ == 1) {
        // The limit is written back to the caller's input. At -1, 16-pixel tiles give a bandOffset
        // of 8, one tile of room above the screen.
        in.panOffset = std::min(in.panOffset, -1);
        bandOffset = -(in.panOffset * tileSize_ / bandHeight);
        window_ = zoomedRows;
    }
    for (auto& list : lists) {
        list.clear();
        list.resize(static_cast<size_t>(wrap_ + 1 + bandOffset));
    }
    rowLimit = window_ + 1;

    for (size_t i = 0; i < in.events.size(); ++i) {
        if (in.events[i].under && !in.events[i].top) place(0, static_cast<int>(i), in.events[i], false, true);
    }
    for (size_t i = 0; i < in.events.size(); ++i) {
        if (!in.events[i].under && !in.events[i].top)
            place(1, static_cast<int>(i), in.events[i], false, true);
    }
    // Followers share the player's list and are placed last to first, then the player, so in a
    // shared bucket the player covers follower 0, which covers follower 1.
    int partyList = in.player.top ? 2 : (in.player.under ? 0 : 1);
    for (int f = std::min<int>(4, static_cast<int>(in.followers.size()) - 1); f >= 0; --f) {
        place(partyList, DrawIdFirstFollower - f, in.followers[f], true, true);
    }
    place(partyList, DrawIdPlayer, in.player, true, false);
    for (size_t i = 0; i < in.events.size(); ++i) {
        if (in.events[i].top) place(2, static_cast<int>(i), in.events[i], false, true);
    }
}

int DrawOrder::next(int y0) {
    int rows = visibleRows_ + 30;
    if (zoomMode_ == 1)
        rows = std::max(rows, screenHeight_ * 100 / zoomPercent_ / tileSize_ + 3000 / zoomPercent_);
    int limit = rows * tileSize_ / bandHeight;
    // The tile row follows the bucket where a tile ends on screen. With 2-pixel bands and y0 = 6
    // the phase is 5, so rows follow buckets 5, 13, 21. The phase is worked out anew on each call,
    // so y0 must stay the same during a walk.
    int phase = (bands_ - (y0 / bandHeight) % bands_) % bands_;
    for (;;) {
        int count = std::min(static_cast<int>(lists[currentList].size()), limit);
        if (bucketIndex >= count) {
            if (currentList == 2) return DrawIdEnd;
            ++currentList;
            bucketIndex = position = 0;
            continue;
        }
        const std::vector<int>& bucket = lists[currentList][bucketIndex];
        if (position < static_cast<int>(bucket.size())) return bucket[position++];
        int finished = bucketIndex;
        ++bucketIndex;
        position = 0;
        if (currentList != 1 || finished % bands_ != phase || bucketIndex >= count) continue;
        int t = (finished - bandOffset) / bands_;
        int row;
        if (y0 >= 0 && y0 < bandHeight) {
            row = (y0 - bandHeight) / tileSize_ - 1 + t;
        } else if (finished < bandOffset) {
            // Division truncates towards zero, so buckets before the offset need one row less.
            // With offset 8 and y0 = 6, bucket 5 gives row -1 and bucket 13 row 0.
            row = y0 / tileSize_ - 1 + t;
        } else {
            row = (y0 - bandHeight) / tileSize_ + t;
        }
        if (loopsVertically_ && mapHeight_ > 0) {
            while (row < 0) row += mapHeight_;
        }
        if (row <= -1) row = -2;
        return DrawIdRowBase - row;
    }
}
