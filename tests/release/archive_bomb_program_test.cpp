// The program itself on a packed game whose archive declares gigabytes in a few hundred kilobytes: it
// ends by itself with the damaged-file message and exit status 1, within an address space far smaller
// than any of the declared sizes, as with a loose file of that size.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../data/scratch_folder.h"
#include "data/archive_format.h"
#include "program_under_limit.h"
#include "support/archive_builder.h"
#include "support/archive_encoders.h"
#include "support/runtime_harness.h"

namespace {

// Start-up takes about half of this; none of the bombs would fit.
constexpr rlim_t kAddressSpaceLimit = 400u << 20;

// The node at the path ("BasicData/Game.dat") below root, or null.
ArchiveNode* findNode(ArchiveNode& root, const std::string& path) {
    ArchiveNode* node = &root;
    size_t start = 0;
    while (node != nullptr && start <= path.size()) {
        const size_t slash = std::min(path.find('/', start), path.size());
        const std::string name = path.substr(start, slash - start);
        ArchiveNode* next = nullptr;
        for (ArchiveNode& child : node->children) {
            if (child.name == name) next = &child;
        }
        node = next;
        start = slash + 1;
    }
    return node;
}

struct Bomb {
    const char* what;
    const char* entry;       // the file the bomb replaces; null: the table block is the bomb
    uint32_t declared;       // decoded size declared by the entry or the table
    ArchivePacking packing;  // of the bomb entry
    const char* expected;    // part of the message the program ends with
};

// The demo plan packed into "Data.zelk" (kind 10, so opened with the built-in key) with the bomb in
// place, run under the address-space limit.
ProgramOutcome runPackedGameWithBomb(const Bomb& bomb) {
    ScratchFolder game;
    if (!writeGameFolder(game.path(), GameFolderPlan())) return {};
    ArchiveNode root;
    root.isFolder = true;
    if (!readFolderTree(game / "Data", root)) return {};
    std::filesystem::remove_all(game / "Data");
    const std::string key = builtInArchiveKeyText(10);
    ArchiveBuildOptions options;
    options.keyText = key.c_str();
    if (bomb.entry != nullptr) {
        ArchiveNode* node = findNode(root, bomb.entry);
        if (node == nullptr) return {};
        *node = ArchiveNode::packedFile(node->name, lzEncodeWithZeroTail({}, bomb.declared));
        options.packing = bomb.packing;
    } else {
        options.paddedTableSize = bomb.declared;
    }
    const std::vector<uint8_t> archive = buildArchive(root, options);
    if (archive.size() > (size_t{2300} << 10) || !writeBytesToFile(game / "Data.zelk", archive)) return {};
    return runProgramWithLimit(game.path(), game / "program-output.txt", kAddressSpaceLimit);
}

TEST(Program, ArchiveBombsEndAsDamagedWithinBoundedMemory) {
    const Bomb bombs[] = {
        {"Game.dat declaring 4 GiB - 1", "BasicData/Game.dat", 0xFFFFFFFFu, ArchivePacking::Lz,
         "Game.dat が破損しているか"},
        {"Game.dat declaring 1.5 GB, Huffman over LZ", "BasicData/Game.dat", 1500000000u,
         ArchivePacking::Both, "Game.dat が破損しているか"},
        {"start map declaring 900 MB", "MapData/Map000.mps", 900000000u, ArchivePacking::Lz,
         "マップデータ MapData/Map000.mps が破損しているか"},
        {"start map declaring 900 MB, Huffman over LZ", "MapData/Map000.mps", 900000000u,
         ArchivePacking::Both, "マップデータ MapData/Map000.mps が破損しているか"},
        // The archive cannot be opened at all: the game's files are missing, the first database ends it.
        {"table block declaring 4 GiB - 1", nullptr, 0xFFFFFFFFu, ArchivePacking::Plain, "DataBase"},
    };
    for (const Bomb& bomb : bombs) {
        const ProgramOutcome outcome = runPackedGameWithBomb(bomb);
        const int status = outcome.status;
        ASSERT_FALSE(WIFSIGNALED(status)) << bomb.what << ": ended by signal " << WTERMSIG(status) << "\n"
                                          << outcome.output;
        ASSERT_TRUE(WIFEXITED(status)) << bomb.what << "\n" << outcome.output;
        EXPECT_EQ(WEXITSTATUS(status), 1) << bomb.what << "\n" << outcome.output;
        EXPECT_NE(outcome.output.find(bomb.expected), std::string::npos) << bomb.what << "\n"
                                                                         << outcome.output;
        EXPECT_EQ(outcome.output.find("メモリが不足"), std::string::npos) << bomb.what << "\n"
                                                                          << outcome.output;
    }
}

}  // namespace
