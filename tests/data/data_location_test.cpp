// The start-up search for the game data: archive kinds by header, and the archive information file.
#include "data/data_location.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "data/archive_file.h"
#include "data/scratch_folder.h"
#include "support/archive_builder.h"
#include "support/named_pipe_trap.h"

namespace {

std::vector<uint8_t> archiveWith(uint16_t formatVersion, uint16_t programVersion) {
    ArchiveBuildOptions o;
    o.formatVersion = formatVersion;
    o.programVersion = programVersion;
    return buildArchive(ArchiveNode::folder("", {ArchiveNode::file("a.txt", {1})}), o);
}

TEST(ProbeArchiveVersion, Kinds) {
    ScratchFolder scratch;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int kind;
    };
    auto shortArchive = archiveWith(8, 300);
    shortArchive.resize(10);  // the flags lie beyond: read as zero
    const Case cases[] = {
        {"program version 0", archiveWith(8, 0), ArchiveKindProgram0},
        {"program version 300", archiveWith(8, 300), ArchiveKindProgram300},
        {"program version 314", archiveWith(8, 314), ArchiveKindProgram314},
        {"other program version", archiveWith(8, 200), ArchiveKindUnknownProgram},
        {"format version 7", archiveWith(7, 0), ArchiveKindOtherFormat},
        {"not an archive", {'P', 'K', 3, 4, 0, 0}, ArchiveKindNotArchive},
        {"empty file", {}, ArchiveKindNotArchive},
        {"10-byte archive", shortArchive, ArchiveKindProgram0},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(writeBytesToFile(scratch / "Data.zelk", c.bytes));
        EXPECT_EQ(probeArchiveVersion(scratch / "Data.zelk"), c.kind) << c.what;
    }

    // No archive file: the folder without the extension decides.
    EXPECT_EQ(probeArchiveVersion(scratch / "Game.zelk"), ArchiveKindDataMissing);
    scratch.write("Game/BasicData/Game.dat", "x");
    EXPECT_EQ(probeArchiveVersion(scratch / "Game.zelk"), ArchiveKindUnpackedFolder);
    // A name with a dot before the extension is cut at the last dot.
    scratch.write("My.Game/x", "x");
    EXPECT_EQ(probeArchiveVersion(scratch / "My.Game.zelk"), ArchiveKindUnpackedFolder);
    // Letter case does not matter when the exact name is missing.
    ASSERT_TRUE(writeBytesToFile(scratch / "upper.ZELK", archiveWith(8, 314)));
    EXPECT_EQ(probeArchiveVersion(scratch / "Upper.zelk"), ArchiveKindProgram314);
    // A folder named like the archive is not an archive.
    scratch.write("Other.zelk/x", "x");
    EXPECT_EQ(probeArchiveVersion(scratch / "Other.zelk"), ArchiveKindDataMissing);
}

// Start-up probes only regular files inside the game folder: a named pipe named like the archive or
// the information file must not hold the start, and a link out of the folder is not read.
TEST(ProbeArchiveVersion, NeitherWaitsOnAPipeNorFollowsALinkOut) {
    ScratchFolder scratch;
    ScratchFolder outside;  // the game folder is now this one; scratch lies outside it
    ASSERT_TRUE(writeBytesToFile(scratch / "Real.zelk", archiveWith(8, 314)));
    ASSERT_TRUE(writeBytesToFile(scratch / "List.bin", buildArchiveInfoFile("outside key", 2, 77)));
    std::filesystem::create_symlink(scratch / "Real.zelk", outside / "Linked.zelk");
    std::filesystem::create_symlink(scratch / "List.bin", outside / "List.bin");
    EXPECT_EQ(probeArchiveVersion(outside / "Linked.zelk"), ArchiveKindDataMissing);
    std::string extension = ".zelk";
    EXPECT_EQ(findGameDataLocation(-1, outside.path() + "/", "Data/", extension), "");
    std::filesystem::remove(outside / "List.bin");

    NamedPipeTrap trap({outside / "Piped.zelk", outside / "List.bin"});
    ASSERT_TRUE(trap.made());
    trap.arm(60000);
    EXPECT_EQ(probeArchiveVersion(outside / "Piped.zelk"), ArchiveKindDataMissing);
    EXPECT_EQ(findGameDataLocation(-1, outside.path() + "/", "Data/", extension), "");
    trap.disarm();
    EXPECT_FALSE(trap.hadToStepIn()) << "the start-up probe blocked opening a named pipe";
}

TEST(ProbeArchiveVersion, BuiltInKeysOpenTheirKinds) {
    ScratchFolder scratch;
    const int versions[] = {0, 300, 314};
    for (int i = 0; i < 3; ++i) {
        const int kind = ArchiveKindProgram0 + i;
        const std::string key = builtInArchiveKeyText(kind);
        ArchiveBuildOptions o;
        o.programVersion = static_cast<uint16_t>(versions[i]);
        o.keyText = key.c_str();
        ASSERT_TRUE(writeBytesToFile(
            scratch / "Data.zelk", buildArchive(ArchiveNode::folder("", {ArchiveNode::file("a", {1})}), o)));
        EXPECT_EQ(probeArchiveVersion(scratch / "Data.zelk"), kind);
        EXPECT_NE(ArchiveFile::open(scratch / "Data.zelk", key.c_str(), false), nullptr) << kind;
        EXPECT_EQ(ArchiveFile::open(scratch / "Data.zelk",
                                    builtInArchiveKeyText(kind == 12 ? 10 : kind + 1).c_str(), false),
                  nullptr)
            << kind;
    }
}

TEST(FindGameDataLocation, InformationFile) {
    ScratchFolder scratch;
    const std::string exe = scratch.path() + "/";
    std::string extension = ".zelk";
    // Nothing in any of the 40 places: empty key, extension unchanged.
    EXPECT_EQ(findGameDataLocation(-1, exe, "Data/", extension), "");
    EXPECT_EQ(extension, ".zelk");

    // Next to the executable; the extension comes from the file.
    ASSERT_TRUE(writeBytesToFile(exe + "List.bin", buildArchiveInfoFile("the game's key", 2, 77)));
    EXPECT_EQ(findGameDataLocation(-1, exe, "Data/", extension), "the game's key");
    EXPECT_EQ(extension, ".pak");

    // Base names are tried before extensions: "Game" with any extension wins over "List".
    ASSERT_TRUE(writeBytesToFile(exe + "Game.resource", buildArchiveInfoFile("first base name", 0, 3)));
    EXPECT_EQ(findGameDataLocation(-1, exe, "Data/", extension), "first base name");
    EXPECT_EQ(extension, ".zelk");

    // In the data folder (mode 0), with the longest key text; the name's letter case does not matter.
    const std::string longKey(63, 'k');
    scratch.write("Data/x", "");
    ASSERT_TRUE(writeBytesToFile(exe + "Data/basicdata2.CONTENT", buildArchiveInfoFile(longKey, 7, 200)));
    EXPECT_EQ(findGameDataLocation(0, exe, "Data/", extension), longKey);
    EXPECT_EQ(extension, ".resource");

    // A damaged file (check byte wrong, or cut short) gives nothing and leaves the extension alone.
    auto damaged = buildArchiveInfoFile("key", 3, 9);
    damaged[ArchiveInfoLayout::BlockOffset + ArchiveInfoLayout::Check] ^= 1;
    ASSERT_TRUE(writeBytesToFile(exe + "Data/Game.zelk", damaged));
    EXPECT_EQ(findGameDataLocation(0, exe, "Data/", extension), "");
    EXPECT_EQ(extension, ".resource");
    damaged = buildArchiveInfoFile("key", 3, 9);
    damaged.resize(100);
    ASSERT_TRUE(writeBytesToFile(exe + "Data/Game.zelk", damaged));
    EXPECT_EQ(findGameDataLocation(0, exe, "Data/", extension), "");
}

}  // namespace
