// A movie read through the file layer: from a loose file and from an archive entry, compressed or
// not, it plays and seeks (the decoder reads and seeks the entry in pieces).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "data/archive_access.h"
#include "data/archive_access_fixture.h"
#include "data/data_byte_source.h"
#include "data/file_layer.h"
#include "platform/audio/stream_decoder.h"
#include "platform/graphics/graphics.h"
#include "platform/video/movie.h"
#include "scratch_folder.h"
#include "support/archive_builder.h"
#include "support/movie_fixtures.h"
#include "support/sound_fixtures.h"

namespace {

const std::vector<uint32_t> kColours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0xFFFF00};

class DataByteSource : public ArchiveAccessTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(platform::startGraphics(16, 16));
        ArchiveAccessTest::SetUp();
    }
    void TearDown() override {
        platform::stopGraphics();
        ArchiveAccessTest::TearDown();
    }

    static uint32_t centre(int image) {
        int pitch = 0;
        return platform::imagePixels(image, &pitch)[8 * pitch + 8] & 0xFFFFFF;
    }
    // The files as "Data/Loose/<name>", and in the archives "Data/Plain.zelk" (stored as they are) and
    // "Data/Both.zelk" (packed both ways); false when an archive cannot be written.
    static bool looseAndPacked(ScratchFolder& scratch,
                               const std::vector<std::pair<std::string, std::string>>& files) {
        for (const auto& [name, bytes] : files) {
            scratch.write("Data/Loose/" + name, bytes);
            scratch.write("PackedPlain/" + name, bytes);
            scratch.write("PackedBoth/" + name, bytes);
        }
        ArchiveBuildOptions both;
        both.packing = ArchivePacking::Both;
        return writeArchiveFromFolder(scratch / "PackedPlain", scratch / "Data/Plain.zelk", {}) &&
               writeArchiveFromFolder(scratch / "PackedBoth", scratch / "Data/Both.zelk", both);
    }
    static bool near(uint32_t a, uint32_t b) {
        for (int shift = 0; shift <= 16; shift += 8) {
            if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 12)
                return false;
        }
        return true;
    }
};

TEST_F(DataByteSource, MoviesPlayAndSeekFromLooseFilesAndArchiveEntries) {
    ScratchFolder scratch;
    const std::string movie =
        testMovieBytes(TestMovie{.frameColours = kColours, .keyFrameInterval = 2}, scratch / "made.avi");
    ASSERT_FALSE(movie.empty());
    ASSERT_TRUE(looseAndPacked(scratch, {{"op.avi", movie}}));

    for (const char* path : {"Data/Loose/op.avi", "Data/Plain/op.avi", "Data/Both/op.avi"}) {
        SCOPED_TRACE(path);
        const int image = platform::openMovie(openDataByteSource(scratch / path));
        ASSERT_GT(image, 0);
        EXPECT_EQ(platform::movieFrameCount(image), 6);
        EXPECT_TRUE(near(centre(image), kColours[0]));
        platform::playMovie(image);
        platform::advanceMoviesBy(250000);
        EXPECT_TRUE(near(centre(image), kColours[2])) << std::hex << centre(image);
        for (int64_t ms : {550, 100, 320}) {
            platform::seekMovie(image, ms);
            platform::settleMovies();
            EXPECT_TRUE(near(centre(image), kColours[static_cast<size_t>(ms / 100)])) << ms << " ms";
        }
        platform::deleteImage(image);
    }
    EXPECT_EQ(openDataByteSource(scratch / "Data/Plain/none.avi"), nullptr);
}

// A sound file's length is read through the source from a loose file and from archive entries, packed
// plain or compressed, as from the disk.
TEST_F(DataByteSource, SoundLengthsAreReadFromLooseFilesAndArchiveEntries) {
    ScratchFolder scratch;
    const std::string wav = encodeFloatWav(sineStereo(440, 48000, 72000), 48000);
    const std::string ogg = encodeOggVorbis(sineStereo(440, 44100, 88200), 44100);
    ASSERT_TRUE(looseAndPacked(scratch, {{"a.wav", wav}, {"b.ogg", ogg}}));
    for (const char* folder : {"Data/Loose/", "Data/Plain/", "Data/Both/"}) {
        SCOPED_TRACE(folder);
        for (const auto& [name, milliseconds] : {std::pair{"a.wav", 1500}, std::pair{"b.ogg", 2000}}) {
            std::unique_ptr<platform::ByteSource> source =
                openDataByteSource(scratch / (std::string(folder) + name));
            ASSERT_NE(source, nullptr) << name;
            EXPECT_EQ(platform::soundFileLengthMilliseconds(*source), milliseconds) << name;
        }
    }
}

}  // namespace
