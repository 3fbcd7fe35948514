#pragma once
// A test with the archive module behind the file layer, as the program installs it: archives named
// "<folder>.zelk", the default key, the archive entry first. Everything opened is closed afterwards.
#include <gtest/gtest.h>

#include "data/archive_access.h"
#include "data/file_layer.h"

class ArchiveAccessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        installArchiveAccess();
        setArchiveExtension("zelk");
        setArchiveKeyText(nullptr);
        setArchiveFilePriority(0);
        clearArchivePathCache();
    }
    void TearDown() override {
        closeAllDataFiles();
        shutdownArchiveAccess();
        setArchiveExtension("");
        setArchiveKeyText(nullptr);
        setArchiveFilePriority(0);
    }

    // Forgets every open archive: the next read opens an archive file as it now is.
    void forgetArchives() {
        shutdownArchiveAccess();
        installArchiveAccess();
    }
};
