#pragma once
// The game folder set before a test's own (none, as the process starts), given back when the test is
// done, so that later tests in the process do not see the test's (possibly deleted) game folder.
#include <string>

#include "platform/files/files.h"

class PreviousGameFolder {
  public:
    PreviousGameFolder() : folder_(platform::gameFolder()) {}
    void giveBack() const {
        if (folder_.empty()) {
            platform::forgetGameFolderForTests();
        } else {
            platform::setGameFolder(folder_);
        }
    }
    const std::string& folder() const { return folder_; }

  private:
    std::string folder_;
};
