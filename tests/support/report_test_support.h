#pragma once
// Shared by the shell tests: a temporary game folder with a data folder, the compositor started, and
// error reports confirmed at once (their texts collected) instead of waiting for a key.
#include <string>
#include <vector>

#include "base/error_report.h"
#include "support/previous_game_folder.h"

struct ReportCapture {
    ReportCapture();
    ~ReportCapture();
    ReportCapture(const ReportCapture&) = delete;
    ReportCapture& operator=(const ReportCapture&) = delete;

    // Every report shown since the capture began, as its g_lastErrorText.
    static std::vector<std::string>& reports();
};

// Takes every report raised while it lives in place of the installed report, whatever state the
// shell's report box is in (a pending restart, a stopped scene), and puts the installed one back.
struct ReportCollector {
    ReportCollector();
    ~ReportCollector();
    ReportCollector(const ReportCollector&) = delete;
    ReportCollector& operator=(const ReportCollector&) = delete;

    // The reports taken since the collector began, their three parts joined by "\n".
    static std::vector<std::string>& reports();

  private:
    ErrorReportEntry previous_;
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
    // The game folder and data path before, given back at the end.
    PreviousGameFolder previousGameFolder_;
    std::string previousDataPath_;
};
