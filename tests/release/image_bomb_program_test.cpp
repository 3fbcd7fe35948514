// The program itself on a game that shows twelve image bombs as pictures, one a frame: small PNG files
// of 8192 x 8192 pixels that decode into 256 MiB each. The image budget lets the first ones in and
// refuses the rest like damaged files; the game goes on to its end, and the process stays far below
// what twelve such images would take.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../data/scratch_folder.h"
#include "program_under_limit.h"
#include "support/event_builder.h"
#include "support/runtime_harness.h"

namespace {

constexpr uint32_t Side = 8192;
constexpr int Bombs = 12;
constexpr int32_t V = 2000000;  // normal variables
constexpr int32_t PictureProperty = 4 << 12;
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

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST(Program, TwelveImageBombsShownAsPicturesStayWithinTheImageBudget) {
    ScratchFolder game;
    GameFolderPlan plan;
    const std::vector<uint8_t> bomb = pngBomb();
    ASSERT_LT(bomb.size(), size_t{300} << 10);
    EventListBuilder opening;
    opening.add(121, {V, 1, 0, 0});  // the opening runs once
    for (int k = 0; k < Bombs; ++k) {
        const std::string name = "bomb" + std::to_string(k) + ".png";
        plan.dataFiles.push_back({name, bomb});
        opening.add(150, {0x00, k + 1, 0, 1, 1, 1, 255, 100, 100, 100, 0, 0, 0x646464}, {name});
        opening.add(180, {1});
    }
    // The game ends by itself once the first picture shows its whole image; otherwise it runs on to the
    // frame guard.
    opening.add(124, {V + 1, PictureProperty, 1, 2});  // the width of picture 1
    opening.add(111, {1, V + 1, static_cast<int32_t>(Side), 0x10 | 2});
    opening.add(401, {1}).in().add(175).out();
    plan.commonEvents.push_back(autoStartCommonEvent(opening.build()));
    ASSERT_TRUE(writeGameFolder(game.path(), plan));

    ProgramOptions options;
    options.addressSpaceLimit = AddressSpaceLimit;
    options.frames = 600;
    const ProgramOutcome run = runProgram(game.path(), game / "program-output.txt", options);
    std::printf("twelve image bombs: peak %lld MiB\n", run.peakBytes >> 20);
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
    EXPECT_EQ(run.output.find("ran 600 frames"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("メモリが不足"), std::string::npos) << run.output;
    // The bombs past the budget were refused like files that do not decode, each with its report in the
    // error log.
    std::ifstream logFile(game / "Game_ErrorLog.txt", std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
    const size_t refused = occurrences(log, "画像データにできませんでした");
    EXPECT_GE(refused, 8u) << log;
    EXPECT_LT(refused, static_cast<size_t>(Bombs)) << log;
    EXPECT_LT(run.peakBytes, PeakLimit);
}

}  // namespace
