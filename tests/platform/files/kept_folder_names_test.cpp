// The case-insensitive lookup keeps each folder's names and follows the kernel's change events: a name
// missing from a folder costs no listing once the folder has been listed, and a change, by this program
// or by another, is seen at the next lookup without listing the folder again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/files/files.h"
#include "platform/files/folder_change_events.h"
#include "platform/files/kept_folder_names.h"
#include "platform/files/kept_name_tables.h"
#include "support/temp_folder_test.h"

namespace {

namespace fs = std::filesystem;

class FolderNames : public TempFolderTest {
  protected:
    // Gives the folder a modification time of its own, far in the past, as if nothing had touched it
    // for long.
    void ageFolder(const std::string& relative) {
        const timespec times[2] = {{1000000, 0}, {1000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (root_ + relative).c_str(), times, 0), 0);
    }
    std::uint64_t listings() const { return platform::folderListingsForLookups(); }
    std::uint64_t events() const { return platform::folderEventsRead(); }
    // Renames as another program would: straight through the system, not through the program's calls.
    void renameOutside(const std::string& from, const std::string& to) {
        ASSERT_EQ(::rename((root_ + from).c_str(), (root_ + to).c_str()), 0) << from << " -> " << to;
    }

  public:
    // Lets watches be set again, and looks a name up until a watch is tried again (some lookups after the
    // last that could not have one), so that the next tests keep their folders.
    void useWatchesAgain() {
        platform::allowFolderWatchesForTests(SIZE_MAX);
        write("Watched/a.txt", "a");
        for (int k = 0; k < 1000; ++k) {
            const std::uint64_t before = listings();
            platform::resolvePath(root_ + "Watched/A.TXT");
            if (listings() == before) return;
        }
        ADD_FAILURE() << "no watch was set again";
    }

  protected:
    // Waits until the clock that the file system stamps changes with has passed the folder's last
    // change, as it does within a tick: a lookup without a watch then tells from the folder's change
    // time that nothing changed while it listed the folder (a change in the same tick as the last one
    // might leave that time as it was, so such a listing is taken again).
    void waitPastLastChange(const std::string& relative) {
        struct stat info;
        ASSERT_EQ(::stat((root_ + relative).c_str(), &info), 0) << relative;
        for (;;) {
            timespec now;
            clock_gettime(CLOCK_REALTIME_COARSE, &now);
            if (now.tv_sec != info.st_ctim.tv_sec ? now.tv_sec > info.st_ctim.tv_sec
                                                  : now.tv_nsec > info.st_ctim.tv_nsec)
                return;
            const timespec pause{0, 1000000};
            nanosleep(&pause, nullptr);
        }
    }
};

// Another program adds, removes, renames, moves and links names in a kept folder: each change is seen
// at the next lookup, and none lists the folder.
TEST_F(FolderNames, ChangesFromOutsideAreSeenWithoutAListing) {
    for (int i = 0; i < 50; ++i) write("Big/file" + std::to_string(i) + ".txt", "x");
    write("Big/Mixed.TXT", "m");
    write("Elsewhere/Moved.dat", "d");
    const std::string big = root_ + "Big/";

    const std::uint64_t start = listings();
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(platform::resolvePath(big + "missing.png"), big + "missing.png");
        EXPECT_EQ(platform::resolvePath(big + "MIXED.txt"), big + "Mixed.TXT");
        EXPECT_FALSE(platform::fileExists(big + "Missing.PNG"));
    }
    EXPECT_EQ(listings() - start, 1u);

    const std::uint64_t eventsBefore = events();
    struct Step {
        const char* what;
        std::function<void()> change;
        const char* asked;
        const char* found;  // null: no such name
    } steps[] = {
        {"created", [&] { std::ofstream(big + "Added.png") << "a"; }, "ADDED.png", "Added.png"},
        {"renamed to another case", [&] { renameOutside("Big/Mixed.TXT", "Big/mixed.txt"); }, "MIXED.TXT",
         "mixed.txt"},
        {"removed", [&] { fs::remove(big + "Added.png"); }, "added.PNG", nullptr},
        {"folder made", [&] { fs::create_directory(big + "Sub"); }, "SUB", "Sub"},
        {"moved in", [&] { renameOutside("Elsewhere/Moved.dat", "Big/Moved.dat"); }, "moved.DAT",
         "Moved.dat"},
        {"moved out", [&] { renameOutside("Big/file7.txt", "Elsewhere/file7.txt"); }, "FILE7.txt", nullptr},
        {"linked", [&] { fs::create_hard_link(big + "file8.txt", big + "Linked.txt"); }, "LINKED.TXT",
         "Linked.txt"},
        {"replaced by a rename", [&] { renameOutside("Big/file9.txt", "Big/Linked.txt"); }, "FILE9.TXT",
         nullptr},
    };
    for (const Step& step : steps) {
        step.change();
        EXPECT_EQ(platform::resolvePath(big + step.asked), big + (step.found ? step.found : step.asked))
            << step.what;
    }
    EXPECT_TRUE(platform::fileExists(big + "linked.txt"));
    EXPECT_EQ(listings() - start, 1u);
    EXPECT_GE(events() - eventsBefore, 9u);

    // Two names exchanged are told like two renames, "a" to "b" and back, which would leave one of them
    // out: that name is looked for in the folder, until a change of it is told.
    ASSERT_EQ(
        renameat2(AT_FDCWD, (big + "file1.txt").c_str(), AT_FDCWD, (big + "Sub").c_str(), RENAME_EXCHANGE),
        0);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(platform::resolvePath(big + "FILE1.TXT"), big + "file1.txt");
        EXPECT_EQ(platform::resolvePath(big + "sub"), big + "Sub");
    }
    // Renamed back and forth, which the events cannot tell from an exchange either.
    renameOutside("Big/Sub", "Big/SUB");
    renameOutside("Big/SUB", "Big/Sub");
    EXPECT_EQ(platform::resolvePath(big + "sub"), big + "Sub");
    renameOutside("Big/Sub", "Big/SUB");
    renameOutside("Big/SUB", "Big/Sub");
    renameOutside("Big/Sub", "Big/SUB");
    EXPECT_EQ(platform::resolvePath(big + "sub"), big + "SUB");
    fs::remove(big + "SUB");
    EXPECT_FALSE(platform::directoryExists(big + "sub"));
    EXPECT_EQ(listings() - start, 1u);
}

// A game that writes into a folder while it reads names in another case there: its own writes, renames
// and removals are told by their events, so the folder is listed once, and the names are right.
TEST_F(FolderNames, TheProgramsOwnWritesKeepTheListing) {
    ScopedGameFolder game(root_);
    for (int i = 0; i < 3000; ++i) write("Big/file" + std::to_string(i) + ".txt", "x");
    write("Big/Config.txt", "c");
    std::string bytes;
    const std::uint64_t start = listings();
    for (int frame = 0; frame < 20; ++frame) {
        const std::string k = std::to_string(frame);
        ASSERT_TRUE(platform::writeFileInGameFolder("Big/New" + k + ".txt", k));
        ASSERT_TRUE(platform::appendFileInGameFolder("Big/Log.txt", k, ""));
        for (int read = 0; read < 3; ++read) {
            EXPECT_TRUE(platform::readFileInGameFolder("Big/CONFIG.TXT", bytes));
            EXPECT_EQ(bytes, "c");
        }
        EXPECT_TRUE(platform::readFileInGameFolder("Big/NEW" + k + ".TXT", bytes));
        EXPECT_EQ(bytes, k);
        EXPECT_FALSE(platform::existsInGameFolder("Big/Missing.png"));
        if (frame % 5 == 4) {
            EXPECT_EQ(platform::renameNoReplace("Big/New" + k + ".txt", "Big/Moved" + k + ".txt"),
                      platform::RenameResult::Done);
            EXPECT_FALSE(platform::existsInGameFolder("Big/new" + k + ".TXT"));
            EXPECT_TRUE(platform::existsInGameFolder("Big/MOVED" + k + ".txt"));
            ASSERT_TRUE(platform::removeFileInGameFolder("Big/Moved" + k + ".txt"));
            EXPECT_FALSE(platform::existsInGameFolder("Big/MOVED" + k + ".txt"));
            ASSERT_TRUE(platform::makeDirectoryInGameFolder("Big/Sub" + k));
            EXPECT_TRUE(platform::directoryExists("Big/SUB" + k));
        }
    }
    EXPECT_TRUE(platform::fileExists("Big/LOG.TXT"));

    // A change from outside is seen, also when one of the program's own comes after it.
    std::ofstream(root_ + "Big/Outside.txt") << "o";
    ASSERT_TRUE(platform::writeFileInGameFolder("Big/Own.txt", "w"));
    EXPECT_TRUE(platform::fileExists("Big/OUTSIDE.txt"));
    EXPECT_TRUE(platform::fileExists("Big/own.TXT"));
    EXPECT_EQ(listings() - start, 1u);
}

// The rename that another program makes at a step of the game's write: one, as another program would.
struct OutsideRename {
    platform::AtomicWriteStep step;
    std::string from;
    std::string to;
    bool done = false;
};
OutsideRename* g_outsideRename = nullptr;

void renameAtStep(platform::AtomicWriteStep step) {
    OutsideRename* rename = g_outsideRename;
    if (rename == nullptr || rename->done || step != rename->step) return;
    rename->done = ::rename(rename->from.c_str(), rename->to.c_str()) == 0;
}

// Another program renames a file to another case while the game replaces a file of the same folder, at
// each step between the making of the temporary and the rename that ends the replacement: the lookup
// after that write and the next one find the new name, without a listing.
TEST_F(FolderNames, ARenameFromOutsideDuringTheProgramsWriteIsSeenAtTheNextLookup) {
    ScopedGameFolder game(root_);
    for (int i = 0; i < 20; ++i) write("Data/file" + std::to_string(i) + ".txt", "x");
    write("Data/data.txt", "d");
    struct ObserverBack {
        ~ObserverBack() {
            platform::setAtomicWriteObserver(nullptr);
            g_outsideRename = nullptr;
        }
    } observerBack;
    platform::setAtomicWriteObserver(renameAtStep);
    std::string bytes;
    ASSERT_TRUE(platform::readFileInGameFolder("Data/DATA.TXT", bytes));
    const std::uint64_t start = listings();
    const std::string names[] = {"data.txt", "Data.txt"};
    int current = 0;
    using Step = platform::AtomicWriteStep;
    for (const Step step : {Step::TemporaryCreated, Step::TemporaryFilled, Step::TemporaryNamed}) {
        SCOPED_TRACE(static_cast<int>(step));
        OutsideRename rename{step, root_ + "Data/" + names[current], root_ + "Data/" + names[1 - current]};
        g_outsideRename = &rename;
        ASSERT_TRUE(platform::writeFileInGameFolder("Data/log.txt", "first"));
        // Only unnamed temporaries are named right before the rename.
        if (!rename.done && step == Step::TemporaryNamed) continue;
        ASSERT_TRUE(rename.done);
        current = 1 - current;
        EXPECT_EQ(platform::resolvePathInGameFolder("Data/DATA.TXT"), root_ + "Data/" + names[current]);
        ASSERT_TRUE(platform::writeFileInGameFolder("Data/log.txt", "second"));
        EXPECT_TRUE(platform::readFileInGameFolder("Data/DATA.TXT", bytes));
        EXPECT_EQ(bytes, "d");
    }
    EXPECT_EQ(listings() - start, 0u);
}

// What another program does once while the game lists the folder, after the names were read: a rename
// to another case, a new file and a removal.
std::string g_changedWhileListed;  // the folder, ending in "/"; empty: nothing to do

void changeWhileListed() {
    if (g_changedWhileListed.empty()) return;
    const std::string folder = std::exchange(g_changedWhileListed, std::string());
    ::rename((folder + "data.txt").c_str(), (folder + "Data.txt").c_str());
    std::ofstream(folder + "New.txt") << "n";
    ::unlink((folder + "gone.txt").c_str());
}

// Changes made while a folder is listed, after its names were read, are applied to the listing that is
// kept, whether it keeps names or hashes, and the lookup that listed the folder answers with them too.
TEST_F(FolderNames, ALookupThatListsAnswersWithTheChangesMadeMeanwhile) {
    struct Back {
        ~Back() {
            platform::setFolderListedObserverForTests(nullptr);
            platform::setFolderNamesBoundForTests(0);
            g_changedWhileListed.clear();
        }
    } back;
    platform::setFolderListedObserverForTests(changeWhileListed);
    const std::string tail(60, 'n');
    struct Asked {
        const char* name;
        const char* found;  // null: no such name
    } const asked[] = {{"DATA.TXT", "Data.txt"}, {"new.TXT", "New.txt"}, {"Gone.txt", nullptr}};
    for (const bool hashed : {false, true}) {
        platform::setFolderNamesBoundForTests(hashed ? 4096 : 0);
        // Each name is asked first, by the lookup that lists the folder, in a folder of its own.
        for (const Asked& first : asked) {
            SCOPED_TRACE(std::string(hashed ? "kept as hashes, " : "kept as names, ") + first.name);
            const std::string relative = std::string(hashed ? "Hashed" : "Names") + first.name + "/";
            for (int i = 0; i < 100; ++i) write(relative + "file" + std::to_string(i) + tail + ".txt", "x");
            write(relative + "data.txt", "d");
            write(relative + "gone.txt", "g");
            const std::string folder = root_ + relative;
            const std::uint64_t start = listings();
            g_changedWhileListed = folder;
            EXPECT_EQ(platform::resolvePath(folder + first.name),
                      folder + (first.found ? first.found : first.name));
            EXPECT_TRUE(g_changedWhileListed.empty());
            for (int k = 0; k < 2; ++k) {
                for (const Asked& next : asked)
                    EXPECT_EQ(platform::resolvePath(folder + next.name),
                              folder + (next.found ? next.found : next.name));
            }
            EXPECT_EQ(listings() - start, 1u);
        }
    }
}

// What another program does while the game lists a folder, after the names were read, at each of the
// next listings: renames a file to another letter case (so that the listing holds a name that is gone)
// and adds a file the listing missed; and besides, either exchanges two other names, which the
// folder's events cannot tell from two renames (which once dropped the folder), or makes more
// changes than a lookup applies, so that the events of every folder are lost and the folder is dropped
// while it is read.
struct ChangesAtListings {
    std::string folder;  // ending in "/"
    int listingsLeft = 0;
    bool exchange = false;
    int padding = 0;  // files made besides
    std::string spelling = "data.txt";
    int added = 0;  // the files New0.txt, New1.txt, ... made so far
};
ChangesAtListings g_atListings;

void changeAtListings() {
    ChangesAtListings& change = g_atListings;
    if (change.listingsLeft == 0) return;
    --change.listingsLeft;
    const std::string before = change.folder + change.spelling;
    change.spelling = change.spelling == "data.txt" ? "Data.txt" : "data.txt";
    ::rename(before.c_str(), (change.folder + change.spelling).c_str());
    std::ofstream(change.folder + "New" + std::to_string(change.added++) + ".txt") << "n";
    if (change.exchange) {
        renameat2(AT_FDCWD, (change.folder + "a.txt").c_str(), AT_FDCWD, (change.folder + "b.txt").c_str(),
                  RENAME_EXCHANGE);
    }
    for (int i = 0; i < change.padding; ++i) std::ofstream(change.folder + "Pad" + std::to_string(i)) << "p";
}

// A lookup that lists a folder while another program changes it answers the folder as it is after the
// listing: beside an exchange of two other names (from its listing, with the changes told meanwhile),
// and when the events of all folders are lost while it reads, which drops the folder (from one more
// listing).
TEST_F(FolderNames, ALookupAnswersWithTheChangesMadeWhileItListed) {
    struct Back {
        ~Back() {
            platform::setFolderListedObserverForTests(nullptr);
            platform::setFolderNamesBoundForTests(0);
            platform::boundFolderEventsReadForTests(0);
        }
    } back;
    platform::setFolderListedObserverForTests(changeAtListings);
    const std::string tail(60, 'n');
    struct Drop {
        const char* what;
        bool exchange;
        std::size_t eventBytesRead;  // 0: as by default
        std::uint64_t listings;
    } const drops[] = {{"two other names exchanged", true, 0, 1}, {"the events lost", false, 1024, 2}};
    int folders = 0;
    for (const bool hashed : {false, true}) {
        platform::setFolderNamesBoundForTests(hashed ? 4096 : 0);
        for (const Drop& drop : drops) {
            // The name renamed to another case, and a name added, while the lookup lists the folder.
            for (const bool renamed : {true, false}) {
                SCOPED_TRACE(std::string(hashed ? "kept as hashes, " : "kept as names, ") + drop.what +
                             (renamed ? ", renamed" : ", added"));
                const std::string relative = "F" + std::to_string(folders++) + "/";
                for (int i = 0; i < 100; ++i)
                    write(relative + "file" + std::to_string(i) + tail + ".txt", "x");
                for (const char* name : {"data.txt", "a.txt", "b.txt"}) write(relative + name, name);
                const std::string folder = root_ + relative;
                g_atListings =
                    ChangesAtListings{folder, drop.exchange ? 3 : 1, drop.exchange, drop.exchange ? 0 : 100};
                platform::boundFolderEventsReadForTests(drop.eventBytesRead);
                const std::uint64_t start = listings();
                const std::string answer =
                    platform::resolvePath(folder + (renamed ? "DATA.TXT" : "NEW0.TXT"));
                platform::boundFolderEventsReadForTests(0);
                EXPECT_EQ(answer, folder + (renamed ? g_atListings.spelling : "New0.txt"));
                EXPECT_EQ(g_atListings.added, 1);
                EXPECT_EQ(listings() - start, drop.listings);
            }
        }
    }
}

// A folder without a watch (the system's limit reached) whose names change while a lookup lists it: its
// change time tells, and it is listed again, so that the lookup answers the folder as it is, whatever
// it was asked; a folder that did not change is listed once.
TEST_F(FolderNames, AFolderWithoutAWatchChangedWhileListedIsListedAgain) {
    struct Back {
        FolderNames& test;
        ~Back() {
            platform::setFolderListedObserverForTests(nullptr);
            g_changedWhileListed.clear();
            test.useWatchesAgain();
        }
    } back{*this};
    platform::allowFolderWatchesForTests(0);
    platform::setFolderListedObserverForTests(changeWhileListed);
    struct Asked {
        const char* name;
        const char* found;  // null: no such name
    } const asked[] = {{"DATA.TXT", "Data.txt"}, {"new.TXT", "New.txt"}, {"Gone.txt", nullptr}};
    for (const Asked& first : asked) {
        SCOPED_TRACE(first.name);
        const std::string relative = std::string("Unwatched") + first.name + "/";
        for (int i = 0; i < 100; ++i) write(relative + "file" + std::to_string(i) + ".txt", "x");
        write(relative + "data.txt", "d");
        write(relative + "gone.txt", "g");
        const std::string folder = root_ + relative;
        waitPastLastChange(relative);
        std::uint64_t start = listings();
        EXPECT_EQ(platform::resolvePath(folder + "FILE7.TXT"), folder + "file7.txt");
        EXPECT_EQ(listings() - start, 1u);

        start = listings();
        g_changedWhileListed = folder;
        EXPECT_EQ(platform::resolvePath(folder + first.name),
                  folder + (first.found ? first.found : first.name));
        EXPECT_TRUE(g_changedWhileListed.empty());
        EXPECT_GE(listings() - start, 2u);
        EXPECT_LE(listings() - start, 3u);
        for (const Asked& next : asked)
            EXPECT_EQ(platform::resolvePath(folder + next.name),
                      folder + (next.found ? next.found : next.name));
    }
}

// The file that another program replaces, between the lookup that found its name and the open, by the
// same name in another letter case (the new file made, then the old removed, as a save that rewrites
// its file does): the names are looked up once more, and the file is read.
TEST_F(FolderNames, AFileReplacedInAnotherCaseBeforeItsOpenIsRead) {
    ScopedGameFolder game(root_);
    for (int i = 0; i < 20; ++i) write("Save/file" + std::to_string(i) + ".txt", "x");
    write("Save/SLOT.txt", "old");
    struct Back {
        ~Back() {
            platform::setLookupObserverForTests(nullptr);
            platform::useRealPathContainmentForTests(false);
        }
    } back;
    // Each lookup tells the path it found before that is opened.
    platform::useRealPathContainmentForTests(true);
    static std::string folder;
    folder = root_ + "Save/";
    platform::setLookupObserverForTests([](const std::string& relative) {
        if (relative != "Save/SLOT.txt") return;
        std::ofstream(folder + "slot.TXT") << "new";
        ::unlink((folder + "SLOT.txt").c_str());
    });
    std::string bytes;
    EXPECT_TRUE(platform::readFileInGameFolder("Save/Slot.txt", bytes));
    EXPECT_EQ(bytes, "new");
    EXPECT_TRUE(platform::existsInGameFolder("Save/SLOT.TXT"));
    // A file that is missing is looked up once.
    const std::uint64_t start = listings();
    EXPECT_FALSE(platform::readFileInGameFolder("Save/Missing.txt", bytes));
    EXPECT_EQ(listings(), start);
}

// Another program that changes a folder as fast as the game applies its changes: each lookup applies
// the changes queued when it began, and ends.
int g_madeWhileRead = 0;
std::string g_madeIn;

void makeAFileAtEachRead(std::vector<platform::RawFolderEvent>&) {
    if (g_madeIn.empty() || g_madeWhileRead >= 1000) return;
    std::ofstream(g_madeIn + "Storm" + std::to_string(g_madeWhileRead++) + ".txt") << "s";
}

TEST_F(FolderNames, AStormOfChangesDoesNotHoldALookup) {
    struct Back {
        ~Back() {
            platform::setFolderEventsOrderForTests(nullptr);
            g_madeIn.clear();
            g_madeWhileRead = 0;
        }
    } back;
    write("Storm/a.txt", "a");
    const std::string folder = root_ + "Storm/";
    EXPECT_EQ(platform::resolvePath(folder + "A.TXT"), folder + "a.txt");
    platform::setFolderEventsOrderForTests(makeAFileAtEachRead);
    g_madeIn = folder;
    std::ofstream(folder + "First.txt") << "f";
    const std::uint64_t start = listings();
    for (int k = 0; k < 5; ++k) {
        const int before = g_madeWhileRead;
        EXPECT_EQ(platform::resolvePath(folder + "A.TXT"), folder + "a.txt");
        EXPECT_LE(g_madeWhileRead - before, 2);
    }
    EXPECT_EQ(platform::resolvePath(folder + "STORM2.TXT"), folder + "Storm2.txt");
    EXPECT_EQ(listings(), start);
}

// More events queued than a lookup applies: every watch ends, and each folder is listed once more.
TEST_F(FolderNames, MoreEventsQueuedThanALookupTakesListTheFolderOnce) {
    struct Back {
        ~Back() { platform::boundFolderEventsReadForTests(0); }
    } back;
    write("Kept/a.txt", "a");
    const std::string folder = root_ + "Kept/";
    EXPECT_EQ(platform::resolvePath(folder + "A.TXT"), folder + "a.txt");
    platform::boundFolderEventsReadForTests(512);
    for (int i = 0; i < 40; ++i) std::ofstream(folder + "New" + std::to_string(i) + ".txt") << "n";
    const std::uint64_t start = listings();
    const std::uint64_t eventsBefore = events();
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(platform::resolvePath(folder + "A.TXT"), folder + "a.txt");
        EXPECT_EQ(platform::resolvePath(folder + "NEW39.TXT"), folder + "New39.txt");
    }
    EXPECT_EQ(listings() - start, 1u);
    EXPECT_EQ(events(), eventsBefore);
}

// Two lookups that list one folder at once, on two threads: the second, started while the first lists
// the folder, follows the changes told while it reads as the first does, and the first keeps its
// listing.
class FolderNamesThreads : public TempFolderTest {};

struct TwoListings {
    std::string folder;
    int calls = 0;
    std::string secondAnswer;
};
TwoListings g_twoListings;

void listOnAnotherThreadMeanwhile() {
    TwoListings& two = g_twoListings;
    const int call = ++two.calls;
    if (call == 1) {
        // The first lookup has read the names: another program renames the file, and another thread
        // looks it up, listing the folder too.
        ::rename((two.folder + "data.txt").c_str(), (two.folder + "Data.txt").c_str());
        std::thread second([&] { two.secondAnswer = platform::resolvePath(two.folder + "DATA.TXT"); });
        second.join();
    } else if (call == 2) {
        // The second lookup has read the names: another rename.
        ::rename((two.folder + "Data.txt").c_str(), (two.folder + "data.TXT").c_str());
    }
}

TEST_F(FolderNamesThreads, TwoLookupsListingOneFolderAtOnceAnswerWithTheChangesMeanwhile) {
    struct Back {
        ~Back() { platform::setFolderListedObserverForTests(nullptr); }
    } back;
    for (int i = 0; i < 100; ++i) write("Data/file" + std::to_string(i) + ".txt", "x");
    write("Data/data.txt", "d");
    g_twoListings = TwoListings{root_ + "Data/", 0, {}};
    platform::setFolderListedObserverForTests(listOnAnotherThreadMeanwhile);
    const std::uint64_t start = platform::folderListingsForLookups();
    EXPECT_EQ(platform::resolvePath(g_twoListings.folder + "DATA.TXT"), g_twoListings.folder + "data.TXT");
    EXPECT_EQ(g_twoListings.secondAnswer, g_twoListings.folder + "data.TXT");
    EXPECT_EQ(g_twoListings.calls, 2);
    platform::setFolderListedObserverForTests(nullptr);
    EXPECT_EQ(platform::resolvePath(g_twoListings.folder + "Data.Txt"), g_twoListings.folder + "data.TXT");
    EXPECT_EQ(platform::resolvePath(g_twoListings.folder + "FILE7.TXT"), g_twoListings.folder + "file7.txt");
    EXPECT_EQ(platform::folderListingsForLookups() - start, 2u);
}

// A listing that fails part-way (a disk error) keeps nothing: the names after the failure are never
// answered missing from memory, and the folder is listed again at the next lookup.
TEST_F(FolderNames, AListingThatFailsPartWayKeepsNothing) {
    for (int i = 0; i < 50; ++i) write("Data/file" + std::to_string(i) + ".txt", "x");
    const std::string folder = root_ + "Data/";
    struct Back {
        ~Back() { platform::failFolderListingsForTests(SIZE_MAX); }
    } back;
    platform::failFolderListingsForTests(10);
    const std::uint64_t start = listings();
    for (int k = 0; k < 2; ++k) {
        EXPECT_FALSE(platform::fileExists(folder + "FILE40.TXT"));
        EXPECT_FALSE(platform::fileExists(folder + "FILE3.TXT"));
    }
    EXPECT_EQ(listings() - start, 4u);

    platform::failFolderListingsForTests(SIZE_MAX);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(platform::resolvePath(folder + "FILE40.TXT"), folder + "file40.txt");
        EXPECT_EQ(platform::resolvePath(folder + "FILE3.TXT"), folder + "file3.txt");
    }
    EXPECT_EQ(listings() - start, 5u);
}

// Two names whose kept hashes both match, in a folder kept as hashes (the hashes narrowed so that such
// a pair is found by trying names): another program removes one, and the other is still found.
TEST_F(FolderNames, NamesWhoseHashesMatchAreNotTakenForEachOther) {
    struct Back {
        ~Back() {
            platform::narrowKeptNameHashesForTests(0);
            platform::setFolderNamesBoundForTests(0);
        }
    } back;
    platform::narrowKeptNameHashesForTests(10);
    platform::setFolderNamesBoundForTests(4096);
    const auto pictureName = [](int i) {
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%08d.PNG", i);
        return std::string(name);
    };
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> seen;
    std::string kept, removed;
    for (int i = 0; i < 1000000 && removed.empty(); ++i) {
        const std::string name = pictureName(i);
        const auto inserted = seen.emplace(platform::keptNameHashesForTests(name), name);
        if (!inserted.second) {
            kept = inserted.first->second;
            removed = name;
        }
    }
    ASSERT_FALSE(removed.empty());
    const auto lower = [](std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    const std::string tail(60, 'n');
    for (int i = 0; i < 200; ++i) write("Pics/Picture" + std::to_string(i) + tail + ".png", "p");
    write("Pics/" + kept, "k");
    write("Pics/" + removed, "r");
    const std::string folder = root_ + "Pics/";
    const std::uint64_t start = listings();
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(platform::resolvePath(folder + lower(kept)), folder + kept);
        EXPECT_EQ(platform::resolvePath(folder + lower(removed)), folder + removed);
    }
    EXPECT_EQ(listings() - start, 1u);

    fs::remove(folder + removed);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(platform::resolvePath(folder + lower(kept)), folder + kept);
        EXPECT_FALSE(platform::fileExists(folder + lower(removed)));
    }
    EXPECT_EQ(listings() - start, 2u);
}

// The create of "Between.txt" in another folder, moved to just after the first folder moved in the
// events read, between the two halves of an exchange, as the kernel queues it when that folder changes
// at the same time.
bool g_movedBetween = false;

void putOtherFolderEventBetween(std::vector<platform::RawFolderEvent>& events) {
    const auto named = [](const char* name) {
        return [name](const platform::RawFolderEvent& event) { return event.name == name; };
    };
    const auto created = std::find_if(events.begin(), events.end(), named("Between.txt"));
    if (created == events.end()) return;
    const platform::RawFolderEvent between = *created;
    events.erase(created);
    const auto self = std::find_if(events.begin(), events.end(), [](const platform::RawFolderEvent& event) {
        return (event.mask & IN_MOVE_SELF) != 0;
    });
    g_movedBetween = self != events.end();
    events.insert(self == events.end() ? self : self + 1, between);
}

// Two kept folders exchanged (renameat2 with RENAME_EXCHANGE, as tools that swap a rebuilt folder into
// place do): the moved folders' own events come between the two halves, and maybe another folder's
// too. Each name is found in its new place, and both folders are listed once again (the parent looks
// for the name it is unsure of).
TEST_F(FolderNames, TwoKeptFoldersExchangedAreFoundInTheirNewPlaces) {
    struct Back {
        ~Back() { platform::setFolderEventsOrderForTests(nullptr); }
    } back;
    for (const bool eventBetween : {false, true}) {
        SCOPED_TRACE(eventBetween ? "another folder's event between the halves" : "the kernel's order");
        const std::string parent = root_ + (eventBetween ? "With/" : "Without/");
        const std::string other = root_ + (eventBetween ? "OtherWith/" : "OtherWithout/");
        write((eventBetween ? "With/" : "Without/") + std::string("Alpha/a.txt"), "a");
        write((eventBetween ? "With/" : "Without/") + std::string("Beta/b.txt"), "b");
        write((eventBetween ? "OtherWith/" : "OtherWithout/") + std::string("o.txt"), "o");
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(platform::resolvePath(parent + "ALPHA/A.TXT"), parent + "Alpha/a.txt");
            EXPECT_EQ(platform::resolvePath(parent + "BETA/B.TXT"), parent + "Beta/b.txt");
            EXPECT_EQ(platform::resolvePath(other + "O.TXT"), other + "o.txt");
        }
        const std::uint64_t start = listings();
        g_movedBetween = false;
        if (eventBetween) {
            platform::setFolderEventsOrderForTests(putOtherFolderEventBetween);
            std::ofstream(other + "Between.txt") << "n";
        }
        ASSERT_EQ(renameat2(AT_FDCWD, (parent + "Alpha").c_str(), AT_FDCWD, (parent + "Beta").c_str(),
                            RENAME_EXCHANGE),
                  0);
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(platform::resolvePath(parent + "BETA/A.TXT"), parent + "Beta/a.txt");
            EXPECT_EQ(platform::resolvePath(parent + "ALPHA/B.TXT"), parent + "Alpha/b.txt");
            EXPECT_FALSE(platform::fileExists(parent + "ALPHA/A.TXT"));
            EXPECT_FALSE(platform::fileExists(parent + "BETA/B.TXT"));
            if (eventBetween) {
                EXPECT_EQ(platform::resolvePath(other + "BETWEEN.TXT"), other + "Between.txt");
            }
        }
        EXPECT_EQ(g_movedBetween, eventBetween);
        EXPECT_EQ(listings() - start, 2u);
        platform::setFolderEventsOrderForTests(nullptr);
    }
}

// A folder whose names pass the bound keeps their hashes and positions: a name in another case, or a
// missing one, is found without listing the folder again, and names added, removed or renamed, by the
// program or by another, are followed without a listing too.
TEST_F(FolderNames, AFolderPastTheBoundFollowsItsChangesWithoutAListing) {
    ScopedGameFolder game(root_);
    platform::setFolderNamesBoundForTests(4096);
    struct BoundBack {
        ~BoundBack() { platform::setFolderNamesBoundForTests(0); }
    } boundBack;
    const std::string tail(60, 'n');
    const auto picture = [&](int i) { return "Pics/Picture" + std::to_string(i) + tail + ".png"; };
    for (int i = 0; i < 300; ++i) write(picture(i), "p");
    write("Pics/dup.png", "lower");
    write("Pics/DUP.PNG", "upper");
    write("Pics/big.txt", "b");
    std::string bytes;
    const std::uint64_t start = listings();
    for (int k = 0; k < 3; ++k) {
        for (int i : {0, 7, 150, 299}) {
            const std::string asked = "Pics/PICTURE" + std::to_string(i) + tail + ".PNG";
            EXPECT_EQ(platform::resolvePathInGameFolder(asked), root_ + picture(i));
        }
        EXPECT_TRUE(platform::readFileInGameFolder("Pics/Dup.Png", bytes));
        EXPECT_EQ(bytes, "upper");  // the first in byte order
        EXPECT_FALSE(platform::existsInGameFolder("Pics/missing.png"));
        EXPECT_EQ(platform::resolvePathInGameFolder("Pics/BIG.TXT"), root_ + "Pics/big.txt");
    }
    EXPECT_EQ(listings() - start, 1u);

    // The program's own new file is kept by name; a name it removes is taken out of the hashes, and
    // its twin in another case is answered.
    ASSERT_TRUE(platform::writeFileInGameFolder("Pics/Written.png", "w"));
    EXPECT_TRUE(platform::readFileInGameFolder("Pics/WRITTEN.PNG", bytes));
    EXPECT_EQ(bytes, "w");
    ASSERT_TRUE(platform::removeFileInGameFolder("Pics/DUP.PNG"));
    EXPECT_TRUE(platform::readFileInGameFolder("Pics/Dup.Png", bytes));
    EXPECT_EQ(bytes, "lower");

    // Another program's changes.
    renameOutside("Pics/big.txt", "Pics/Big.txt");
    EXPECT_EQ(platform::resolvePathInGameFolder("Pics/BIG.TXT"), root_ + "Pics/Big.txt");
    fs::remove(root_ + picture(7));
    EXPECT_FALSE(platform::existsInGameFolder("Pics/PICTURE7" + tail + ".PNG"));
    std::ofstream(root_ + "Pics/Outside.png") << "o";
    EXPECT_TRUE(platform::existsInGameFolder("Pics/OUTSIDE.png"));
    renameOutside("Pics/Big.txt", "Pics/bIG.txt");
    EXPECT_EQ(platform::resolvePathInGameFolder("Pics/BIG.TXT"), root_ + "Pics/bIG.txt");
    EXPECT_TRUE(platform::readFileInGameFolder("Pics/Big.Txt", bytes));
    EXPECT_EQ(bytes, "b");
    EXPECT_EQ(listings() - start, 1u);
}

// Events lost to an overflow of the kernel's queue, and a folder moved away, each cost one listing.
TEST_F(FolderNames, AnOverflowOrAFolderMovedAwayListsOnce) {
    write("Kept/a.txt", "a");
    write("Kept/x", "");
    const std::string kept = root_ + "Kept/";
    EXPECT_EQ(platform::resolvePath(kept + "A.TXT"), kept + "a.txt");
    std::uint64_t start = listings();

    long queued = 0;
    if (FILE* limit = fopen("/proc/sys/fs/inotify/max_queued_events", "r")) {
        if (fscanf(limit, "%ld", &queued) != 1) queued = 0;
        fclose(limit);
    }
    // A name linked and removed again, two events each time, until the queue has run over.
    if (queued > 0 && queued <= (1 << 20)) {
        for (long i = 0; i <= queued / 2; ++i) {
            ASSERT_EQ(link((kept + "x").c_str(), (kept + "y").c_str()), 0);
            ASSERT_EQ(unlink((kept + "y").c_str()), 0);
        }
        std::ofstream(kept + "After.txt") << "n";
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(platform::resolvePath(kept + "A.TXT"), kept + "a.txt");
            EXPECT_EQ(platform::resolvePath(kept + "AFTER.txt"), kept + "After.txt");
        }
        EXPECT_EQ(listings() - start, 1u);
    }

    start = listings();
    renameOutside("Kept", "Moved");
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(platform::resolvePath(root_ + "Moved/A.TXT"), root_ + "Moved/a.txt");
    EXPECT_EQ(listings() - start, 1u);
}

// Where no watch can be set (the system's limit reached) the folder keeps nothing: each lookup lists
// it, and so a change from outside is seen all the same. A watch is tried again after some lookups, not
// at each one.
TEST_F(FolderNames, AFolderWithoutAWatchIsListedAtEachLookup) {
    write("One/a.txt", "a");
    write("Two/b.txt", "b");
    struct WatchesBack {
        ~WatchesBack() { platform::allowFolderWatchesForTests(SIZE_MAX); }
    } watchesBack;
    platform::allowFolderWatchesForTests(1);
    waitPastLastChange("One");
    waitPastLastChange("Two");
    const std::uint64_t start = listings();
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(platform::resolvePath(root_ + "One/A.TXT"), root_ + "One/a.txt");
        EXPECT_EQ(platform::resolvePath(root_ + "Two/B.TXT"), root_ + "Two/b.txt");
    }
    EXPECT_EQ(listings() - start, 1u + 3u);
    renameOutside("Two/b.txt", "Two/c.TXT");
    waitPastLastChange("Two");
    EXPECT_EQ(platform::resolvePath(root_ + "Two/C.txt"), root_ + "Two/c.TXT");
    EXPECT_EQ(listings() - start, 1u + 4u);

    // Watches to be had again: the folder is kept once a watch is tried again, some lookups later.
    platform::allowFolderWatchesForTests(SIZE_MAX);
    int listed = 0;
    for (int k = 0; k < 1000; ++k) {
        const std::uint64_t before = listings();
        EXPECT_EQ(platform::resolvePath(root_ + "Two/C.txt"), root_ + "Two/c.TXT");
        if (listings() == before) break;
        ++listed;
    }
    EXPECT_GT(listed, 4);
    EXPECT_LT(listed, 1000);
    const std::uint64_t kept = listings();
    for (int k = 0; k < 3; ++k) EXPECT_EQ(platform::resolvePath(root_ + "Two/C.txt"), root_ + "Two/c.TXT");
    EXPECT_EQ(listings(), kept);
}

// The share of watches is a quarter of the smallest limit that holds for the process: inside a user
// namespace its own (/proc/sys/user/max_inotify_watches) may be below the initial namespace's
// (fs.inotify.max_user_watches). A file that cannot be read or holds no count says nothing.
TEST_F(FolderNames, TheWatchShareComesFromTheSmallestLimitThatHolds) {
    const struct {
        const char* userNamespace;  // null: no such file
        const char* initial;
        std::size_t share;
    } cases[] = {
        {"1000\n", "524288\n", 250},   // a user namespace with a smaller limit
        {"524288\n", "8192\n", 2048},  // the initial namespace's is smaller
        {nullptr, "65536\n", 16384},   // a kernel without per-namespace limits
        {"junk", "400\n", 100},
        {"-1\n", nullptr, 2048},  // nothing to go by: the kernel's old default, 8192
        {"3\n", "100\n", 0},      // under 4: no watch is taken
    };
    for (const auto& each : cases) {
        std::vector<std::string> files;
        for (const auto& [name, text] :
             {std::pair{"user", each.userNamespace}, std::pair{"fs", each.initial}}) {
            files.push_back(root_ + name);
            fs::remove(files.back());
            if (text != nullptr) std::ofstream(files.back()) << text;
        }
        EXPECT_EQ(platform::folderWatchShareForTests(files), each.share)
            << (each.userNamespace ? each.userNamespace : "none") << " / "
            << (each.initial ? each.initial : "none");
    }
}

// More folders than a few hundred read in rotation, as a big game reads its folders each frame: each is
// listed once.
TEST_F(FolderNames, ThreeHundredFoldersReadInRotationAreListedOnce) {
    constexpr int kFolders = 300;
    for (int i = 0; i < kFolders; ++i) write("F" + std::to_string(i) + "/Name.txt", "n");
    const std::uint64_t start = listings();
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < kFolders; ++i) {
            const std::string folder = root_ + "F" + std::to_string(i) + "/";
            ASSERT_EQ(platform::resolvePath(folder + "NAME.TXT"), folder + "Name.txt");
        }
    }
    EXPECT_EQ(listings() - start, static_cast<std::uint64_t>(kFolders));
}

// Changes made by the program itself are seen whatever the folder's time says: each is put back to an
// old time here.
TEST_F(FolderNames, TheProgramsOwnChangesAreSeenAtOnce) {
    ScopedGameFolder game(root_);
    write("Data/one.txt", "1");
    ageFolder("Data");
    EXPECT_FALSE(platform::fileExists("data/NEW.txt"));

    ASSERT_TRUE(platform::writeFileInGameFolder("Data/New.txt", "n"));
    ageFolder("Data");
    EXPECT_TRUE(platform::fileExists("data/NEW.txt"));
    std::string bytes;
    EXPECT_TRUE(platform::readFileInGameFolder("DATA/new.TXT", bytes));
    EXPECT_EQ(bytes, "n");

    EXPECT_EQ(platform::renameNoReplace("Data/New.txt", "Data/Moved.txt"), platform::RenameResult::Done);
    ageFolder("Data");
    EXPECT_FALSE(platform::existsInGameFolder("data/new.TXT"));
    EXPECT_TRUE(platform::existsInGameFolder("data/MOVED.txt"));

    ASSERT_TRUE(platform::removeFileInGameFolder("Data/Moved.txt"));
    ageFolder("Data");
    EXPECT_FALSE(platform::existsInGameFolder("data/MOVED.txt"));

    ASSERT_TRUE(platform::makeDirectoryInGameFolder("Data/Sub"));
    ageFolder("Data");
    EXPECT_TRUE(platform::directoryExists("DATA/SUB"));
    ASSERT_TRUE(platform::appendFileInGameFolder("Data/Log.txt", "l", ""));
    ageFolder("Data");
    EXPECT_TRUE(platform::fileExists("data/LOG.TXT"));
}

}  // namespace
