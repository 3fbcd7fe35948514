// Movie pictures: a movie file shown as a picture plays on the picture's image by the frame clock,
// loops when its name says so, starts again when shown again, obeys the movie effects, reports its
// position and length, survives a save, and a file that is no movie is reported and not shown.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "base/save_cursor.h"
#include "picture_fixture.h"
#include "platform/video/movie.h"
#include "support/movie_fixtures.h"

namespace {

// Eight frames at 10 a second: 800 ms.
const std::vector<uint32_t> kColours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF,
                                        0x000000, 0xFFFF00, 0x00FFFF, 0xFF00FF};

class PictureMovie : public PictureFixture {
  protected:
    void SetUp() override {
        PictureFixture::SetUp();
        for (const char* name : {"op.avi", "op_loop.avi", "OP_LOOP.AVI", "op_Loop.avi"}) {
            ASSERT_TRUE(writeTestMovie(folder_.path() + "Data/" + name, TestMovie{.frameColours = kColours}));
        }
    }

    // The picture of a number in the live list, added when it is not there.
    static Picture& picture(int number) {
        std::vector<Picture>& pictures = g_pictureList.pictures;
        const size_t i = static_cast<size_t>(g_pictureList.findIndex(number));
        if (i == pictures.size() || pictures[i].number != number) {
            Picture p;
            p.number = number;
            pictures.insert(pictures.begin() + static_cast<std::ptrdiff_t>(i), std::move(p));
            g_pictureList.rebuildIndex();
        }
        return pictures[i];
    }
    static Picture& showMovie(int number, const std::string& name) {
        Picture& p = picture(number);
        show(p, name, 0, 0, 0);
        return p;
    }

    // One frame of the given length: the movies advance, then the pictures update.
    static void frame(int64_t microseconds) {
        platform::advanceMoviesBy(microseconds);
        updateAllPictures();
    }

    static bool near(uint32_t a, uint32_t b) {
        for (int shift = 0; shift <= 16; shift += 8) {
            if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 12) return false;
        }
        return true;
    }
};

TEST_F(PictureMovie, AShownMoviePlaysOnThePictureAndReportsItsPositionAndLength) {
    Picture& shown = showMovie(1, "op.avi");
    EXPECT_FALSE(shown.erased);
    EXPECT_EQ(shown.isMovie, 1);
    EXPECT_EQ(shown.movieLoop, 0);
    EXPECT_EQ(shown.moviePlaying, 1);
    EXPECT_EQ(shown.moviePositionMs, 0);
    EXPECT_EQ(shown.movieVolume, 100);
    EXPECT_EQ(shown.movieSpeed, 100);
    EXPECT_EQ(shown.widthTarget, 16);
    EXPECT_TRUE(platform::isMovie(shown.drawHandle));
    EXPECT_TRUE(reports_.reports().empty());

    for (int i = 0; i < 3; ++i) frame(110000);
    Picture& p = picture(1);
    EXPECT_EQ(p.moviePositionMs, 330);
    EXPECT_EQ(p.getProperty(21), 330);
    EXPECT_EQ(p.getProperty(22), 800);
    clear();
    drawPictureLayer(0);
    EXPECT_TRUE(near(pixel(8, 8), kColours[3])) << std::hex << pixel(8, 8);

    // Paused (effect 18 with 0) within 24 ms of the end it reports its length; playing, its position.
    p.startEffect(19, 780, 0, 0, 0);
    p.startEffect(18, 0, 0, 0, 0);
    EXPECT_EQ(p.moviePlaying, 0);
    EXPECT_EQ(p.movieSpeed, 0);
    EXPECT_EQ(p.getProperty(21), 800);
    p.startEffect(19, 700, 0, 0, 0);
    EXPECT_EQ(p.getProperty(21), 700);
    frame(100000);
    EXPECT_EQ(picture(1).moviePositionMs, 700);  // a paused movie stays
    // Effect 18 with 200 plays at twice the speed.
    picture(1).startEffect(18, 200, 0, 0, 0);
    frame(40000);
    EXPECT_EQ(picture(1).moviePositionMs, 780);
    EXPECT_EQ(picture(1).moviePlaying, 1);
    EXPECT_EQ(picture(1).getProperty(21), 780);
    // Effect 20 sets the movie volume through the cube law at the BGM volume.
    g_gameSystemState.volumePercents[0] = 50;
    picture(1).startEffect(20, 50, 0, 0, 0);
    EXPECT_EQ(picture(1).movieVolume, 50);
    EXPECT_EQ(platform::movieVolume(picture(1).drawHandle), movieKitVolume(50, 50));

    // Showing it again plays it from its beginning.
    show(picture(1), "op.avi", 0, 0, 0);
    EXPECT_EQ(platform::moviePositionMs(picture(1).drawHandle), 0);
    EXPECT_EQ(platform::movieState(picture(1).drawHandle), 1);
}

TEST_F(PictureMovie, MoviesWhoseNamesHoldLoopStartAgainAtTheirEnd) {
    const struct {
        const char* name;
        bool loops;
    } cases[] = {{"op_loop.avi", true}, {"OP_LOOP.AVI", true}, {"op_Loop.avi", false}, {"op.avi", false}};
    int number = 1;
    for (const auto& c : cases) showMovie(number++, c.name);
    for (int i = 0; i < 8; ++i) frame(100000);  // 800 ms: the end of every movie
    number = 1;
    for (const auto& c : cases) {
        const Picture& p = picture(number++);
        EXPECT_EQ(p.movieLoop, c.loops ? 1 : 0) << c.name;
        EXPECT_EQ(p.moviePlaying, c.loops ? 1 : 0) << c.name;
        EXPECT_EQ(p.moviePositionMs, c.loops ? 0 : 800) << c.name;
    }
    frame(250000);
    EXPECT_EQ(picture(1).moviePositionMs, 250);
    EXPECT_EQ(picture(4).moviePositionMs, 800);
    EXPECT_EQ(picture(4).getProperty(21), 800);
}

TEST_F(PictureMovie, AMovieFileThatCannotBePlayedIsReportedAndNotShown) {
    folder_.writeFile("broken.avi", std::string("RIFF\x20\x00\x00\x00" "AVI LIST not really a movie", 35));
    // A named pipe is there, though it cannot be opened as a file.
    ASSERT_EQ(mkfifo((folder_.path() + "Data/pipe.ogv").c_str(), 0600), 0);
    const struct {
        const char* name;
        const char* report;
    } cases[] = {{"broken.avi", "could not be made into image data"},
                 {"missing.mp4", "was not found"},
                 {"pipe.ogv", "could not be read correctly"}};
    for (const auto& c : cases) {
        reports_.reports().clear();
        Picture& p = showMovie(5, c.name);
        EXPECT_TRUE(p.erased) << c.name;
        ASSERT_FALSE(reports_.reports().empty()) << c.name;
        EXPECT_NE(reports_.reports().front().find(c.report), std::string::npos) << reports_.reports().front();
        EXPECT_EQ(findPictureImageRow(c.name, 1, 1), -1);
    }
    frame(100000);
    EXPECT_EQ(platform::movieCount(), 0);
}

TEST_F(PictureMovie, ASavedMovieIsRestoredToItsPositionSpeedVolumeAndPause) {
    g_gameSystemState.volumePercents[0] = 80;
    Picture& p = showMovie(3, "op.avi");
    p.startEffect(19, 450, 0, 0, 0);
    p.startEffect(18, 150, 0, 0, 0);
    p.startEffect(20, 60, 0, 0, 0);
    frame(0);
    picture(3).startEffect(18, 0, 0, 0, 0);
    picture(3).movieSpeed = 150;  // the speed to come back to when played again
    frame(0);

    g_saveCursor.beginMeasure();
    picture(3).writeToSave();
    std::vector<uint8_t> bytes(static_cast<size_t>(g_saveCursor.position));
    g_saveCursor.beginWrite(bytes.data(), static_cast<int32_t>(bytes.size()));
    picture(3).writeToSave();

    g_pictureList.clear(true);
    EXPECT_EQ(platform::movieCount(), 0);
    g_saveCursor.beginRead(bytes.data(), static_cast<int32_t>(bytes.size()), true);
    g_saveCursor.version = kSaveFormatVersion;
    Picture& read = picture(3);
    ASSERT_TRUE(read.readFromSave(true));
    EXPECT_EQ(read.movieRestorePending, 1);
    EXPECT_EQ(read.moviePositionMs, 450);
    EXPECT_EQ(read.moviePlaying, 0);
    const int movie = read.drawHandle;
    ASSERT_TRUE(platform::isMovie(movie));

    frame(0);
    EXPECT_EQ(picture(3).movieRestorePending, 0);
    EXPECT_EQ(platform::moviePositionMs(movie), 450);
    EXPECT_EQ(platform::movieState(movie), 0);
    EXPECT_EQ(platform::movieVolume(movie), movieKitVolume(60, 80));
    frame(100000);
    EXPECT_EQ(picture(3).moviePositionMs, 450);
    platform::playMovie(movie);
    frame(100000);
    EXPECT_EQ(picture(3).moviePositionMs, 600);  // at the saved speed of 150 %
}

TEST_F(PictureMovie, AGraphicsReloadOpensTheMovieAgainWhereItWas) {
    showMovie(2, "op.avi");
    for (int i = 0; i < 5; ++i) frame(100000);
    ASSERT_EQ(picture(2).moviePositionMs, 500);
    const int before = picture(2).drawHandle;
    for (int mode : {0, 1}) {
        reloadPictureImages(mode);
        frame(0);
        const Picture& p = picture(2);
        EXPECT_TRUE(platform::isMovie(p.drawHandle)) << "mode " << mode;
        EXPECT_EQ(p.moviePositionMs, 500) << "mode " << mode;
        EXPECT_EQ(p.moviePlaying, 1) << "mode " << mode;
    }
    EXPECT_NE(picture(2).drawHandle, before);  // mode 1 made the image anew
    EXPECT_EQ(platform::movieCount(), 1);
    frame(200000);
    EXPECT_EQ(picture(2).moviePositionMs, 700);
    clear();
    drawPictureLayer(0);
    EXPECT_TRUE(near(pixel(8, 8), kColours[7])) << std::hex << pixel(8, 8);
}

TEST(MovieKitVolume, CubeLawOfTheMovieAndBgmPercents) {
    const struct {
        int32_t movie, bgm, volume;
    } cases[] = {{100, 100, 10000}, {0, 100, 0}, {50, 100, 8750}, {100, 50, 8750}, {50, 50, 5782}, {100, 0, 0},
                 {200, 100, 20000}};
    for (const auto& c : cases) EXPECT_EQ(movieKitVolume(c.movie, c.bgm), c.volume) << c.movie << " " << c.bgm;
}

}  // namespace
