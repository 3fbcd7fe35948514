#pragma once
// Where an Ogg stream ends: the end of the last page of the file, found by a search of our own that
// reads backwards from the file's end. The libraries' own search reads the rest of the file again at each
// step back, which costs the square of what follows the last page (zeros that an interrupted copy or a
// preallocating download leaves); handed a reader that ends at the page found here, they find it in
// their first step. A page is one whose header, lacing values and body lie whole in the file and whose
// checksum holds: one that the libraries' page search takes.
#include <cstdint>

#include "platform/audio/sound_reader.h"

namespace platform {

// The most bytes one page takes: a header of 27 bytes, 255 lacing values and 255 segments of 255 bytes.
inline constexpr int64_t kLongestOggPage = 27 + 255 + 255 * 255;

// What a search did, for tests: the bytes of the file it looked at (a piece read with the longest page
// that may follow its last start) and its work, counted as bytes checksummed or summed.
struct OggEndSearchCost {
    int64_t bytesLookedAt = 0;
    int64_t work = 0;
};

// The end of the page that starts last in what `reader` reads, among the pages that start in its last
// `tail` bytes (anywhere when `tail` is negative); -1 when none starts there, when the reader's stop
// ends the search (it is looked at every few milliseconds' work), or when the file cannot be read. The
// reader's position is left anywhere. The work is a small multiple of the bytes looked at, whatever they
// hold.
int64_t findOggStreamEnd(SoundReader& reader, int64_t tail, OggEndSearchCost* cost = nullptr);

// The length of the page at `page` when a whole page with a checksum that holds starts there (`available`
// bytes follow its start), else 0.
int64_t oggPageLength(const unsigned char* page, int64_t available);

}  // namespace platform
