// The buffer that holds a download's reply as it arrives (net/reply_buffer.h): pieces of any size,
// across its blocks of a megabyte, handed out block by block as they came and as the reply's text (the
// bytes before the first zero byte). An input is a count of zero-free filler bytes put first (up to
// 3 MB, so that the pieces after it fall across a block's end), then pieces: a 16-bit length and that
// many bytes each (fewer at the input's end), each appended once or, by the length's top bit, twice.
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "net/reply_buffer.h"

namespace {

constexpr std::uint32_t kMostFiller = 3 * ReplyBuffer::BlockBytes;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prepareFuzzProcess();
    FuzzInput input(data, size);
    ReplyBuffer buffer;
    std::string expected;
    const std::uint32_t fillerBytes = input.u32() % (kMostFiller + 1);
    std::string filler(fillerBytes, 'f');
    for (std::size_t i = 0; i < filler.size(); i += 4099) filler[i] = static_cast<char>('a' + i % 23);
    buffer.append(filler.data(), filler.size());
    expected += filler;
    while (input.remaining() > 0) {
        const std::uint32_t head = input.u8() | static_cast<std::uint32_t>(input.u8()) << 8;
        const std::string piece = input.bytes(head & 0x7FFF);
        for (int k = 0; k < ((head & 0x8000) != 0 ? 2 : 1); ++k) {
            buffer.append(piece.data(), piece.size());
            expected += piece;
        }
        if (buffer.size() != static_cast<std::int64_t>(expected.size())) std::abort();
    }

    // Every byte, block by block in order, each block full but the last.
    std::string written;
    std::size_t blocks = 0;
    const bool all = buffer.forEachBlock([&](std::string_view block) {
        if (block.size() > ReplyBuffer::BlockBytes || (blocks > 0 && written.size() != blocks * ReplyBuffer::BlockBytes))
            std::abort();
        ++blocks;
        written += block;
        return true;
    });
    if (!all || written != expected) std::abort();
    // A writer that fails stops the walk at once.
    std::size_t offered = 0;
    if (buffer.forEachBlock([&](std::string_view) { return ++offered > 1; }) != expected.empty() ||
        offered > 1)
        std::abort();

    const std::string_view text = std::string_view(expected).substr(0, expected.find('\0'));
    if (buffer.textLength() != text.size()) std::abort();
    std::string taken;
    int lasts = 0;
    buffer.takeText([&](std::string_view piece, bool last) {
        if (lasts > 0) std::abort();
        lasts += last ? 1 : 0;
        taken += piece;
    });
    if (lasts != 1 || taken != text || buffer.size() != 0 || buffer.textLength() != 0) std::abort();
    // Used again after the text was taken, as a new reply.
    buffer.append("again", 5);
    if (buffer.size() != 5 || buffer.textLength() != 5) std::abort();
    buffer.clear();
    return 0;
}

namespace {

std::string piece(const std::string& bytes, bool twice = false) {
    const std::uint32_t head = static_cast<std::uint32_t>(bytes.size()) | (twice ? 0x8000u : 0u);
    return fuzzU8(static_cast<std::uint8_t>(head & 0xFF)) + fuzzU8(static_cast<std::uint8_t>(head >> 8)) + bytes;
}

}  // namespace

FuzzSeeds fuzzSeeds() {
    const std::uint32_t block = ReplyBuffer::BlockBytes;
    return {
        {"empty", fuzzU32(0)},
        {"text", fuzzU32(0) + piece("HTTP reply text") + piece(" and more", true)},
        {"zero-in-the-middle", fuzzU32(12) + piece(std::string("before\0after", 12))},
        // Pieces across the first block's end, and a zero in the second block.
        {"across-a-block", fuzzU32(block - 3) + piece("abcdefgh") + piece(std::string("x\0y", 3), true)},
        {"zero-at-a-block-start", fuzzU32(block) + piece(std::string("\0tail", 5))},
        {"three-blocks", fuzzU32(3 * block - 1) + piece(std::string(300, 'z'), true)},
    };
}
