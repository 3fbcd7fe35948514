// The report entry's filter for one event command: each kind of report once while a scope is open.
#include "base/error_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string>& shown() {
    static std::vector<std::string> list;
    return list;
}

TEST(OneReportPerKind, EachKindOncePerCommand) {
    shown().clear();
    const ErrorReportEntry previous = installErrorReport(
        {[](bool, std::string a, std::string b, std::string) { shown().push_back(a + "|" + b); }, nullptr});
    {
        const OneReportPerKind command;
        showErrorReport(true, "write past the end > 2000500", "Ev1 line 3", "");
        showErrorReport(true, "write past the end > 2000501", "Ev1 line 3", "");  // the same kind
        showErrorReport(true, "another error", "Ev1 line 3", "");
        showErrorReport(true, "header", "first message", "");
        showErrorReport(true, "header", "second message", "");  // a kind is told by both parts
        {
            const OneReportPerKind nested;
            showErrorReport(true, "another error", "Ev1 line 3", "");
        }
        showErrorReport(true, "another error", "Ev1 line 3", "");
    }
    // A new command reports again; outside any command nothing is held back.
    {
        const OneReportPerKind command;
        showErrorReport(true, "write past the end > 2000502", "Ev1 line 3", "");
    }
    showErrorReport(true, "free", "", "");
    showErrorReport(true, "free", "", "");
    installErrorReport(previous);
    EXPECT_EQ(shown(),
              (std::vector<std::string>{"write past the end > 2000500|Ev1 line 3", "another error|Ev1 line 3",
                                        "header|first message", "header|second message",
                                        "write past the end > 2000502|Ev1 line 3", "free|", "free|"}));
}

}  // namespace
