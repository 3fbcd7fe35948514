// Started inside the game folder with an empty or relative entry in the dynamic loader's variables,
// the program says that the loader may have reached into the game folder before it ran; started
// elsewhere, or with absolute entries only, it says nothing.
#include "platform/loader_search_paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/temp_folder_test.h"

namespace {

TEST(LoaderSearchPaths, EmptyOrRelativeEntriesReachTheCurrentFolder) {
    const struct {
        const char* libraryPath;
        const char* preload;
        bool reaches;
    } cases[] = {
        {nullptr, nullptr, false},
        {"", nullptr, false},  // set and empty: no list at all
        {":", nullptr, true},
        {"/opt/x:", nullptr, true},
        {":/opt/x", nullptr, true},
        {"/opt/x::/usr/lib", nullptr, true},
        {"/opt/x;lib", nullptr, true},
        {"./lib", nullptr, true},
        {"/opt/x:/usr/lib", nullptr, false},
        {"$ORIGIN/../lib:${ORIGIN}/lib", nullptr, false},
        {nullptr, "pre.so", false},  // looked for along the library path only
        {nullptr, "/opt/pre.so libm.so.6", false},
        {nullptr, "./pre.so", true},
        {nullptr, "/opt/pre.so lib/pre.so", true},
        {nullptr, "/opt/pre.so:x/pre.so", true},
        {"/opt/x", "  ", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::loaderSearchReachesCurrentFolder(c.libraryPath, c.preload), c.reaches)
            << (c.libraryPath ? c.libraryPath : "(unset)") << " / " << (c.preload ? c.preload : "(unset)");
    }
}

class LoaderReach : public TempFolderTest {};

TEST_F(LoaderReach, TheNoteComesOnlyInsideTheGameFolderWithSuchAnEntry) {
    namespace fs = std::filesystem;
    fs::create_directories(root_ + "game/inner");
    fs::create_directories(root_ + "elsewhere");
    ScopedGameFolder game(root_ + "game");
    const fs::path before = fs::current_path();
    const char* saved = getenv("LD_LIBRARY_PATH");
    const std::string savedPath = saved ? saved : "";
    const struct {
        const char* folder;
        const char* libraryPath;
        bool noted;
    } cases[] = {
        {"game", ":", true},
        {"game/inner", "/opt/x:", true},
        {"elsewhere", ":", false},
        {"", ":", false},  // the folder that holds the game folder
        {"game", "/opt/x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " with " + c.libraryPath);
        fs::current_path(root_ + c.folder);
        setenv("LD_LIBRARY_PATH", c.libraryPath, 1);
        const std::string note = platform::loaderReachNote();
        fs::current_path(before);
        EXPECT_EQ(!note.empty(), c.noted) << note;
        if (c.noted) {
            EXPECT_NE(note.find("LD_LIBRARY_PATH"), std::string::npos) << note;
        }
    }
    if (saved) {
        setenv("LD_LIBRARY_PATH", savedPath.c_str(), 1);
    } else {
        unsetenv("LD_LIBRARY_PATH");
    }
}

}  // namespace
