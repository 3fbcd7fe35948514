// Archives behind the file layer: a packed game folder reads the same bytes as the folder, the
// archive-first and disk-first orders, path forms, nested archives, finds and file descriptors.
#include <dirent.h>
#include <sys/inotify.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "data/archive_access.h"
#include "data/archive_access_fixture.h"
#include "data/file_layer.h"
#include "data/scratch_folder.h"
#include "platform/files/files.h"
#include "support/archive_builder.h"
#include "support/sample_payloads.h"

namespace {

class ArchiveFileLayer : public ArchiveAccessTest {
  protected:
    std::string read(const std::string& path) {
        std::string bytes;
        if (readWholeDataFile(path.c_str(), bytes, INT32_MAX) != WholeFileRead::Done) return "<missing>";
        return bytes;
    }

    // A small game folder: the data files, a picture, a text, an empty file and a nested folder.
    void writeGameFolder(const std::string& root) {
        auto put = [&](const std::string& relative, const std::vector<uint8_t>& bytes) {
            std::filesystem::create_directories(std::filesystem::path(root + "/" + relative).parent_path());
            writeBytesToFile(root + "/" + relative, bytes);
            files_.push_back(relative);
        };
        files_.clear();
        put("BasicData/Game.dat", randomBytes(2000, 1));
        put("BasicData/DataBase.dat", mixedPayload(200000, 2));
        put("Picture/title.png", samplePngFile(120, 90, 3));
        put("Picture/Face/hero.png", samplePngFile(48, 48, 4));
        put("Text/intro.txt", sampleText(6000, 5));
        put("Text/empty.txt", {});
    }

    std::vector<std::string> files_;
};

// Gives the game folder set before back at the end of the scope.
struct GameFolderBack {
    PreviousGameFolder previous;
    ~GameFolderBack() { previous.giveBack(); }
};

int openDescriptorCount() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

TEST_F(ArchiveFileLayer, PackedGameFolderReadsLikeTheFolder) {
    ScratchFolder scratch;
    writeGameFolder(scratch / "Loose");
    struct Case {
        const char* what;
        ArchivePacking packing;
        const char* key;
        bool preload;
    };
    const Case cases[] = {
        {"plain, default key", ArchivePacking::Plain, nullptr, false},
        {"mixed, key text", ArchivePacking::Mixed, "k3y-of-the-game", false},
        {"both, preloaded", ArchivePacking::Both, "another key", true},
    };
    for (const auto& c : cases) {
        ArchiveBuildOptions o;
        o.packing = c.packing;
        o.keyText = c.key;
        ASSERT_TRUE(writeArchiveFromFolder(scratch / "Loose", scratch / "Data.zelk", o));
        setArchiveKeyText(c.key);
        clearArchivePathCache();
        if (c.preload) {
            ASSERT_EQ(preloadArchive((scratch / "Data.zelk").c_str()), 0);
        }
        for (const auto& relative : files_) {
            const std::string expected = read(scratch / ("Loose/" + relative));
            const std::string path = scratch / ("Data/" + relative);
            EXPECT_EQ(getDataFileSize(path.c_str()), static_cast<int64_t>(expected.size()))
                << c.what << relative;
            EXPECT_EQ(read(path), expected) << c.what << " " << relative;
        }
        EXPECT_EQ(read(scratch / "Data/BasicData/none.dat"), "<missing>");
        if (c.preload) {
            EXPECT_EQ(releasePreloadedArchive((scratch / "Data.zelk").c_str()), 0);
        }
        shutdownArchiveAccess();  // closes the archive before it is rewritten
        installArchiveAccess();
    }
}

TEST_F(ArchiveFileLayer, ArchiveFirstOrDiskFirst) {
    ScratchFolder scratch;
    scratch.write("Packed/BasicData/Game.dat", "from the archive");
    ASSERT_TRUE(writeArchiveFromFolder(scratch / "Packed", scratch / "Data.zelk", {}));
    scratch.write("Data/BasicData/Game.dat", "from the disk");
    scratch.write("Data/BasicData/Only.dat", "only on disk");
    const std::string game = scratch / "Data/BasicData/Game.dat";

    EXPECT_EQ(read(game), "from the archive");
    EXPECT_EQ(read(scratch / "Data/BasicData/Only.dat"), "only on disk");  // not in the archive
    setArchiveFilePriority(1);
    EXPECT_EQ(read(game), "from the disk");
    std::filesystem::remove(game);
    EXPECT_EQ(read(game), "from the archive");  // disk first, archive second

    const std::string missing = scratch / "Data/BasicData/Missing.dat";
    EXPECT_EQ(getDataFileSize(missing.c_str()), -1);
    EXPECT_EQ(openDataFile(missing.c_str(), 0), 0);
}

// A caller that reads a disk file on another thread gets it open, unread; an archive entry is read for
// it here, as the layer's archives serve only this thread.
TEST_F(ArchiveFileLayer, AnOpenOrReadGivesADescriptorOfADiskFileAndTheBytesOfAnEntry) {
    ScratchFolder scratch;
    scratch.write("Packed/BasicData/Game.dat", "from the archive");
    ASSERT_TRUE(writeArchiveFromFolder(scratch / "Packed", scratch / "Data.zelk", {}));
    scratch.write("Data/BasicData/Game.dat", "from the disk");
    struct Case {
        const char* what;
        int priority;  // 0 archive first, 1 disk first
        int archiveOff;
        const char* name;
        int64_t maxBytes;
        WholeFileRead result;
        const char* bytes;   // read here
        const char* unread;  // what the descriptor reads
    };
    const Case cases[] = {
        {"an archive entry", 0, 0, "Game.dat", 100, WholeFileRead::Done, "from the archive", nullptr},
        {"a disk file first", 1, 0, "Game.dat", 100, WholeFileRead::Done, "", "from the disk"},
        {"the disk set alone", 0, 1, "Game.dat", 100, WholeFileRead::Done, "", "from the disk"},
        {"an entry too large", 0, 0, "Game.dat", 15, WholeFileRead::TooLarge, "", nullptr},
        {"a disk file too large", 1, 0, "Game.dat", 12, WholeFileRead::TooLarge, "", nullptr},
        {"a missing file", 1, 0, "Missing.dat", 100, WholeFileRead::Missing, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setArchiveFilePriority(c.priority);
        enableArchiveAccess(c.archiveOff == 0 ? 1 : 0);
        platform::LargeBuffer bytes(3);
        std::memcpy(bytes.data(), "old", 3);
        int descriptor = 99;
        const std::string path = scratch / (std::string("Data/BasicData/") + c.name);
        EXPECT_EQ(openOrReadWholeDataFile(path.c_str(), bytes, descriptor, c.maxBytes), c.result);
        EXPECT_EQ(std::string(bytes.data(), bytes.size()), c.bytes);
        EXPECT_EQ(openDataFileCount(), 0);
        if (c.unread == nullptr) {
            EXPECT_EQ(descriptor, -1);
            continue;
        }
        EXPECT_GE(descriptor, 0);
        if (descriptor < 0) continue;
        char read[64] = {};
        EXPECT_EQ(pread(descriptor, read, sizeof read, 0), static_cast<ssize_t>(std::strlen(c.unread)));
        EXPECT_STREQ(read, c.unread);
        close(descriptor);
    }
    enableArchiveAccess(1);
}

TEST_F(ArchiveFileLayer, PathFormsFindTheSameEntry) {
    ScratchFolder scratch;
    scratch.write("Packed/BasicData/Game.dat", "game settings");
    ArchiveBuildOptions o;
    o.packing = ArchivePacking::Lz;
    ASSERT_TRUE(writeArchiveFromFolder(scratch / "Packed", scratch / "Data.zelk", o));
    for (const char* relative :
         {"Data/BasicData/Game.dat", "Data//BasicData/./Game.dat", "Data/Picture/../BasicData/Game.dat",
          "data/basicdata/GAME.DAT", "Data\\BasicData\\Game.dat"}) {
        clearArchivePathCache();
        EXPECT_EQ(read(scratch / relative), "game settings") << relative;
        // Again with the last archive remembered.
        EXPECT_EQ(read(scratch / relative), "game settings") << relative;
        EXPECT_EQ(getDataFileSize((scratch / relative).c_str()), 13) << relative;
    }
}

TEST_F(ArchiveFileLayer, ArchivesInsideTheDataFolder) {
    ScratchFolder scratch;
    scratch.write("Data/BasicData/Game.dat", "loose");
    scratch.write("PackedPictures/title.png", "packed picture");
    scratch.write("PackedPictures/Sub/a.png", "packed sub picture");
    ASSERT_TRUE(writeArchiveFromFolder(scratch / "PackedPictures", scratch / "Data/Picture.zelk", {}));
    EXPECT_EQ(read(scratch / "Data/BasicData/Game.dat"), "loose");
    EXPECT_EQ(read(scratch / "Data/Picture/title.png"), "packed picture");
    EXPECT_EQ(read(scratch / "Data/Picture/Sub/a.png"), "packed sub picture");
    EXPECT_EQ(read(scratch / "Data/BasicData/Game.dat"), "loose");

    // On Linux a folder named like an archive is a folder.
    scratch.write("Data/Sound.zelk/se.ogg", "in a folder");
    scratch.write("Data/Sound/se.ogg", "loose sound");
    EXPECT_EQ(read(scratch / "Data/Sound/se.ogg"), "loose sound");
}

// The archive looked for in each folder of a path is matched in any letter case; a folder reached
// through a link that leads out of the game folder is not listed for it (and the file is missing).
TEST_F(ArchiveFileLayer, AReadThroughALinkOutListsNoFolderOutside) {
    std::string outside = (std::filesystem::temp_directory_path() / "quorvel_outside_XXXXXX").string();
    ASSERT_NE(::mkdtemp(outside.data()), nullptr);
    std::filesystem::create_directories(outside + "/Sub");
    std::ofstream(outside + "/Sub/secret.txt") << "secret";
    ScratchFolder scratch;
    scratch.write("Data/BasicData/Game.dat", "loose");
    std::filesystem::create_directory_symlink(outside, scratch / "Data/Out");
    // Each opening of an outside folder (a listing begins with one) is an event.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    for (const std::string& folder : {outside, outside + "/Sub"}) ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), IN_OPEN), 0);
    for (const char* relative : {"Data/Out/Sub/secret.txt", "data/out/SUB/SECRET.TXT", "Data/Out/Sub/More/x.txt"})
        EXPECT_EQ(read(scratch / relative), "<missing>") << relative;
    EXPECT_EQ(read(scratch / "Data/BasicData/Game.dat"), "loose");
    alignas(inotify_event) char events[4096];
    EXPECT_LE(::read(watch, events, sizeof events), 0) << "a folder outside was opened";
    ::close(watch);
    std::filesystem::remove_all(outside);
}

// An archive is only ever opened inside the game folder, so the folders that hold the game folder are
// neither opened nor listed to look for one that would stand for them.
TEST_F(ArchiveFileLayer, NoFolderAboveTheGameFolderIsListedForAnArchive) {
    ScratchFolder above;  // puts the game folder before it back at the end
    above.write("Game/Data/Picture/title.png", "picture");
    // The current folder too, which entering the game folder changes.
    const GameFolderBack back;
    ASSERT_TRUE(platform::setGameFolder(above / "Game"));
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, above.path().c_str(), IN_OPEN), 0);
    const std::string game = platform::gameFolder();
    EXPECT_EQ(read(game + "DATA/picture/TITLE.PNG"), "picture");
    EXPECT_EQ(read(game + "Data/Picture/Missing.png"), "<missing>");
    // The game folder itself is opened (its listing is told as an event of the folder above it); nothing
    // else there is, nor the folder above.
    alignas(inotify_event) char events[4096];
    const ssize_t length = ::read(watch, events, sizeof events);
    for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        EXPECT_STREQ(event->len > 0 ? event->name : "", "Game")
            << "a folder above the game folder was opened";
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    ::close(watch);
}

// The game folder renamed away during play, another folder put at its old path: files named by paths
// relative to the game folder (the current folder) are still found in its archive, by the path kept
// since it was entered, and nothing at the old path is read; whether the archive is still open or is
// looked up again.
TEST_F(ArchiveFileLayer, ArchivedFilesAreReadAfterTheGameFolderIsRenamed) {
    ScratchFolder above;  // puts the game folder before it back at the end
    above.write("Packed/Text/intro.txt", "archived");
    above.write("Game/Data/loose.txt", "loose");
    ASSERT_TRUE(writeArchiveFromFolder(above / "Packed", above / "Game/Data.zelk", {}));
    above.write("Other/Data/Text/intro.txt", "at the old path");
    above.write("Other/Data/loose.txt", "at the old path");
    const GameFolderBack back;
    ASSERT_TRUE(platform::setGameFolder(above / "Game"));
    EXPECT_EQ(read("Data/Text/intro.txt"), "archived");
    std::filesystem::rename(above / "Game", above / "Moved");
    std::filesystem::rename(above / "Other", above / "Game");
    for (const bool lookedUpAgain : {false, true}) {
        SCOPED_TRACE(lookedUpAgain ? "archive looked up again" : "archive open");
        if (lookedUpAgain) forgetArchives();
        EXPECT_EQ(read("Data/Text/intro.txt"), "archived");
        EXPECT_EQ(read("Data\\Text\\INTRO.TXT"), "archived");
        EXPECT_EQ(getDataFileSize("Data/Text/intro.txt"), 8);
        EXPECT_EQ(read("Data/loose.txt"), "loose");
        EXPECT_EQ(read("Data/Text/none.txt"), "<missing>");
    }
}

TEST_F(ArchiveFileLayer, FindsInsideArchives) {
    ScratchFolder scratch;
    scratch.write("Packed/BasicData/Game.dat", "1");
    scratch.write("Packed/BasicData/DataBase.dat", "22");
    scratch.write("Packed/BasicData/DataBase.project", "333");
    ASSERT_TRUE(writeArchiveFromFolder(scratch / "Packed", scratch / "Data.zelk", {}));
    DataFileInfo info;
    std::intptr_t find = findFirstDataFile((scratch / "Data/BasicData/*.dat").c_str(), &info);
    ASSERT_GE(find, 0);
    std::vector<std::string> names = {info.name};
    while (findNextDataFile(find, &info) == 0) names.push_back(info.name);
    EXPECT_EQ(closeDataFileFind(find), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"DataBase.dat", "Game.dat"}));

    find = findFirstDataFile((scratch / "Data/BasicData/database.project").c_str(), &info);
    ASSERT_GE(find, 0);
    EXPECT_EQ(info.size, 3);
    EXPECT_EQ(info.isDirectory, 0);
    EXPECT_GT(info.lastWriteTime.year, 2000);
    closeDataFileFind(find);
    EXPECT_EQ(findFirstDataFile((scratch / "Data/BasicData/*.png").c_str(), &info), -1);
}

// A game answers the same packed and loose: "?" stands for one character of a Japanese name in both
// finds, and a loose name matches in another letter case as a packed one does.
TEST_F(ArchiveFileLayer, FindsAnswerAlikePackedAndLoose) {
    ScratchFolder scratch;
    scratch.write("Loose/メモ.txt", "memo");
    scratch.write("Loose/Note.txt", "note");
    ASSERT_TRUE(writeArchiveFromFolder(scratch / "Loose", scratch / "Packed.zelk", {}));
    const struct {
        const char* pattern;
        bool found;
    } cases[] = {
        {"??.txt", true},  {"??????.txt", false}, {"メ?.txt", true},
        {"*モ.txt", true}, {"メモ.TXT", true},    {"NOTE.*", true},
    };
    for (const auto& c : cases) {
        for (const char* folder : {"Packed/", "Loose/"}) {
            DataFileInfo info;
            const std::string pattern = scratch / (folder + std::string(c.pattern));
            const std::intptr_t find = findFirstDataFile(pattern.c_str(), &info);
            EXPECT_EQ(find >= 0, c.found) << folder << c.pattern;
            if (find >= 0) closeDataFileFind(find);
        }
    }
}

TEST_F(ArchiveFileLayer, ManyOpenEntriesShareOneDescriptor) {
    ScratchFolder scratch;
    writeGameFolder(scratch / "Loose");
    ArchiveBuildOptions o;
    o.packing = ArchivePacking::Mixed;
    ASSERT_TRUE(writeArchiveFromFolder(scratch / "Loose", scratch / "Data.zelk", o));
    // The process's descriptor for folder change events, made at the first lookup of a name in another
    // letter case, is there before the count.
    platform::resolvePath(scratch / "DATA.ZELK");
    const int before = openDescriptorCount();
    std::vector<int> handles;
    for (int i = 0; i < 3000; ++i) {
        const int h = openDataFile((scratch / ("Data/" + files_[i % files_.size()])).c_str(), 0);
        ASSERT_NE(h, 0) << i;
        handles.push_back(h);
    }
    EXPECT_LE(openDescriptorCount(), before + 1);
    char byte;
    for (int h : handles) {
        readDataFile(&byte, 1, h);
        EXPECT_EQ(closeDataFile(h), 0);
    }
}

}  // namespace
