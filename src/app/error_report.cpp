#include "app/error_report.h"

#include <cstdio>

// Minimal report until the on-screen box, the log file and the wait land: the parts go to stderr.
void showErrorReport(bool flushPendingSaves, std::string part1, std::string part2, std::string part3) {
    (void)flushPendingSaves;
    std::fprintf(stderr, "%s\n%s\n%s\n--------------------\n", part1.c_str(), part2.c_str(), part3.c_str());
}

std::string currentEventLocationText() {
    return std::string();
}
