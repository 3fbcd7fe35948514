// The search for an Ogg stream's end: the answer is the one of checking every start directly (its lacing
// values summed, its page checksummed by libogg), on both roads (an image in memory, a file read piece by
// piece) and for both searches (the bounded one among the last bytes, the whole one), whatever the tail
// holds; and its work stays a small multiple of the bytes it looks at, where checking every start
// directly costs a page's checksum for every four bytes of a tail of page headers.
#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/audio/ogg_stream_end.h"
#include "platform/audio/stream_decoder.h"
#include "support/counted_source.h"
#include "support/sound_fixtures.h"

namespace {

constexpr int64_t kMiB = int64_t{1} << 20;

// The end of the page that starts last at or after `lowest`, every start checked directly: the search
// as it was before it had a linear method, without its pieces.
int64_t referenceEnd(const std::string& file, int64_t lowest) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
    const int64_t size = static_cast<int64_t>(file.size());
    for (int64_t at = size - 27; at >= lowest; --at) {
        if (std::memcmp(bytes + at, "OggS", 4) != 0) continue;
        const int segments = bytes[at + 26];
        if (size - at < 27 + segments) continue;
        int64_t length = 27 + segments;
        for (int i = 0; i < segments; ++i) length += bytes[at + 27 + i];
        if (length > size - at) continue;
        std::vector<unsigned char> header(bytes + at, bytes + at + 27 + segments);
        ogg_page page{header.data(), static_cast<long>(header.size()),
                      const_cast<unsigned char*>(bytes + at + 27 + segments),
                      static_cast<long>(length - 27 - segments)};
        ogg_page_checksum_set(&page);
        if (std::memcmp(header.data() + 22, bytes + at + 22, 4) == 0) return at + length;
    }
    return -1;
}

// A page of one stream with `body` (at most 255 segments) and a checksum that holds.
std::string oggPage(const std::string& body) {
    std::string lacing(body.size() / 255, '\xFF');
    if (body.size() % 255 != 0) lacing += static_cast<char>(body.size() % 255);
    std::string header("OggS\0\0\0\0\0\0\0\0\0\0\x05\0\0\0\x01\0\0\0\0\0\0\0", 26);
    header += static_cast<char>(lacing.size());
    header += lacing;
    ogg_page page{reinterpret_cast<unsigned char*>(header.data()), static_cast<long>(header.size()),
                  reinterpret_cast<unsigned char*>(const_cast<char*>(body.data())),
                  static_cast<long>(body.size())};
    ogg_page_checksum_set(&page);
    return header + body;
}

// Page headers over `bytes` bytes: "OggS" again and again (a page claimed every four bytes), or blocks of
// "OggS" and 28 bytes 0xFF (pages that each claim 255 segments of nearly 255 bytes).
std::string repeated(const std::string& block, int64_t bytes) {
    std::string out;
    out.reserve(static_cast<size_t>(bytes));
    while (static_cast<int64_t>(out.size()) < bytes) out += block;
    out.resize(static_cast<size_t>(bytes));
    return out;
}
const std::string kOggS = "OggS";
const std::string kOggSBlock = "OggS" + std::string(28, '\xFF');

// The search over `file` on both roads.
struct Found {
    int64_t inMemory;
    int64_t readFromSource;
};
Found searchBothRoads(const std::string& file, int64_t tail, platform::OggEndSearchCost* cost = nullptr) {
    platform::SoundReader image = platform::SoundReader::ofImage(file.data(), file.size());
    CountedSource source(file);
    platform::SoundReader read = platform::SoundReader::ofSource(source, source.size());
    return {platform::findOggStreamEnd(image, tail), platform::findOggStreamEnd(read, tail, cost)};
}

// The position of the last page of a stream (its last "OggS").
size_t lastPageStart(const std::string& stream) {
    return stream.rfind("OggS");
}

TEST(OggStreamEnd, FindsTheEndThatCheckingEveryStartDirectlyFinds) {
    const std::string vorbis = encodeOggVorbis(sineStereo(330, 44100, 44100 * 3 / 2, 0.3f), 44100);
    ASSERT_GT(vorbis.size(), 4000u);
    std::string badLastChecksum = vorbis;
    badLastChecksum[lastPageStart(vorbis) + 100] ^= 0x40;
    const std::string cutInItsLastPage = vorbis.substr(0, lastPageStart(vorbis) + 200);
    // A page whose body is page headers, and so ends on the far side of a piece's edge when followed by
    // zeros of a little less than a piece.
    const std::string hostilePage = oggPage(repeated(kOggSBlock, 255 * 255));
    const int64_t page = static_cast<int64_t>(hostilePage.size());
    const auto zeros = [](int64_t bytes) { return std::string(static_cast<size_t>(bytes), '\0'); };
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"an ordinary stream", vorbis},
        {"\"OggS\" repeated", repeated(kOggS, 96 * 1024)},
        {"blocks of \"OggS\" and 0xFF", repeated(kOggSBlock, 96 * 1024)},
        {"zeros", zeros(2 * kMiB + 5)},
        {"a stream and \"OggS\" repeated", vorbis + repeated(kOggS, 96 * 1024)},
        {"a stream and blocks", vorbis + repeated(kOggSBlock, 96 * 1024)},
        {"a stream and zeros past two pieces", vorbis + zeros(2 * kMiB + 3000)},
        {"a last page whose checksum is wrong", badLastChecksum + repeated(kOggS, 64 * 1024)},
        {"a last page cut short", cutInItsLastPage + repeated(kOggSBlock, 64 * 1024)},
        {"a page across the last piece's edge", vorbis + hostilePage + zeros(kMiB - 1000)},
        {"a page starting at the last piece's edge", vorbis + hostilePage + zeros(kMiB - page)},
        {"a page starting just below the edge", vorbis + hostilePage + zeros(kMiB - page + 1)},
        {"a page ending at the edge", vorbis + hostilePage + zeros(kMiB)},
        {"a page across the second piece's edge", vorbis + hostilePage + zeros(2 * kMiB - 1000)},
        {"a page across an edge, page headers above it",
         vorbis + hostilePage + repeated(kOggS, 4000) + zeros(kMiB - 5000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t size = static_cast<int64_t>(c.file.size());
        for (const int64_t tail : {int64_t{-1}, platform::kBoundedOggTailBytes}) {
            SCOPED_TRACE(tail);
            const int64_t expected = referenceEnd(c.file, tail < 0 ? 0 : std::max<int64_t>(0, size - tail));
            const Found found = searchBothRoads(c.file, tail);
            EXPECT_EQ(found.inMemory, expected);
            EXPECT_EQ(found.readFromSource, expected);
        }
    }
}

TEST(OggStreamEnd, CostsASmallMultipleOfTheBytesItLooksAt) {
    const std::string vorbis = encodeOggVorbis(sineStereo(330, 44100, 44100, 0.3f), 44100);
    const int64_t lastPage = static_cast<int64_t>(vorbis.size() - lastPageStart(vorbis));
    // An ordinary stream, and one behind zeros: its last page checksummed once, no tables built.
    for (const int64_t zeros : {int64_t{0}, 3 * kMiB}) {
        SCOPED_TRACE(zeros);
        const std::string file = vorbis + std::string(static_cast<size_t>(zeros), '\0');
        for (const int64_t tail : {int64_t{-1}, platform::kBoundedOggTailBytes}) {
            platform::OggEndSearchCost cost;
            const Found found = searchBothRoads(file, tail, &cost);
            EXPECT_EQ(found.readFromSource,
                      tail < 0 || zeros < tail ? static_cast<int64_t>(vorbis.size()) : -1);
            EXPECT_LE(cost.work, lastPage + 255);
        }
    }
    // 16 MiB of page headers behind a stream: about 2,400 and 1,900 bytes checksummed for each byte
    // looked at, checked directly.
    for (const std::string* block : {&kOggS, &kOggSBlock}) {
        SCOPED_TRACE(*block);
        const std::string file = vorbis + repeated(*block, 16 * kMiB);
        platform::OggEndSearchCost cost;
        CountedSource source(file);
        platform::SoundReader reader = platform::SoundReader::ofSource(source, source.size());
        EXPECT_EQ(platform::findOggStreamEnd(reader, -1, &cost), static_cast<int64_t>(vorbis.size()));
        EXPECT_LE(cost.bytesLookedAt, static_cast<int64_t>(file.size()) + 18 * platform::kLongestOggPage);
        EXPECT_LE(cost.work, 16 * cost.bytesLookedAt);
        // The bounded search, over its tail.
        platform::OggEndSearchCost bounded;
        CountedSource tailSource(file);
        platform::SoundReader tailReader = platform::SoundReader::ofSource(tailSource, tailSource.size());
        EXPECT_EQ(platform::findOggStreamEnd(tailReader, platform::kBoundedOggTailBytes, &bounded), -1);
        EXPECT_LE(bounded.bytesLookedAt, platform::kBoundedOggTailBytes);
        EXPECT_LE(bounded.work, 16 * bounded.bytesLookedAt);
    }
}

}  // namespace
