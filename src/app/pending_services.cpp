#include "app/pending_services.h"

#include <vector>

#include "base/shared_globals.h"
#include "platform/files.h"

void writePendingSaveSlots() {}

void removeDownloadFolder() {
    const std::string folder = g_exeFolder + "_NetDownloadData";
    std::vector<platform::DirectoryEntry> entries;
    if (!platform::listDirectory(folder, entries)) return;
    for (const platform::DirectoryEntry& entry : entries) {
        if (!entry.isDirectory) platform::removeFile(folder + "/" + entry.name);
    }
    platform::removeEmptyDirectory(folder);
}

void abortRunningDownload() {}

void createDebugWindow() {}

void destroyDebugWindow() {}

void refreshDebugWindow() {}
