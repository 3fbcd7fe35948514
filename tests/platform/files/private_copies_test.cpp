// The copies handed to another program (the desktop's opener) lie in a folder of the user's own, made
// below the runtime folder, the temporary folder or /tmp: never in the game folder or below it, where
// the game's own commands could list, replace or write them.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/files/files.h"
#include "support/temp_folder_test.h"

namespace {

// Sets an environment variable (or unsets it, for nullopt) for the scope's life.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = getenv(name)) old_ = old;
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedVariable() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

using PrivateCopies = TempFolderTest;

TEST_F(PrivateCopies, NeverLieInTheGameFolderOrBelowIt) {
    namespace fs = std::filesystem;
    const std::string game = root_ + "game";
    const std::string outside = root_ + "outside";
    fs::create_directories(game + "/inner");
    fs::create_directories(outside);
    fs::create_directory_symlink(game, root_ + "link-to-game");
    ASSERT_EQ(chmod(root_.c_str(), 0700), 0);
    ScopedGameFolder place(game);
    const std::optional<std::string> unset;
    const struct {
        const char* name;
        std::optional<std::string> runtime, temporary;
        std::string base;  // the folder the copies' folder is made in
    } cases[] = {
        {"the runtime folder outside the game folder", outside, unset, outside},
        {"the runtime folder is the game folder", game, unset, "/tmp"},
        {"the runtime folder below the game folder", game + "/inner", unset, "/tmp"},
        {"the runtime folder a link to the game folder", root_ + "link-to-game", unset, "/tmp"},
        {"the temporary folder is the game folder", unset, game, "/tmp"},
        {"the temporary folder below the game folder", unset, game + "/inner/", "/tmp"},
        {"the runtime folder in the game folder, the temporary one outside", game, outside, outside},
    };
    // A folder made before (by an earlier test) is removed, so that the first case makes its own.
    const std::string earlier = platform::writePrivateCopy("copy.txt", "earlier");
    if (!earlier.empty()) fs::remove_all(fs::path(earlier).parent_path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedVariable runtime("XDG_RUNTIME_DIR", c.runtime);
        ScopedVariable temporary("TMPDIR", c.temporary);
        const std::string copy = platform::writePrivateCopy("copy.txt", c.name);
        ASSERT_FALSE(copy.empty());
        const fs::path folder = fs::path(copy).parent_path();
        EXPECT_EQ(folder.parent_path(), fs::path(c.base)) << copy;
        EXPECT_EQ(copy.find(game), std::string::npos) << copy;
        std::ifstream in(copy, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.name);
        fs::remove_all(folder);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(game), fs::directory_iterator()), 1);
}

}  // namespace
