#include "base/error_report.h"

#include <cstdio>

std::string g_lastErrorText;

namespace {

void reportToStandardError(bool, std::string part1, std::string part2, std::string part3) {
    std::fprintf(stderr, "%s\n%s\n%s\n", part1.c_str(), part2.c_str(), part3.c_str());
}

std::string noLocation() {
    return std::string();
}

// Constant-initialised, so a report raised while other globals are constructed finds the fallback.
constinit ErrorReportEntry s_entry{reportToStandardError, noLocation};

}  // namespace

void showErrorReport(bool flushPendingSaves, std::string part1, std::string part2, std::string part3) {
    s_entry.show(flushPendingSaves, std::move(part1), std::move(part2), std::move(part3));
}

std::string currentEventLocationText() {
    return s_entry.locationText();
}

void installErrorReport(const ErrorReportEntry& entry) {
    s_entry.show = entry.show != nullptr ? entry.show : reportToStandardError;
    s_entry.locationText = entry.locationText != nullptr ? entry.locationText : noLocation;
}
