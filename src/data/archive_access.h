#pragma once
// The archive side of the file layer: which archive a path lies in, and opening, reading and finding
// archive entries for the layer's archive-aware operations.
//
// A path lies in an archive when, for one of the folders above it, a file named like that folder plus
// "." and the archive extension exists: "Data/BasicData/Game.dat" is served from "Data.zelk" (entry
// "BasicData/Game.dat") when that archive exists, else from "Data/BasicData.zelk" (entry "Game.dat"),
// and so on. The last archive found is remembered, so paths below the same folder skip the walk. An
// archive that cannot be opened because every slot of the table is in use is named once in the log,
// and the paths below its folder are looked for on the disk.
#include <string>

// Registers the archive module with the file layer (the kit's start-up); paths are served only from the
// disk until then.
void installArchiveAccess();
// Unregisters it and closes every archive (the kit's end).
void shutdownArchiveAccess();

// Which archive a path lies in. On success takes one use of the archive (give it back with
// g_openArchives.dropUse) and gives the path inside the archive.
struct ArchivePathResolution {
    int archiveIndex = -1;
    std::string innerPath;
};
bool resolveArchivePath(const std::string& path, ArchivePathResolution& out);
// Forgets the last archive found.
void clearArchivePathCache();

// Opens the archive at the path loaded whole into memory, keeping one use for the caller: 0, -1 when
// it cannot be opened, ArchiveTableFull (data/archive_table.h) when every slot of the table of open
// archives is in use. The asynchronous flag must be 0.
int preloadArchive(const char* path, int asyncFlag = 0);
// The message that names an archive left unopened because every slot of the table is in use.
std::string archiveTableFullText(const std::string& archivePath);
// Gives back the use of a preloaded archive and closes archives nobody uses; 0, also for a path that is
// not open.
int releasePreloadedArchive(const char* path);
