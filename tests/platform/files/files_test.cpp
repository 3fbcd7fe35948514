#include "platform/files/files.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/files_internal.h"
#include "support/temp_folder_test.h"

namespace {

namespace fs = std::filesystem;
using platform::NameFilter;

class PlatformFiles : public TempFolderTest {
  protected:
    std::vector<std::string> names(const std::string& relative) {
        std::vector<platform::DirectoryEntry> entries;
        EXPECT_TRUE(platform::listDirectory(root_ + relative, entries));
        std::vector<std::string> result;
        for (const auto& entry : entries) result.push_back(entry.name);
        return result;
    }
};

TEST_F(PlatformFiles, ResolvePathLooksUpEachComponentIgnoringCase) {
    write("Data/BasicData/Game.dat", "g");
    write("Data/map/x", "lower");
    write("Data/Map/x", "upper");
    write("Data/two/a.txt", "small");
    write("Data/two/A.TXT", "capital");
    struct Case {
        const char* asked;
        const char* found;
    } cases[] = {
        {"data\\basicdata\\GAME.DAT", "Data/BasicData/Game.dat"},
        {"Data/map/x", "Data/map/x"},  // the exact name wins
        {"DATA/MAP/X", "Data/Map/x"},  // several matches: the first in byte order
        {"data/two/a.Txt", "Data/two/A.TXT"},
        {"DATA/missing/Sub/file", "Data/missing/Sub/file"},  // kept as given from the first missing part
        {"data/", "Data/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::resolvePath(root_ + c.asked), root_ + c.found) << c.asked;
    }
    EXPECT_TRUE(platform::fileExists(root_ + "DATA\\BASICDATA\\game.dat"));
    EXPECT_FALSE(platform::fileExists(root_ + "data/basicdata"));
    EXPECT_TRUE(platform::directoryExists(root_ + "data/basicdata"));
    EXPECT_EQ(read("data/TWO/a.txt"), "small");
    EXPECT_EQ(platform::resolvePath(""), "");
}

TEST_F(PlatformFiles, AtomicWriteReplacesWholeAndLeavesNoTemporary) {
    ScopedGameFolder game(root_);
    write("Save/Save01.sav", "old contents that are longer");
    chmod((root_ + "Save/Save01.sav").c_str(), 0640);
    ASSERT_TRUE(platform::writeFileAtomicInGameFolder(root_ + "save/save01.sav", "new"));
    EXPECT_EQ(read("Save/Save01.sav"), "new");
    EXPECT_EQ(names("Save"), std::vector<std::string>{"Save01.sav"});
    EXPECT_EQ(fs::status(root_ + "Save/Save01.sav").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    ASSERT_TRUE(platform::writeFileAtomicInGameFolder("Save/fresh.sav", std::string("a\0b", 3)));
    EXPECT_EQ(read("Save/fresh.sav"), std::string("a\0b", 3));
    EXPECT_FALSE(platform::writeFileAtomicInGameFolder("nowhere/file", "x"));
    EXPECT_FALSE(platform::writeFileAtomicInGameFolder("Save/", "x"));
    EXPECT_EQ(names("Save"), (std::vector<std::string>{"Save01.sav", "fresh.sav"}));
}

// The one open every write goes through: an existing file keeps its bytes until the writer changes
// them, a missing one is made empty; a folder, a missing folder, a named pipe or a device at the name
// is refused at once (a pipe without a reader would otherwise hold open() for ever).
TEST_F(PlatformFiles, TheWritingOpenTakesOnlyRegularFilesAndNeverWaits) {
    ScopedGameFolder game(root_);
    write("Save/Save01.sav", "kept");
    ASSERT_EQ(mkfifo((root_ + "pipe.png").c_str(), 0600), 0);
    fs::create_symlink("/dev/null", root_ + "device.txt");
    const int kept = platform::openWritableFileInGameFolder("Save/Save01.sav");
    ASSERT_GE(kept, 0);
    close(kept);
    EXPECT_EQ(read("Save/Save01.sav"), "kept");
    const int made = platform::openWritableFileInGameFolder("Save/Save02.sav");
    ASSERT_GE(made, 0);
    close(made);
    EXPECT_EQ(read("Save/Save02.sav"), "");
    for (const char* path : {"Save", "missing/Save03.sav", "pipe.png", "device.txt"}) {
        EXPECT_EQ(platform::openWritableFileInGameFolder(path), -1) << path;
        EXPECT_FALSE(platform::writeFileInGameFolder(path, "x")) << path;
        EXPECT_FALSE(platform::appendFileInGameFolder(path, "x", "")) << path;
    }
    EXPECT_TRUE(fs::is_fifo(root_ + "pipe.png"));
    EXPECT_TRUE(platform::isWritableFile(root_ + "Save/Save01.sav"));
    EXPECT_FALSE(platform::isWritableFile(root_ + "Save"));

    EXPECT_TRUE(platform::appendFileInGameFolder("log.txt", "one", ""));
    EXPECT_TRUE(platform::appendFileInGameFolder("log.txt", "two", "one"));
    EXPECT_EQ(read("log.txt"), "onetwo");
}

// Puts the replacements' observer and kind of temporary file back however a test ends.
struct ObserverAndTemporariesBack {
    ~ObserverAndTemporariesBack() {
        platform::setAtomicWriteObserver(nullptr);
        platform::useNamedTemporaryFilesForTests(false);
    }
};

// While a replacement is written its temporary file has no name where the file system allows it, and
// a named one (elsewhere) is locked: the start-up sweep removes only what killed writers left, never a
// live writer's file, nor anything that is not a temporary file of a replacement.
int g_sweptDuringWrite = -1;
std::vector<std::string> g_namesDuringWrite;
void sweepWhileFilled(platform::AtomicWriteStep step) {
    if (step != platform::AtomicWriteStep::TemporaryFilled) return;
    std::vector<platform::DirectoryEntry> entries;
    platform::listDirectoryInGameFolder("Save", entries);
    g_namesDuringWrite.clear();
    for (const auto& entry : entries) g_namesDuringWrite.push_back(entry.name);
    g_sweptDuringWrite = platform::removeStaleTemporaryFilesInGameFolder("Save");
}

TEST_F(PlatformFiles, TemporaryFilesOfLiveWritersStayAndThoseOfKilledOnesGo) {
    ScopedGameFolder game(root_);
    write("Save/Save01.sav", "old");
    ObserverAndTemporariesBack restore;
    platform::setAtomicWriteObserver(sweepWhileFilled);
    ASSERT_TRUE(platform::writeFileAtomicInGameFolder("Save/Save01.sav", "new"));
    EXPECT_EQ(g_namesDuringWrite,
              std::vector<std::string>{"Save01.sav"});  // the file being written is unnamed
    EXPECT_EQ(g_sweptDuringWrite, 0);
    platform::useNamedTemporaryFilesForTests(true);
    ASSERT_TRUE(platform::writeFileAtomicInGameFolder("Save/Save01.sav", "newer"));
    platform::setAtomicWriteObserver(nullptr);
    EXPECT_EQ(g_namesDuringWrite.size(), 2u);  // named, and locked against the sweep
    EXPECT_EQ(g_sweptDuringWrite, 0);
    EXPECT_EQ(read("Save/Save01.sav"), "newer");

    EXPECT_EQ(platform::removeStaleTemporaryFilesInGameFolder("missing"), 0);
}

// The names of the temporaries that replacements in "Save" gave while they were filled.
std::vector<std::string> g_temporariesDuringWrite;
void noteTemporaries(platform::AtomicWriteStep step) {
    if (step != platform::AtomicWriteStep::TemporaryFilled) return;
    std::vector<platform::DirectoryEntry> entries;
    platform::listDirectoryInGameFolder("Save", entries);
    for (const auto& entry : entries)
        if (entry.name.find(".tmp-") != std::string::npos) g_temporariesDuringWrite.push_back(entry.name);
}

// A sweep takes only the names that carry the program's check, at the start (the game folder and
// "Save") as at a run's first write into a folder: a game's or player's file is never taken for a
// leftover, whatever its name: one shaped as a temporary's, with digits after ".tmp-" or "_tmp", or
// even with twenty digits that are not the check. Nor are folders and links with the program's names.
TEST_F(PlatformFiles, SweepsTakeOnlyNamesWithTheProgramsCheck) {
    ScopedGameFolder game(root_);
    ObserverAndTemporariesBack restore;
    write("Save/keep", "");
    platform::useNamedTemporaryFilesForTests(true);
    platform::setAtomicWriteObserver(noteTemporaries);
    g_temporariesDuringWrite.clear();
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(platform::writeFileAtomicInGameFolder("Save/Save01.sav", "save"));
    platform::setAtomicWriteObserver(nullptr);
    // Names the program gives: one for a leftover file, one for a link and one for a folder.
    ASSERT_EQ(g_temporariesDuringWrite.size(), 3u);
    const std::string leftover = g_temporariesDuringWrite[0];
    const std::string link = g_temporariesDuringWrite[1];
    const std::string folderName = g_temporariesDuringWrite[2];
    const std::string forged = leftover.substr(0, leftover.size() - 1) + (leftover.back() == '0' ? "1" : "0");
    const std::vector<std::string> games = {"Save01.sav",
                                            "mine.tmp-5",
                                            "notes.tmp-12",
                                            "photo.png.tmp-2024",
                                            "flag_tmp",
                                            "level_tmp3",
                                            "Game.ini.tmp-7",
                                            "x.tmp-01234567890123456789",
                                            "y.own-01234567890123456789",
                                            forged};
    for (const std::string folder : {"", "Save", "Data"}) {
        SCOPED_TRACE("\"" + folder + "\"");
        const std::string prefix = folder.empty() ? std::string() : folder + "/";
        for (const std::string& name : games)
            write(prefix + name, name == "flag_tmp" ? "" : "the game's own");
        fs::create_directory(root_ + prefix + folderName);
        fs::create_symlink("flag_tmp", root_ + prefix + link);
        write(prefix + leftover, "left");
        platform::startTemporarySweeps();
        if (folder != "Data") {
            EXPECT_EQ(platform::removeStaleTemporaryFilesInGameFolder(folder), 1);
        } else {
            ASSERT_TRUE(platform::writeFileInGameFolder("Data/other.txt", "other"));
            platform::waitForTemporarySweepsForTests();
        }
        EXPECT_FALSE(fs::exists(root_ + prefix + leftover));
        for (const std::string& name : games) EXPECT_TRUE(fs::exists(root_ + prefix + name)) << name;
        EXPECT_TRUE(fs::is_directory(root_ + prefix + folderName));
        EXPECT_TRUE(fs::is_symlink(root_ + prefix + link));
    }
}

// A name of the given length in bytes, as a Windows-made game gives one: Japanese characters, padded
// with "x" before the ".txt".
std::string nameOfBytes(size_t bytes) {
    std::string name;
    while (name.size() + 3 + 4 <= bytes) name += "\xE3\x83\xA1";  // "メ"
    name.append(bytes - 4 - name.size(), 'x');
    return name + ".txt";
}

// Every replacement writes a name of up to 255 bytes, the most a folder takes, however its temporary
// file is made; a longer one fails and leaves nothing. A temporary of a long name still tells whose it
// is, so that the start-up sweep finds what a killed writer left of it.
TEST_F(PlatformFiles, NamesUpToTheLongestAFolderTakesAreReplacedWhole) {
    ScopedGameFolder game(root_);
    write("source.bin", "copied");
    write("Save/.keep", "");
    write("Copies/.keep", "");
    ObserverAndTemporariesBack restore;
    for (const bool named : {false, true}) {
        platform::useNamedTemporaryFilesForTests(named);
        for (const size_t bytes : {230u, 231u, 250u, 255u}) {
            SCOPED_TRACE(std::to_string(bytes) + (named ? " bytes, named temporaries" : " bytes"));
            const std::string name = nameOfBytes(bytes);
            ASSERT_EQ(name.size(), bytes);
            EXPECT_TRUE(platform::writeFileInGameFolder(name, "command"));
            EXPECT_TRUE(platform::writeFileAtomicInGameFolder("Save/" + name, "save"));
            EXPECT_TRUE(platform::copyFileInGameFolder("source.bin", "Copies/" + name));
            EXPECT_EQ(read(name), "command");
            EXPECT_EQ(read("Save/" + name), "save");
            EXPECT_EQ(read("Copies/" + name), "copied");
        }
        const std::string tooLong = nameOfBytes(256);
        errno = 0;
        EXPECT_FALSE(platform::writeFileInGameFolder(tooLong, "command"));
        EXPECT_EQ(errno, ENAMETOOLONG);
        EXPECT_FALSE(platform::writeFileAtomicInGameFolder("Save/" + tooLong, "save"));
        EXPECT_EQ(names("Save").size(), 5u);  // ".keep" and the four names: no temporary left
    }

    // What killed writers left of two long names: each temporary as the writer named it, which the
    // sweep tells as the program's whatever the target it names.
    const std::string longest = nameOfBytes(255);
    const std::string other = nameOfBytes(254);
    platform::setAtomicWriteObserver(noteTemporaries);
    g_temporariesDuringWrite.clear();
    ASSERT_TRUE(platform::writeFileAtomicInGameFolder("Save/" + longest, "save"));
    ASSERT_TRUE(platform::writeFileAtomicInGameFolder("Save/" + other, "save"));
    platform::setAtomicWriteObserver(nullptr);
    platform::waitForTemporarySweepsForTests();
    ASSERT_EQ(g_temporariesDuringWrite.size(), 2u);
    for (const std::string& temporary : g_temporariesDuringWrite) {
        EXPECT_LE(temporary.size(), 255u);
        write("Save/" + temporary, "left");
    }
    EXPECT_EQ(platform::removeStaleTemporaryFilesInGameFolder("Save"), 2);
    EXPECT_EQ(names("Save").size(), 6u);
}

// The game folder's own path is the system's: a "\" in it is part of a folder's name, while a "\" in
// the names after it separates them as "/" does.
TEST_F(PlatformFiles, AGameFolderWhosePathHoldsABackslashIsUsedAsItStands) {
    const std::string folder = root_ + "back\\slash";
    write("back\\slash/Data/a.txt", "inside");
    ScopedGameFolder game(folder);
    EXPECT_EQ(platform::gameFolder(), folder + "/");
    std::string bytes;
    EXPECT_TRUE(platform::readFileInGameFolder(folder + "/Data\\A.TXT", bytes));
    EXPECT_EQ(bytes, "inside");
    EXPECT_EQ(platform::resolvePathInGameFolder("data\\a.txt"), folder + "/Data/a.txt");
    EXPECT_TRUE(platform::fileExists(folder + "/DATA\\a.txt"));
    EXPECT_TRUE(platform::writeFileAtomicInGameFolder(folder + "/Data\\b.txt", "written"));
    EXPECT_EQ(read("back\\slash/Data/b.txt"), "written");
    EXPECT_EQ(platform::absolutePath(folder + "/x\\y"), folder + "/x/y");
    EXPECT_EQ(platform::normalizeSeparators(folder), folder);
}

TEST_F(PlatformFiles, CopyFileReplacesTheTarget) {
    ScopedGameFolder game(root_);
    write("a.bin", "source");
    write("b.bin", "target that was here");
    EXPECT_TRUE(platform::copyFileInGameFolder("A.BIN", "b.bin"));
    EXPECT_EQ(read("b.bin"), "source");
    EXPECT_EQ(read("a.bin"), "source");
    EXPECT_FALSE(platform::copyFileInGameFolder("missing", "c.bin"));
    EXPECT_FALSE(platform::copyFileInGameFolder(root_, "c.bin"));  // a folder is not copied as a file
    EXPECT_FALSE(fs::exists(root_ + "c.bin"));
}

TEST_F(PlatformFiles, RenameNoReplaceNeverReplaces) {
    ScopedGameFolder game(root_);
    write("Save01.sav", "damaged");
    write("Save01.sav.broken", "earlier");
    EXPECT_EQ(platform::renameNoReplace(root_ + "Save01.sav", root_ + "Save01.sav.broken"),
              platform::RenameResult::TargetExists);
    EXPECT_EQ(read("Save01.sav"), "damaged");
    EXPECT_EQ(read("Save01.sav.broken"), "earlier");

    EXPECT_EQ(platform::renameNoReplace(root_ + "save01.SAV", root_ + "Save02.sav.broken"),
              platform::RenameResult::Done);
    EXPECT_FALSE(fs::exists(root_ + "Save01.sav"));
    EXPECT_EQ(read("Save02.sav.broken"), "damaged");

    fs::create_directories(root_ + "folder");
    EXPECT_EQ(platform::renameNoReplace(root_ + "folder", root_ + "moved"), platform::RenameResult::Done);
    EXPECT_TRUE(fs::is_directory(root_ + "moved"));
    EXPECT_EQ(platform::renameNoReplace(root_ + "missing", root_ + "other"), platform::RenameResult::Failed);
}

TEST_F(PlatformFiles, TextIsWrittenWithCrLf) {
    struct Case {
        const char* text;
        const char* written;
    } cases[] = {
        {"", ""},
        {"a", "a"},
        {"\n", "\r\n"},
        {"a\nb\n", "a\r\nb\r\n"},
        {"a\r\nb", "a\r\nb"},
        {"\n\n", "\r\n\r\n"},
        {"a\rb", "a\rb"},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::toCrLf(c.text), c.written) << c.text;
    ScopedGameFolder game(root_);
    ASSERT_TRUE(platform::writeTextFileCrLf(root_ + "Game.ini", "[Game]\nKey=1\n", true));
    EXPECT_EQ(read("Game.ini"), "[Game]\r\nKey=1\r\n");
    ASSERT_TRUE(platform::writeTextFileCrLf(root_ + "log.txt", "x\ny", false));
    EXPECT_EQ(read("log.txt"), "x\r\ny");
}

TEST_F(PlatformFiles, ListingIsSortedByName) {
    for (const char* name : {"b", "B", "a", "_", "10", "9", "\xE3\x81\x82"}) write(name, "x");
    fs::create_directories(root_ + "folder");
    EXPECT_EQ(names(""), (std::vector<std::string>{"10", "9", "B", "_", "a", "b", "folder", "\xE3\x81\x82"}));
    std::vector<platform::DirectoryEntry> entries;
    ASSERT_TRUE(platform::listDirectory(root_, entries));
    EXPECT_TRUE(entries[6].isDirectory);
    EXPECT_FALSE(entries[0].isDirectory);
    EXPECT_EQ(entries[0].size, 1u);
    EXPECT_FALSE(platform::listDirectory(root_ + "missing", entries));
    EXPECT_TRUE(entries.empty());
}

// A folder whose reading fails part-way (an I/O error after some entries) gives no listing at all,
// never the entries read before the failure as if they were all.
int g_entriesBeforeFailure = 0;
dirent* readdirFailingPartWay(DIR* folder) {
    if (g_entriesBeforeFailure-- <= 0) {
        errno = EIO;
        return nullptr;
    }
    return readdir(folder);
}

TEST_F(PlatformFiles, AListingThatFailsPartWayGivesNothing) {
    for (const char* name : {"a", "b", "c", "d"}) write("game/" + std::string(name), "x");
    ScopedGameFolder game(root_ + "game");
    platform::setFolderEntryReaderForTests(readdirFailingPartWay);
    for (const bool inGameFolder : {false, true}) {
        SCOPED_TRACE(inGameFolder ? "listDirectoryInGameFolder" : "listDirectory");
        g_entriesBeforeFailure = 4;
        std::vector<platform::DirectoryEntry> entries(1);
        errno = 0;
        EXPECT_FALSE(inGameFolder ? platform::listDirectoryInGameFolder("", entries)
                                  : platform::listDirectory(root_ + "game", entries));
        EXPECT_EQ(errno, EIO);
        EXPECT_TRUE(entries.empty());
    }
    platform::setFolderEntryReaderForTests(nullptr);
    std::vector<platform::DirectoryEntry> entries;
    EXPECT_TRUE(platform::listDirectoryInGameFolder("", entries));
    EXPECT_EQ(entries.size(), 4u);
}

// A walk after some names in a big folder looks at those names only: one stat each (the folder tells
// the kinds), none for the thousands of others; the sweeps open only the names they are after, and the
// check that a folder can be read looks at no entry.
TEST_F(PlatformFiles, WalksLookOnlyAtTheNamesTheyAreAfter) {
    ScopedGameFolder game(root_);
    constexpr int kOthers = 3000;
    for (int i = 0; i < kOthers; ++i) write("other" + std::to_string(i) + ".png", "");
    write("b.SF2", "soundfont");
    fs::create_directories(root_ + "folder.sf2");
    fs::create_symlink(root_ + "folder.sf2", root_ + "link.sf2");
    const NameFilter soundFonts = [](std::string_view name) {
        return name.size() > 4 && (name.ends_with(".sf2") || name.ends_with(".SF2"));
    };

    std::vector<platform::DirectoryEntry> entries;
    std::uint64_t before = platform::folderEntriesExamined();
    ASSERT_TRUE(platform::listDirectory(root_, entries, soundFonts));
    EXPECT_LE(platform::folderEntriesExamined() - before, 6u);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "b.SF2");
    EXPECT_TRUE(entries[0].isRegularFile);
    EXPECT_EQ(entries[0].size, 9u);
    EXPECT_EQ(entries[1].name, "folder.sf2");
    EXPECT_TRUE(entries[1].isDirectory);
    EXPECT_FALSE(entries[1].isSymbolicLink);
    EXPECT_EQ(entries[2].name, "link.sf2");
    EXPECT_TRUE(entries[2].isDirectory);
    EXPECT_TRUE(entries[2].isSymbolicLink);

    before = platform::folderEntriesExamined();
    ASSERT_TRUE(platform::listDirectoryInGameFolder("", entries, soundFonts));
    EXPECT_EQ(entries.size(), 3u);
    EXPECT_TRUE(platform::canReadDirectoryInGameFolder(""));
    EXPECT_FALSE(platform::canReadDirectoryInGameFolder("missing"));
    EXPECT_FALSE(platform::canReadDirectoryInGameFolder("b.SF2"));
    EXPECT_EQ(platform::removeStaleTemporaryFilesInGameFolder(""), 0);
    EXPECT_LE(platform::folderEntriesExamined() - before, 7u);
    // Without a filter every entry is looked at, once.
    before = platform::folderEntriesExamined();
    ASSERT_TRUE(platform::listDirectory(root_, entries));
    EXPECT_EQ(entries.size(), kOthers + 3u);
    EXPECT_LE(platform::folderEntriesExamined() - before, kOthers + 6u);
}

TEST_F(PlatformFiles, FoldersAndReads) {
    EXPECT_TRUE(platform::makeDirectories(root_ + "a\\b/c/"));
    EXPECT_TRUE(fs::is_directory(root_ + "a/b/c"));
    EXPECT_TRUE(platform::makeDirectory(root_ + "A/B"));  // exists in another case: no error, no twin
    EXPECT_FALSE(fs::exists(root_ + "A"));
    write("file", "x");
    EXPECT_FALSE(platform::makeDirectory(root_ + "file"));
    std::string bytes = "stale";
    EXPECT_FALSE(platform::readFile(root_ + "a", bytes));  // a folder
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(platform::readFile(root_ + "missing", bytes));
    EXPECT_TRUE(platform::removeEmptyDirectory(root_ + "A/B/C"));
    EXPECT_FALSE(platform::removeEmptyDirectory(root_ + "a"));
    EXPECT_TRUE(platform::removeFile(root_ + "FILE"));
    EXPECT_FALSE(fs::exists(root_ + "file"));
}

// A game folder holding links that lead out of it (relative, absolute, dangling) and one that stays in.
class GameFolderFiles : public TempFolderTest, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        write("outside/secret.txt", "secret");
        write("game/sub/file.txt", "inside");
        fs::create_directory_symlink("../outside", root_ + "game/out");
        fs::create_directory_symlink(root_ + "outside", root_ + "game/abs");
        fs::create_directory_symlink("sub", root_ + "game/in");
        fs::create_symlink(root_ + "outside/new.txt", root_ + "game/dangling");
        fs::create_symlink("../outside/secret.txt", root_ + "game/secretlink");
        platform::useRealPathContainmentForTests(GetParam());
        game_ = std::make_unique<ScopedGameFolder>(root_ + "game");
    }
    void TearDown() override {
        game_.reset();
        platform::useRealPathContainmentForTests(false);
        TempFolderTest::TearDown();
    }
    // Nothing below "outside" but the secret.
    void expectOutsideUntouched() {
        EXPECT_EQ(read("outside/secret.txt"), "secret");
        EXPECT_EQ(std::distance(fs::directory_iterator(root_ + "outside"), fs::directory_iterator()), 1);
    }
    std::unique_ptr<ScopedGameFolder> game_;
};

TEST_P(GameFolderFiles, ReadsListsAndExistenceStayInside) {
    struct Case {
        std::string path;
        bool inside;
    } cases[] = {
        {"sub/file.txt", true},
        {"IN/FILE.TXT", true},
        {"in/../sub/file.txt", true},
        {root_ + "game/sub/file.txt", true},
        {"out/secret.txt", false},
        {"abs/secret.txt", false},
        {"secretlink", false},
        {"sub/../../outside/secret.txt", false},
        {root_ + "outside/secret.txt", false},
    };
    for (const Case& c : cases) {
        std::string bytes;
        errno = 0;
        EXPECT_EQ(platform::readFileInGameFolder(c.path, bytes), c.inside) << c.path;
        // A refusal tells itself apart from a missing file.
        if (!c.inside) {
            EXPECT_EQ(errno, EXDEV) << c.path;
        }
        EXPECT_EQ(bytes, c.inside ? "inside" : "") << c.path;
        EXPECT_EQ(platform::existsInGameFolder(c.path), c.inside) << c.path;
    }
    // A file larger than the limit is refused before it is read.
    std::string bytes = "stale";
    EXPECT_TRUE(platform::readFileInGameFolder("sub/file.txt", bytes, 6));
    EXPECT_FALSE(platform::readFileInGameFolder("sub/file.txt", bytes, 5));
    EXPECT_EQ(errno, EFBIG);
    EXPECT_TRUE(bytes.empty());
    std::string relative;
    EXPECT_TRUE(platform::realPathInGameFolder("in/file.txt", relative));
    EXPECT_EQ(relative, "sub/file.txt");
    EXPECT_TRUE(platform::realPathInGameFolder("in/new.txt", relative));
    EXPECT_EQ(relative, "sub/new.txt");
    EXPECT_FALSE(platform::realPathInGameFolder("dangling", relative));
    EXPECT_FALSE(platform::realPathInGameFolder("out/x", relative));

    // Lookups of paths that do not exist yet (archive entries, files to come) stay inside too.
    const std::pair<const char*, bool> lookups[] = {
        {"sub/missing/deeper.txt", true}, {"IN/FILE.TXT", true},        {"out/x", false}, {"dangling", false},
        {"missing/../../x", false},       {"sub/../../outside", false},
    };
    for (const auto& [path, stays] : lookups) EXPECT_EQ(platform::pathStaysInGameFolder(path), stays) << path;

    std::vector<platform::DirectoryEntry> entries;
    EXPECT_TRUE(platform::listDirectoryInGameFolder("in", entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "file.txt");
    EXPECT_TRUE(platform::listDirectoryInGameFolder("", entries));
    EXPECT_FALSE(platform::listDirectoryInGameFolder("out", entries));
    EXPECT_FALSE(platform::listDirectoryInGameFolder("abs", entries));
}

TEST_P(GameFolderFiles, WritesFoldersAndCopiesStayInside) {
    EXPECT_TRUE(platform::writeFileInGameFolder("in/w.txt", "w"));
    EXPECT_EQ(read("game/sub/w.txt"), "w");
    for (const char* path : {"out/x.txt", "abs/x.txt", "dangling", "secretlink"})
        EXPECT_FALSE(platform::writeFileInGameFolder(path, "evil")) << path;
    // A link to a file inside is written through and stays a link.
    fs::create_symlink("sub/w.txt", root_ + "game/wlink");
    EXPECT_TRUE(platform::writeFileInGameFolder("WLINK", "through"));
    EXPECT_TRUE(fs::is_symlink(root_ + "game/wlink"));
    EXPECT_EQ(read("game/sub/w.txt"), "through");
    fs::remove(root_ + "game/wlink");

    // The set-asides never leave the game folder through a folder link, either way.
    EXPECT_EQ(platform::renameNoReplace("sub/w.txt", "out/w.txt"), platform::RenameResult::Failed);
    EXPECT_EQ(platform::renameNoReplace("out/secret.txt", "stolen.txt"), platform::RenameResult::Failed);
    EXPECT_EQ(platform::renameNoReplace("in/w.txt", "in/w.txt.broken"), platform::RenameResult::Done);
    EXPECT_EQ(read("game/sub/w.txt.broken"), "through");
    EXPECT_EQ(platform::renameNoReplace("sub/w.txt.broken", "sub/w.txt"), platform::RenameResult::Done);
    EXPECT_FALSE(platform::makeDirectoriesInGameFolder("out/new/deeper"));
    EXPECT_FALSE(platform::makeDirectoriesInGameFolder("dangling/x"));
    EXPECT_TRUE(platform::makeDirectoriesInGameFolder("a/b\\c"));
    EXPECT_TRUE(fs::is_directory(root_ + "game/a/b/c"));
    // One folder: a name that a folder link inside holds counts as made, one whose link leads out is
    // refused as the path would be, and a file there is no folder.
    struct Made {
        const char* path;
        bool made;
        int error;
    };
    for (const Made& c :
         {Made{"new", true, 0}, Made{"sub", true, 0}, Made{"in", true, 0}, Made{"out", false, EXDEV},
          Made{"abs", false, EXDEV}, Made{"sub/file.txt", false, ENOTDIR}}) {
        errno = 0;
        EXPECT_EQ(platform::makeDirectoryInGameFolder(c.path), c.made) << c.path;
        if (!c.made) {
            EXPECT_EQ(errno, c.error) << c.path;
        }
    }

    EXPECT_FALSE(platform::copyFileInGameFolder("sub/file.txt", "out/c.txt"));
    EXPECT_FALSE(platform::copyFileInGameFolder("out/secret.txt", "c.txt"));
    EXPECT_FALSE(fs::exists(root_ + "game/c.txt"));
    // A copy onto a link replaces the link itself.
    EXPECT_TRUE(platform::copyFileInGameFolder("sub/file.txt", "dangling"));
    EXPECT_FALSE(fs::is_symlink(root_ + "game/dangling"));
    EXPECT_EQ(read("game/dangling"), "inside");

    // Atomic replacement (saves): through a folder link inside, keeping the mode of the file replaced;
    // never into a folder that a link puts outside, nor through a link at the target.
    EXPECT_TRUE(platform::writeFileAtomicInGameFolder("in/saved.bin", "one"));
    fs::permissions(root_ + "game/sub/saved.bin",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_TRUE(platform::writeFileAtomicInGameFolder("sub/saved.bin", "two"));
    EXPECT_EQ(read("game/sub/saved.bin"), "two");
    EXPECT_EQ(fs::status(root_ + "game/sub/saved.bin").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    for (const char* path : {"out/saved.bin", "abs/saved.bin"}) {
        errno = 0;
        EXPECT_FALSE(platform::writeFileAtomicInGameFolder(path, "evil")) << path;
        EXPECT_EQ(errno, EXDEV) << path;
    }
    EXPECT_FALSE(platform::writeFileAtomicInGameFolder("dangling/x", "evil"));
    EXPECT_TRUE(platform::writeFileAtomicInGameFolder("secretlink", "replaced"));
    EXPECT_FALSE(fs::is_symlink(root_ + "game/secretlink"));
    EXPECT_EQ(std::distance(fs::directory_iterator(root_ + "game/sub"), fs::directory_iterator()), 3);
    expectOutsideUntouched();
}

INSTANTIATE_TEST_SUITE_P(KernelWalkAndRealPathCheck, GameFolderFiles, ::testing::Bool());

TEST(PlatformPaths, SafeRelativePaths) {
    struct Case {
        const char* path;
        bool safe;
    } cases[] = {
        {"Data/a.png", true}, {"a\\b", true}, {"", true},        {"/etc/passwd", false}, {"\\x", false},
        {"C:\\x", false},     {"c:x", false}, {"a/../b", false}, {"..", false},          {"a..b", false},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::isSafeRelativePath(c.path), c.safe) << c.path;
}

TEST(PlatformPaths, AbsoluteAndComparedPaths) {
    EXPECT_EQ(platform::absolutePath("/a/./b//c/../d"), "/a/b/d");
    EXPECT_EQ(platform::absolutePath("/a\\b\\"), "/a/b/");
    EXPECT_EQ(platform::absolutePath("/../.."), "/");
    EXPECT_TRUE(platform::samePathIgnoringCase("Data\\Save/", "data/save\\"));
    EXPECT_FALSE(platform::samePathIgnoringCase("Data/Save", "Data/Saves"));
    EXPECT_EQ(platform::normalizeSeparators("a\\b/c"), "a/b/c");
}

// The game folder's path is absolute and ends in "/"; a relative path is made absolute below it. A
// folder that cannot be opened changes nothing.
class PlatformGameFolderPath : public TempFolderTest {};

TEST_F(PlatformGameFolderPath, IsAbsoluteWithASeparator) {
    ScopedGameFolder game(root_);
    const std::string folder = platform::gameFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.front(), '/');
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(platform::absolutePath("x/./y"), folder + "x/y");
    EXPECT_EQ(platform::absolutePath("x/"), folder + "x/");
    EXPECT_EQ(platform::absolutePath(""), folder);
    EXPECT_FALSE(platform::setGameFolder("/no/such/folder/anywhere"));
    EXPECT_EQ(platform::gameFolder(), folder);
}

}  // namespace
