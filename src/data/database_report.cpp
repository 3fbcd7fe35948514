/*
 * Passes database errors to one replaceable sink, which is the game's error report unless another
 * is set, and names the database kinds for such messages.
 */
#include "data/database_report.h"

#include <cstdarg>
#include <cstdio>

#include "base/error_report.h"
#include "uitext/ui_text.h"

int32_t g_dbMissingReadCount = 0;

namespace {

void reportToErrorBox(const std::string& part1, const std::string& part2, const std::string& part3) {
    showErrorReport(true, part1, part2, part3);
}

DbReportSink g_dbReportSink = reportToErrorBox;

}  // namespace

DbReportSink setDbReportSink(DbReportSink sink) {
    DbReportSink previous = g_dbReportSink;
    // Null falls back to the default, so the sink is never null and reportDbError can call it
    // without a test.
    g_dbReportSink = sink ? sink : reportToErrorBox;
    return previous;
}

void reportDbError(const std::string& part1, const std::string& part2, const std::string& part3) {
    g_dbReportSink(part1, part2, part3);
}

std::string dbKindName(int32_t kind) {
    switch (kind) {
        case 0:
            return translateUiText(u"ユーザDB");
        case 1:
            return translateUiText(u"可変DB");
        case 2:
            return translateUiText(u"システムDB");
        default:
            return "Error DB";
    }
}
