#pragma once
// Shared by the shell tests: a temporary game folder with a data folder, the compositor started, and
// error reports confirmed at once (their texts collected) instead of waiting for a key.
#include <string>
#include <vector>

struct ReportCapture {
    ReportCapture();
    ~ReportCapture();
    ReportCapture(const ReportCapture&) = delete;
    ReportCapture& operator=(const ReportCapture&) = delete;

    // Every report shown since the capture began, as its g_lastErrorText.
    static std::vector<std::string>& reports();
};

class TempGameFolder {
  public:
    TempGameFolder();
    ~TempGameFolder();
    const std::string& path() const { return path_; }  // ends in "/"
    // Writes an opaque PNG of the given size at Data/<name>.
    void writeImage(const std::string& name, int width, int height);
    void writeFile(const std::string& name, const std::string& bytes);
    std::string readFile(const std::string& nameInGameFolder) const;

  private:
    std::string path_;
    // The current folder, platform game folder and data path before, given back at the end.
    std::string previousFolder_, previousGameFolder_, previousDataPath_;
};
