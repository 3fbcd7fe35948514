/*
 * Runs the file layer over a real scratch folder, then over a small in-memory archive that is
 * plugged in through ArchiveHooks and claims paths by name. Handles, finds and raw streams are
 * each opened, used past their end or after closing, and checked for the value that signals
 * failure. The layer's settings belong to the process: the hooks, the archive priority, the
 * extension and key, and the g_streamFunctions table. A test that changes them therefore sets them
 * back in its last lines, and new tests must do the same.
 */
#include "data/file_layer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "data/disk_stream.h"
#include "data/file_size_limits.h"
#include "data/scratch_folder.h"

namespace {

TEST(FileLayer, ReadsWholeFileAndReportsMissingFiles) {
    ScratchFolder dir;
    dir.write("Data/BasicData/Game.dat", "hello world");
    std::string path = dir / "Data/BasicData/Game.dat";

    EXPECT_EQ(getDataFileSize(path.c_str()), 11);
    int handle = openDataFile(path.c_str(), 0);
    ASSERT_NE(handle, 0);
    // Zero filled, so the eleven bytes read are followed by a terminator for the string comparison
    // below.
    char buffer[32] = {};
    EXPECT_EQ(readDataFile(buffer, 100, handle), 11);  // cut at the end of the file
    EXPECT_STREQ(buffer, "hello world");
    // At the end of the file a read gives 0, which keeps it apart from the -1 of a stale handle
    // further down.
    EXPECT_EQ(readDataFile(buffer, 1, handle), 0);
    EXPECT_EQ(closeDataFile(handle), 0);
    // A closed handle is stale and fails quietly; numbers are not reused.
    EXPECT_EQ(closeDataFile(handle), -1);
    EXPECT_EQ(readDataFile(buffer, 1, handle), -1);
    int next = openDataFile(path.c_str(), 0);
    EXPECT_GT(next, handle);
    closeDataFile(next);

    std::string missing = dir / "Data/nothing.dat";
    // The two failure values differ: a size query answers -1 because 0 is a possible size, while
    // an open answers 0 because no valid handle is 0.
    EXPECT_EQ(getDataFileSize(missing.c_str()), -1);
    EXPECT_EQ(openDataFile(missing.c_str(), 0), 0);
    EXPECT_EQ(openDataFile((dir / "Data").c_str(), 0), 0);  // a folder is not a file
    std::string whole;
    EXPECT_EQ(readWholeDataFile(missing.c_str(), whole, 100), WholeFileRead::Missing);
    EXPECT_EQ(readWholeDataFile(path.c_str(), whole, 100), WholeFileRead::Done);
    EXPECT_EQ(whole, "hello world");
    // A reused buffer holds exactly the file afterwards, whether it was longer or shorter before,
    // and nothing after a failed read.
    for (std::string before : {std::string(40, 'x'), std::string("abc")}) {
        // The limit of 11 is exactly the file's size, so the limit is inclusive.
        EXPECT_EQ(readWholeDataFile(path.c_str(), before, 11), WholeFileRead::Done);
        EXPECT_EQ(before, "hello world");
    }
    EXPECT_EQ(readWholeDataFile(missing.c_str(), whole, 100), WholeFileRead::Missing);
    EXPECT_EQ(whole, "");
    // Failed opens and whole-file reads must leave no handle behind; a leak in any step above
    // would show here.
    EXPECT_EQ(openDataFileCount(), 0);
}

TEST(FileLayer, BackslashesAndLetterCaseFindTheFile) {
    ScratchFolder dir;
    dir.write("Data/MapData/Map001.mps", "abc");
    for (const char* relative : {"Data/MapData/Map001.mps", "Data\\MapData\\Map001.mps",
                                 "data/mapdata/MAP001.MPS", "Data//MapData/./Map001.mps"}) {
        std::string path = dir / relative;
        // Only one file was written, so a size of 3 proves that each spelling led to it:
        // backslashes, other letter case, a doubled separator and a "." step.
        EXPECT_EQ(getDataFileSize(path.c_str()), 3) << relative;
    }
}

TEST(FileLayer, FindMatchesPatternsWithoutRegardToCase) {
    ScratchFolder dir;
    dir.write("Data/a.txt", "1");
    dir.write("Data/B.TXT", "22");
    dir.write("Data/c.png", "333");
    DataFileInfo info;
    std::intptr_t find = findFirstDataFile((dir / "Data/*.txt").c_str(), &info);
    ASSERT_GE(find, 0);
    // The first find already delivers a match in info, so its name is taken before the loop asks
    // for the next one. Starting with findNextDataFile would lose it.
    std::vector<std::string> names{info.name};
    while (findNextDataFile(find, &info) == 0) names.push_back(info.name);
    EXPECT_EQ(closeDataFileFind(find), 0);
    // Matches may come in any order, so they are sorted first. The sort compares bytes, which puts
    // the capital B before the small a.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"B.TXT", "a.txt"}));

    find = findFirstDataFile((dir / "data\\C.PNG").c_str(), &info);
    ASSERT_GE(find, 0);
    // The name comes back as it is spelled on disk, not as the pattern spelled it.
    EXPECT_EQ(info.name, "c.png");
    EXPECT_EQ(info.size, 3);
    EXPECT_EQ(info.isDirectory, 0);
    closeDataFileFind(find);
    EXPECT_EQ(findFirstDataFile((dir / "Data/*.ogg").c_str(), nullptr), -1);
    dir.write("Data/a[1].png", "x");
    // Square brackets in a pattern are plain characters. Read as a wildcard set, A[1].PNG would
    // look for a1.png and miss this file.
    find = findFirstDataFile((dir / "Data/A[1].PNG").c_str(), &info);
    EXPECT_GE(find, 0);
    EXPECT_EQ(info.name, "a[1].png");
    closeDataFileFind(find);
    // A folder that does not exist gives the same -1 as a pattern without a match, and the info
    // pointer may be null.
    EXPECT_EQ(findFirstDataFile((dir / "Nope/*").c_str(), nullptr), -1);
}

TEST(FileLayer, DiskStreamSeekClampsAndEndFlag) {
    ScratchFolder dir;
    dir.write("f.bin", "0123456789");
    StreamValue s = diskStreamOpen((dir / "f.bin").c_str(), 0, 1, 0);
    ASSERT_NE(s, 0u);
    // Origin 0 counts from the start, 1 from the current position and 2 from the end. A target
    // outside the file still succeeds but is clamped: 100 becomes 10, and 10 - 100 becomes 0. Only
    // an unknown origin such as 7 fails.
    EXPECT_EQ(diskStreamSeek(s, 100, 0), 0);
    EXPECT_EQ(diskStreamTell(s), 10);
    EXPECT_EQ(diskStreamSeek(s, -100, 1), 0);
    EXPECT_EQ(diskStreamTell(s), 0);
    EXPECT_EQ(diskStreamSeek(s, 0, 7), -1);
    char buf[8];
    // Twenty bytes are asked for and ten are there, which makes two whole elements of four. The
    // position stops at 8, and the last two bytes stay unread.
    EXPECT_EQ(diskStreamRead(buf, 4, 5, s), 2u);  // only whole elements
    EXPECT_EQ(diskStreamTell(s), 8);
    EXPECT_EQ(diskStreamEndTest(s), 0);
    // Two bytes are left, too few for one element. This read raises the end flag, while the
    // shorter-than-asked read before it did not, so the flag cannot be worked out from the return
    // value alone.
    EXPECT_EQ(diskStreamRead(buf, 4, 1, s), 0u);
    EXPECT_EQ(diskStreamEndTest(s), -1);
    EXPECT_EQ(diskStreamRead(buf, 0, 1, s), 0u);
    // Three back from the end is position 7, and the seek also clears the end flag. The next read
    // asks for eight single bytes and gets the three that remain.
    EXPECT_EQ(diskStreamSeek(s, -3, 2), 0);
    EXPECT_EQ(diskStreamEndTest(s), 0);
    EXPECT_EQ(diskStreamRead(buf, 1, 8, s), 3u);
    EXPECT_EQ(std::string(buf, 3), "789");
    EXPECT_EQ(diskStreamArchivedTest(s), 0);
    EXPECT_EQ(diskStreamClose(s), 0);
    EXPECT_EQ(diskStreamClose(s), -1);
    // The archived test has three answers: 1 for an archive entry, 0 for a disk file and -1 for a
    // stream that is no longer open.
    EXPECT_EQ(diskStreamArchivedTest(s), -1);
}

// A stand-in archive module: claims paths whose name contains "ARC" and serves a fixed text.
struct FakeEntry {
    std::string bytes;
    // Byte offset of the next read, moved by fakeRead and fakeSeek.
    std::size_t pos = 0;
};
// Grows with each claimed open and is not shortened by fakeClose, so a handle, which is the
// entry's index plus one, stays usable after other entries come and go.
std::vector<FakeEntry> g_fakeEntries;
std::vector<std::int64_t> g_fakeDecodeLimits;  // what each open was told its caller accepts

// Notes the limit before looking at the path, so refused opens are recorded too. The count after
// the push is the handle: the first entry gets 1, which leaves 0 free to mean "not claimed".
StreamValue fakeOpen(const char* path, std::int64_t maxDecodedBytes) {
    g_fakeDecodeLimits.push_back(maxDecodedBytes);
    if (std::strstr(path, "ARC") == nullptr) return 0;
    g_fakeEntries.push_back({"from-archive"});
    return g_fakeEntries.size();
}
int fakeClose(StreamValue) {
    return 0;
}
std::int64_t fakeTell(StreamValue e) {
    return static_cast<std::int64_t>(g_fakeEntries[e - 1].pos);
}
// Uses the same three origins as the disk streams but does not clamp, so the caller must keep the
// target inside the text. Offset 0 from origin 2 gives 12, the length of "from-archive".
int fakeSeek(StreamValue e, std::int64_t off, int origin) {
    FakeEntry& f = g_fakeEntries[e - 1];
    f.pos = origin == 2 ? f.bytes.size() + off : origin == 1 ? f.pos + off : off;
    return 0;
}
// Hands out whole elements only. At position 0 of the twelve bytes, size 5 and count 4 give
// min(20, 12) / 5 = 2 elements, and the position moves to 10. The size must not be 0, since it
// divides.
std::size_t fakeRead(void* buffer, std::size_t size, std::size_t count, StreamValue e) {
    FakeEntry& f = g_fakeEntries[e - 1];
    std::size_t n = std::min(size * count, f.bytes.size() - f.pos) / size;
    std::memcpy(buffer, f.bytes.data() + f.pos, n * size);
    f.pos += n * size;
    return n;
}
// Depends on the position alone, so it answers -1 as soon as the last byte is taken, without a
// further read.
int fakeEnd(StreamValue e) {
    return g_fakeEntries[e - 1].pos >= g_fakeEntries[e - 1].bytes.size() ? -1 : 0;
}
// A claimed pattern yields one match under the find number 7, and fakeFindNext then ends the
// search. For other patterns kFindNotInArchive says that the archive has no say, which is
// different from a failed find.
std::intptr_t fakeFindFirst(const char* pattern, DataFileInfo* out) {
    if (std::strstr(pattern, "ARC") == nullptr) return kFindNotInArchive;
    out->name = "ENTRY";
    return 7;
}
int fakeFindNext(std::intptr_t, DataFileInfo*) {
    return -1;
}
int fakeFindClose(std::intptr_t) {
    return 0;
}

TEST(FileLayer, ArchiveHooksServeClaimedPathsInPriorityOrder) {
    ScratchFolder dir;
    dir.write("ARC/file.txt", "from-disk");
    std::string claimed = dir / "ARC/file.txt";
    ArchiveHooks hooks{fakeOpen, fakeClose,     fakeTell,     fakeSeek,      fakeRead,
                       fakeEnd,  fakeFindFirst, fakeFindNext, fakeFindClose, nullptr};
    setArchiveHooks(&hooks);
    std::string text;

    setArchiveFilePriority(0);  // archive first
    g_fakeDecodeLimits.clear();
    // Twelve is the length of the archive's text; the loose file of the same name has nine bytes,
    // so the size shows which source answered.
    EXPECT_EQ(getDataFileSize(claimed.c_str()), 12);
    ASSERT_EQ(readWholeDataFile(claimed.c_str(), text, 100), WholeFileRead::Done);
    EXPECT_EQ(text, "from-archive");
    int handle = openDataFile(claimed.c_str(), 0);
    EXPECT_EQ(g_streamFunctions.archivedTest(0xF0000000u), 1);  // lowest slot holds the entry
    closeDataFile(handle);
    // Each open tells the archive how much its caller accepts: nothing for a size query, the kind's
    // largest size for a whole read, the largest of any kind for a plain open.
    EXPECT_EQ(g_fakeDecodeLimits, (std::vector<std::int64_t>{0, 100, kMaxAnyDataFileBytes}));

    setArchiveFilePriority(1);  // disk first: the loose file wins
    ASSERT_EQ(readWholeDataFile(claimed.c_str(), text, 100), WholeFileRead::Done);
    EXPECT_EQ(text, "from-disk");
    std::string onlyInArchive = dir / "ARC/other.txt";
    // Nothing of this name is on disk, so with the disk asked first the archive is still the
    // fallback.
    ASSERT_EQ(readWholeDataFile(onlyInArchive.c_str(), text, 100), WholeFileRead::Done);
    EXPECT_EQ(text, "from-archive");

    DataFileInfo info;
    std::intptr_t find = findFirstDataFile(onlyInArchive.c_str(), &info);
    EXPECT_GE(find, 0);
    EXPECT_EQ(info.name, "ENTRY");
    closeDataFileFind(find);

    setArchiveFilePriority(0);
    setArchiveHooks(nullptr);
    // Priority 0 asks the archive first, but with no hooks installed the read must go on to the
    // disk.
    ASSERT_EQ(readWholeDataFile(claimed.c_str(), text, 100), WholeFileRead::Done);
    EXPECT_EQ(text, "from-disk");
}

TEST(FileLayer, SettingsAndOperationSetSwitch) {
    EXPECT_EQ(archiveExtension(), "DXA");
    setArchiveExtension("zelk");
    EXPECT_EQ(archiveExtension(), "zelk");
    // Sixty-four characters are one too many. The name is not shortened; the extension returns to
    // DXA, and 63 characters are the longest that is kept.
    setArchiveExtension(std::string(64, 'a').c_str());
    EXPECT_EQ(archiveExtension(), "DXA");
    setArchiveExtension(std::string(63, 'a').c_str());
    EXPECT_EQ(archiveExtension().size(), 63u);
    setArchiveExtension("");
    EXPECT_EQ(archiveExtension(), "DXA");

    EXPECT_EQ(archiveKeyText(), nullptr);
    // The key text is treated differently from the extension: 80 characters are cut to the first
    // 63 instead of being refused.
    setArchiveKeyText(std::string(80, 'k').c_str());
    EXPECT_EQ(std::strlen(archiveKeyText()), 63u);
    setArchiveKeyText(nullptr);
    EXPECT_EQ(archiveKeyText(), nullptr);

    // The archive-aware set is installed at start; switching access off installs the disk set.
    EXPECT_EQ(g_streamFunctions.open, archiveAwareStreamFunctions().open);
    enableArchiveAccess(0);
    // The argument and the flag run opposite ways: enableArchiveAccess(0) leaves
    // g_archiveAccessOff at 1.
    EXPECT_EQ(g_streamFunctions.open, diskStreamFunctions().open);
    enableArchiveAccess(0);  // same state: nothing changes
    EXPECT_EQ(g_archiveAccessOff, 1);
    // A caller's own table is left alone; only the switch flips.
    StreamValue (*custom)(const char*, int, int, int) = [](const char*, int, int, int) -> StreamValue {
        return 0;
    };
    // One replaced entry is enough for the table to stop counting as the default, and the switch
    // below then changes the flag without touching the table.
    g_streamFunctions.open = custom;
    EXPECT_FALSE(streamFunctionTableIsDefault());
    enableArchiveAccess(1);
    EXPECT_EQ(g_archiveAccessOff, 0);
    EXPECT_EQ(g_streamFunctions.open, custom);
    // An explicit install overwrites even a custom table. It picks the set that fits the flag, and
    // access is on again by now, so this also restores the starting state for later tests.
    installDefaultStreamFunctions();
    EXPECT_TRUE(streamFunctionTableIsDefault());
    EXPECT_EQ(g_streamFunctions.open, archiveAwareStreamFunctions().open);
}

// A relative path is the game folder's, which the table's folder slots give and which setting them
// never changes (nor the process's current folder).
TEST(FileLayer, AbsolutePathsDropDotsAndDoubleSeparators) {
    EXPECT_EQ(makeAbsoluteDataPath("/a//b/./c/../d"), "/a/b/d");
    // Two of the three ".." steps remove y and x; the third is already at the root and has no
    // effect.
    EXPECT_EQ(makeAbsoluteDataPath("\\x\\y\\..\\..\\..\\z"), "/z");
    ScratchFolder game;
    const std::string startedIn = platform::currentFolder();
    // The temporary folder may be reached through a link, and the comparisons below need its
    // resolved form.
    const std::string folder = std::filesystem::canonical(game.path()).string();
    g_streamFunctions.setCurrentFolder("/");
    std::string current;
    g_streamFunctions.getCurrentFolder(&current);
    EXPECT_EQ(current, folder);
    char buffer[8];
    g_streamFunctions.getCurrentFolderWithSize(buffer, sizeof buffer);
    // Eight bytes hold seven characters and the terminator, so a longer folder is cut to fit.
    EXPECT_EQ(std::string(buffer), folder.substr(0, 7));
    EXPECT_EQ(platform::currentFolder(), startedIn);
    EXPECT_EQ(makeAbsoluteDataPath("Data\\BasicData/Game.dat"), folder + "/Data/BasicData/Game.dat");
}

}  // namespace

namespace {

// Claims every path with a new nonzero number and stores nothing, so thousands of streams can be
// opened without any files.
StreamValue countingOpen(const char*, std::int64_t) {
    static StreamValue next = 1;
    return next++;
}
int countingClose(StreamValue) {
    return 0;
}

TEST(FileLayer, OpenFileTableHoldsAtMost32768Streams) {
    ArchiveHooks hooks{};
    hooks.openEntry = countingOpen;
    hooks.close = countingClose;
    setArchiveHooks(&hooks);
    setArchiveFilePriority(0);
    std::vector<StreamValue> streams;
    for (int i = 0; i < 32768; ++i) {
        StreamValue s = g_streamFunctions.open("any", 0, 1, 0);
        ASSERT_NE(s, 0u) << i;
        streams.push_back(s);
    }
    // A stream value is 0xF0000000 combined with its slot number, so the last of 32768 slots has
    // 32767 in its low bits. The open after it finds no slot and gives 0.
    EXPECT_EQ(streams.back(), 0xF0000000u | 32767u);
    EXPECT_EQ(g_streamFunctions.open("any", 0, 1, 0), 0u);
    // A freed slot is taken again, the lowest first.
    EXPECT_EQ(g_streamFunctions.close(streams[5]), 0);
    // Closing twice fails while the slot is free. Once the slot is taken again the old value is
    // valid again, unlike the handles of openDataFile, whose numbers are not reused.
    EXPECT_EQ(g_streamFunctions.close(streams[5]), -1);
    EXPECT_EQ(g_streamFunctions.open("any", 0, 1, 0), streams[5]);
    // Empties the table for the tests that follow; slot 5 is closed here a second time because it
    // was opened again.
    for (StreamValue s : streams) g_streamFunctions.close(s);
    setArchiveHooks(nullptr);
}

}  // namespace
