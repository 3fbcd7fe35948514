/*
 * Tests the layers a data file passes through on reading: the header with its seeds and flags, the
 * scrambler that uses those seeds and the check byte, the renaming of a damaged file, and the
 * cursor that takes fields from the bytes. Header and scrambler are checked by round trips and
 * hand-made sequences, the cursor with byte strings written out by hand.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "data/data_file_header.h"
#include "data/data_file_scrambler.h"
#include "data/file_read_cursor.h"
#include "data/scratch_folder.h"

namespace {

// The factor 7 is odd, so the first 256 bytes all differ; index 256 gives 1795, which wraps to 3,
// the value at index 0.
std::vector<std::uint8_t> sampleBody() {
    std::vector<std::uint8_t> body(257);
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return body;
}

TEST(DataFileHeader, TagsFlagsSeedsAndCheckBytePerKind) {
    // The positions are offsets into the header, and a checkAt of -1 means the kind has no check
    // byte. GameDat has its third seed and its "U" swapped against the other 10-byte headers.
    struct Case {
        DataFileKind kind;
        int size, utf8At, checkAt;
        std::array<int, 3> seedsAt;
        const char* tag;  // positions of Z E L K and the kind letter
        std::array<int, 5> tagAt;
    };
    const Case cases[] = {
        {DataFileKind::GameDat, 10, 9, -1, {0, 3, 6}, "ZELKM", {1, 4, 5, 7, 8}},
        {DataFileKind::Database, 10, 6, 2, {0, 3, 9}, "ZELKM", {1, 4, 5, 7, 8}},
        {DataFileKind::CommonEvent, 10, 6, 2, {0, 3, 9}, "ZELKC", {1, 4, 5, 7, 8}},
        {DataFileKind::Tileset, 10, 6, 2, {0, 3, 9}, "ZELKM", {1, 4, 5, 7, 8}},
        {DataFileKind::Map, 20, 16, 2, {0, 3, 9}, "ZELKM", {10, 11, 12, 13, 14}},
    };
    for (const Case& c : cases) {
        std::string h = makeDataFileHeader(c.kind, true, true, {11, 22, 33}, 0x5A);
        ASSERT_EQ(static_cast<int>(h.size()), c.size);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(h[c.tagAt[i]], c.tag[i]);
        EXPECT_EQ(h[c.utf8At], 'U');
        for (int i = 0; i < 3; ++i) EXPECT_EQ(static_cast<std::uint8_t>(h[c.seedsAt[i]]), 11 * (i + 1));
        if (c.checkAt >= 0) { EXPECT_EQ(static_cast<std::uint8_t>(h[c.checkAt]), 0x5A); }

        auto* data = reinterpret_cast<const std::uint8_t*>(h.data());
        DataFileHeader read = readDataFileHeader(c.kind, data, c.size);
        EXPECT_TRUE(read.complete && read.plain && read.textsAreUtf8);
        EXPECT_EQ(read.seeds, (std::array<std::uint8_t, 3>{11, 22, 33}));
        EXPECT_FALSE(readDataFileHeader(c.kind, data, c.size - 1).complete);

        // One letter missing: scrambled. No "U": legacy code page.
        std::string broken = h;
        broken[c.tagAt[4]] = 'X';
        broken[c.utf8At] = 'u';
        DataFileHeader other =
            readDataFileHeader(c.kind, reinterpret_cast<const std::uint8_t*>(broken.data()), c.size);
        EXPECT_FALSE(other.plain);
        EXPECT_FALSE(other.textsAreUtf8);
    }
}

TEST(Descrambler, RoundTripsAndComputesCheckByte) {
    const std::uint8_t seeds[3] = {0x12, 0x34, 0x56};
    std::vector<std::uint8_t> body = sampleBody();
    std::vector<std::uint8_t> work = body;
    std::uint8_t check = 0;
    // The sixth argument chooses what happens to the check byte: -1 computes it from the plain
    // bytes and stores it, 0 ignores it, 1 verifies it. Scrambling is an XOR, so the same call
    // with the same seeds and passes undoes it, as the second call shows.
    unscrambleDataFile(work.data(), 5, static_cast<std::int64_t>(work.size()), 3, seeds, -1, &check, nullptr);
    EXPECT_EQ(check, dataFileCheckSum(body.data(), 5, static_cast<std::int64_t>(body.size())));
    EXPECT_NE(work, body);
    EXPECT_TRUE(std::equal(work.begin(), work.begin() + 5, body.begin()));  // before start untouched
    unscrambleDataFile(work.data(), 5, static_cast<std::int64_t>(work.size()), 3, seeds, 0, nullptr, nullptr);
    EXPECT_EQ(work, body);

    // One pass touches only every byte with stride 1; the LCG's first value from seed 1 is 41 (>> 12 = 0),
    // so compare with a hand-made sequence.
    work = body;
    unscrambleDataFile(work.data(), 0, 16, 1, seeds, 0, nullptr, nullptr);
    // The key is the top three bits of a 15-bit value, 0 to 7, so one pass changes only the low
    // three bits of a byte. Seed 0x12 gives the states 6383245 and 300343068, hence keys 0 and 1:
    // the first byte stays 3 and the second goes from 10 to 11.
    std::uint32_t state = seeds[0];
    for (int i = 0; i < 16; ++i) {
        state = state * 214013u + 2531011u;
        EXPECT_EQ(work[i], body[i] ^ static_cast<std::uint8_t>((((state >> 16) & 0x7FFF) >> 12)));
    }
    // Second pass alone uses stride 2: odd bytes of a two-pass run differ from a one-pass run only
    // through the first pass.
    std::vector<std::uint8_t> two = body, one = body;
    unscrambleDataFile(two.data(), 0, 64, 2, seeds, 0, nullptr, nullptr);
    unscrambleDataFile(one.data(), 0, 64, 1, seeds, 0, nullptr, nullptr);
    for (int i = 1; i < 64; i += 2) EXPECT_EQ(two[i], one[i]);

    // All seeds zero: nothing is changed, computed or verified.
    const std::uint8_t zero[3] = {0, 0, 0};
    work = body;
    // A marker value: mode -1 would overwrite it if the zero seeds did not stop the call first.
    check = 0x77;
    unscrambleDataFile(work.data(), 0, 64, 3, zero, -1, &check, nullptr);
    EXPECT_EQ(work, body);
    EXPECT_EQ(check, 0x77);
}

TEST(Descrambler, VerifyPassesOnMatchingCheckByte) {
    // The check byte of the plain body, stored while scrambling; descrambling with verification gives
    // the body back and leaves the file alone.
    ScratchFolder dir;
    dir.write("Map.mps", "payload");
    const std::string path = dir / "Map.mps";
    const std::vector<std::uint8_t> plain = sampleBody();
    const std::uint8_t seeds[3] = {0x11, 0x22, 0x33};
    std::vector<std::uint8_t> body = plain;
    std::uint8_t check = 0;
    unscrambleDataFile(body.data(), 0, 100, 3, seeds, -1, &check, nullptr);
    EXPECT_EQ(check, dataFileCheckSum(plain.data(), 0, 100));
    EXPECT_NE(body, plain);
    // Verification looks at the bytes after descrambling, so it needs the check byte taken from
    // the plain body above.
    unscrambleDataFile(body.data(), 0, 100, 3, seeds, 1, &check, path.c_str());
    EXPECT_EQ(body, plain);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(path + ".broken"));
}

TEST(DescramblerDeathTest, MismatchRenamesWithoutReplacingAndExits) {
    ScratchFolder dir;
    dir.write("Map.mps", "payload");
    dir.write("Map.mps.broken", "an older damaged copy");
    std::string path = dir / "Map.mps";
    std::vector<std::uint8_t> body = sampleBody();
    // Adding 1 and wrapping to a byte gives a different value for any sum, 255 becoming 0. With no
    // passes and no seeds the body stays plain, so only the check can fail.
    std::uint8_t wrong = static_cast<std::uint8_t>(dataFileCheckSum(body.data(), 0, 50) + 1);
    EXPECT_EXIT(unscrambleDataFile(body.data(), 0, 50, 0, nullptr, 1, &wrong, path.c_str()),
                testing::ExitedWithCode(1), "");
    // The call ran in a child process, but its rename happened on disk and is visible here.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(std::filesystem::exists(path + ".brokenx"));
    std::string kept;
    std::ifstream(path + ".broken") >> kept;
    EXPECT_EQ(kept, "an");  // the older copy was not replaced
}

TEST(DataFileRename, GivesUpWhenTheFileCannotBeRenamed) {
    ScratchFolder dir;
    EXPECT_FALSE(renameDamagedFile((dir / "missing.dat").c_str()));
    EXPECT_FALSE(renameDamagedFile(nullptr));
}

TEST(FileReadCursor, ReadsFieldsAndStopsAtTheEnd) {
    // int32 7, byte 0xFE, int16 -2, string "ab", string of length 1, int32 cut short.
    std::string bytes = std::string("\x07\x00\x00\x00\xFE\xFE\xFF", 7) +
                        std::string(
                            "\x03\x00\x00\x00"
                            "ab\0",
                            7) +
                        std::string("\x01\x00\x00\x00\x00", 5) + std::string("\x01\x02", 2);
    FileReadCursor c;
    // The second argument tells whether texts are UTF-8 already: 1 returns their bytes unchanged,
    // 0 converts them from the legacy code page.
    c.begin(bytes, 1);
    EXPECT_EQ(c.readI32(), 7);
    EXPECT_EQ(c.readI8(), -2);
    EXPECT_EQ(c.readI16(), -2);
    EXPECT_EQ(c.readString(), "ab");
    // The stored length counts the closing zero, so "ab" has length 3 and an empty text length 1.
    // That one takes 4 + 1 = 5 bytes and is not damage.
    EXPECT_EQ(c.lastItemSize, 3);
    int before = c.position;
    EXPECT_EQ(c.readString(), "");
    EXPECT_EQ(c.position, before + 5);
    EXPECT_FALSE(c.damaged);
    EXPECT_EQ(c.readI32(), 0);  // only two bytes left
    EXPECT_TRUE(c.damaged);
    EXPECT_EQ(c.readU8(), 0);  // everything after damage reads 0
    EXPECT_EQ(c.position, c.size);
}

TEST(FileReadCursor, DamagingLengthsAndCounts) {
    struct Case {
        const char* name;
        std::string bytes;
        int minElement;
        bool asString;
    };
    // The literals are split after the last \x00 because a hex escape takes in all hex digits that
    // follow, such as the "abc". The explicit sizes keep the zero bytes.
    const Case cases[] = {
        {"negative string length", std::string("\xFF\xFF\xFF\xFF", 4), 0, true},
        {"string longer than the file",
         std::string("\x09\x00\x00\x00"
                     "abc",
                     7),
         0, true},
        {"negative count", std::string("\xFE\xFF\xFF\xFF", 4), 1, false},
        {"count the bytes cannot hold",
         std::string("\x03\x00\x00\x00"
                     "12345678",
                     12),
         4, false},
    };
    for (const Case& k : cases) {
        FileReadCursor c;
        c.begin(k.bytes, 1);
        if (k.asString) {
            EXPECT_EQ(c.readString(), "") << k.name;
        } else {
            EXPECT_EQ(c.readCount(k.minElement), 0) << k.name;
        }
        EXPECT_TRUE(c.damaged) << k.name;
    }
    FileReadCursor c;
    std::string fits(
        "\x02\x00\x00\x00"
        "12345678",
        12);
    c.begin(fits, 1);
    // Two elements of 4 bytes use up the 8 remaining bytes exactly, which is allowed; the count of
    // 3 above would need 12.
    EXPECT_EQ(c.readCount(4), 2);
    EXPECT_FALSE(c.damaged);
}

TEST(FileReadCursor, LegacyTextsArriveAsUtf8) {
    std::string sjis = "\x83\x65\x83\x58\x83\x67";  // "テスト" in code page 932
    std::string bytes = std::string("\x07\x00\x00\x00", 4) + sjis + std::string(1, '\0');
    FileReadCursor c;
    c.begin(bytes, 0);
    EXPECT_EQ(c.readString(), "テスト");
    // A second begin starts again at the first byte, so the same text is read once converted and
    // once raw.
    c.begin(bytes, 1);
    EXPECT_EQ(c.readString(), sjis);
}

}  // namespace
