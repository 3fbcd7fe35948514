#include "base/error_report.h"

#include <cstdio>
#include <set>
#include <utility>
#include <vector>

#include "uitext/ui_text.h"

std::string g_lastErrorText;

namespace {

void reportToStandardError(bool, std::string part1, std::string part2, std::string part3) {
    std::fprintf(stderr, "%s\n%s\n%s\n", part1.c_str(), part2.c_str(), part3.c_str());
}

std::string noLocation() {
    return std::string();
}

void logToStandardError(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
}

// Constant-initialised, so a report raised while other globals are constructed finds the fallback.
constinit ErrorReportEntry s_entry{reportToStandardError, noLocation, logToStandardError};

int s_reportScopeDepth = 0;
std::set<std::string> s_reportKindsShown;
// The report sites raised in the open scopes, each with the depth of the scope it was raised in: a
// site is forgotten when that scope (its command) closes.
std::vector<std::pair<const void*, int>> s_reportSitesRaised;

std::string withoutDigits(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (char c : text)
        if (c < '0' || c > '9') result += c;
    return result;
}

}  // namespace

OneReportPerKind::OneReportPerKind() {
    ++s_reportScopeDepth;
}

OneReportPerKind::~OneReportPerKind() {
    while (!s_reportSitesRaised.empty() && s_reportSitesRaised.back().second >= s_reportScopeDepth)
        s_reportSitesRaised.pop_back();
    if (--s_reportScopeDepth == 0 && !s_reportKindsShown.empty()) s_reportKindsShown.clear();
}

bool reportRaisedBefore(const void* site) {
    if (s_reportScopeDepth == 0) return false;
    for (const auto& [raised, depth] : s_reportSitesRaised)
        if (raised == site && depth == s_reportScopeDepth) return true;
    s_reportSitesRaised.emplace_back(site, s_reportScopeDepth);
    return false;
}

void showErrorReport(bool flushPendingSaves, std::string part1, std::string part2, std::string part3) {
    if (s_reportScopeDepth > 0 &&
        !s_reportKindsShown.insert(withoutDigits(part1) + '\n' + withoutDigits(part2)).second)
        return;
    s_entry.show(flushPendingSaves, std::move(part1), std::move(part2), std::move(part3));
}

void logErrorLine(const std::string& line) {
    s_entry.logLine(line);
}

std::string currentEventLocationText() {
    return s_entry.locationText();
}

ErrorReportEntry installErrorReport(const ErrorReportEntry& entry) {
    const ErrorReportEntry previous = s_entry;
    s_entry.show = entry.show != nullptr ? entry.show : reportToStandardError;
    s_entry.locationText = entry.locationText != nullptr ? entry.locationText : noLocation;
    s_entry.logLine = entry.logLine != nullptr ? entry.logLine : logToStandardError;
    return previous;
}

std::string gameFolderRefusalText() {
    return translateUiTextCopy(
        u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)");
}

void reportRefusedGamePath(const std::string& name) {
    // Pending saves are not written first: a save refused for its folder reports through here.
    showErrorReport(false, gameFolderRefusalText(), name, currentEventLocationText());
}
