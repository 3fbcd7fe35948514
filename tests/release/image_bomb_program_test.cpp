// The program itself on a game that shows twelve image bombs as pictures, one a frame: small PNG files
// of 8192 x 8192 pixels that decode into 256 MiB each. The image budget lets the first ones in and
// refuses the rest like damaged files; the game goes on to its end, and the process stays far below
// what twelve such images would take.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "../data/scratch_folder.h"
#include "pictures_past_budget.h"

namespace {

constexpr uint32_t Side = 8192;
constexpr int Bombs = 12;
constexpr long long PeakLimit = 1200LL * 1000 * 1000;
// A net against a regression eating the machine: twelve decoded bombs would need three gigabytes.
constexpr rlim_t AddressSpaceLimit = rlim_t{3} << 30;

void putBe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body) {
    putBe32(out, static_cast<uint32_t>(body.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    putBe32(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

// A complete grey PNG of Side x Side black pixels: some 65 KB.
std::vector<uint8_t> pngBomb() {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> header;
    putBe32(header, Side);
    putBe32(header, Side);
    header.insert(header.end(), {8, 0, 0, 0, 0});
    chunk(out, "IHDR", header);
    z_stream z{};
    deflateInit(&z, Z_BEST_COMPRESSION);
    std::vector<uint8_t> row(Side + 1, 0), packed;
    std::vector<uint8_t> buffer(1 << 16);
    for (uint32_t y = 0; y <= Side; ++y) {
        const bool last = y == Side;
        z.next_in = row.data();
        z.avail_in = last ? 0 : static_cast<uInt>(row.size());
        do {
            z.next_out = buffer.data();
            z.avail_out = static_cast<uInt>(buffer.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            packed.insert(packed.end(), buffer.data(), buffer.data() + (buffer.size() - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    chunk(out, "IDAT", packed);
    chunk(out, "IEND", {});
    return out;
}

TEST(Program, TwelveImageBombsShownAsPicturesStayWithinTheImageBudget) {
    ScratchFolder game;
    const std::vector<uint8_t> bomb = pngBomb();
    ASSERT_LT(bomb.size(), size_t{300} << 10);
    const PicturesPastBudget shown =
        showPicturesOneAFrame(game, bomb, "bomb", ".png", Bombs, static_cast<int32_t>(Side),
                              AddressSpaceLimit, "twelve image bombs");
    // The bombs past the budget were refused like files that do not decode, each with its report in the
    // error log.
    EXPECT_GE(shown.refused, 8u) << shown.log;
    EXPECT_LT(shown.refused, static_cast<size_t>(Bombs)) << shown.log;
    EXPECT_LT(shown.run.peakBytes, PeakLimit);
}

}  // namespace
