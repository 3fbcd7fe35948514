#include "support/report_test_support.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/error_report.h"
#include "app/error_report_links.h"
#include "base/main_globals.h"
#include "platform/files/files.h"
#include "platform/graphics/graphics.h"
#include "state/scene_control.h"
#include "support/image_files.h"

namespace {
ReportInput confirmAtOnce() {
    ReportInput input;
    input.decidePressed = true;
    ReportCapture::reports().push_back(g_lastErrorText);
    return input;
}
void noInput() {}
bool canConfirm() {
    return true;
}
}  // namespace

std::vector<std::string>& ReportCapture::reports() {
    static std::vector<std::string> list;
    return list;
}

ReportCapture::ReportCapture() {
    // A report that an earlier test without a capture left held for its repeat count belongs to that
    // test's game folder: it is dropped, so that its count is not written into this test's log.
    dropRepeatedErrorReport();
    reports().clear();
    g_sceneControl.g_sceneState = 1;
    errorReportLinks().beginInput = noInput;
    errorReportLinks().pollInput = confirmAtOnce;
    errorReportLinks().playerCanConfirm = canConfirm;
}

ReportCapture::~ReportCapture() {
    // A report held for its repeat count is written now, so the next test starts with none held.
    flushRepeatedErrorReport();
    resetErrorReportLinks();
    g_sceneControl.g_sceneState = 0;
}

namespace {
void collectReport(bool, std::string part1, std::string part2, std::string part3) {
    ReportCollector::reports().push_back(part1 + "\n" + part2 + "\n" + part3);
}
}  // namespace

ReportCollector::ReportCollector() : previous_(installErrorReport(ErrorReportEntry{collectReport, nullptr})) {
    reports().clear();
}

ReportCollector::~ReportCollector() {
    installErrorReport(previous_);
}

std::vector<std::string>& ReportCollector::reports() {
    static std::vector<std::string> list;
    return list;
}

TempGameFolder::TempGameFolder() {
    previousDataPath_ = g_gameDataPath;
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvel_shell_XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    path_ = made != nullptr ? std::string(made) + "/" : std::string();
    std::filesystem::create_directories(path_ + "Data");
    platform::setGameFolder(path_);
    g_gameDataPath = platform::gameFolder() + "Data/";
}

TempGameFolder::~TempGameFolder() {
    std::error_code ignored;
    // Later tests in the process find the folders as they were, not the deleted game folder.
    previousGameFolder_.giveBack();
    g_gameDataPath = previousDataPath_;
    std::filesystem::remove_all(path_, ignored);
}

void TempGameFolder::writeImage(const std::string& name, int width, int height) {
    int image = platform::makeImage(width, height, false);
    saveImagePngFile(image, path_ + "Data/" + name);
    platform::deleteImage(image);
}

void TempGameFolder::writeFile(const std::string& name, const std::string& bytes) {
    std::ofstream(path_ + "Data/" + name, std::ios::binary) << bytes;
}

std::string TempGameFolder::readFile(const std::string& nameInGameFolder) const {
    std::ifstream in(path_ + nameInGameFolder, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
