// The debug log: bounded, its newest text kept with a line saying how much older text was dropped, and
// appended to without ever moving what it holds.
#include "base/debug_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string numberedLine(int n) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "line %07d of the log\r\n", n);
    return buffer;
}

// A log past its bound (by many small appends, or one larger than the bound) keeps its newest text,
// starting at a whole line, after one line that counts every byte dropped: what is kept and what was
// dropped add up to what was appended, and readers never get more than the bound.
TEST(DebugLog, AtTheBoundKeepsTheNewestTextAndSaysHowMuchWasDropped) {
    constexpr size_t Bound = size_t{64} << 10;
    DebugLog log(Bound);
    size_t appended = 0;
    int lines = 0;
    while (appended < 4 * Bound) {
        const std::string line = numberedLine(lines++);
        log += line;
        appended += line.size();
        ASSERT_LE(log.size(), Bound);
    }
    const std::string text = log.text();
    ASSERT_GT(log.droppedBytes(), 0u);
    const std::string head =
        "(" + std::to_string(log.droppedBytes()) + " bytes of older log text were dropped)\r\n";
    ASSERT_EQ(text.compare(0, head.size(), head), 0) << text.substr(0, 80);
    const std::string kept = text.substr(head.size());
    EXPECT_EQ(kept.size() + log.droppedBytes(), appended);
    EXPECT_GE(kept.size(), Bound / 2);
    // The kept lines are the newest ones, whole and in order.
    const int first = lines - static_cast<int>(kept.size() / numberedLine(0).size());
    std::string expected;
    for (int n = first; n < lines; ++n) expected += numberedLine(n);
    EXPECT_EQ(kept, expected);
    EXPECT_EQ(log.tail(30), text.substr(text.size() - 30));
    EXPECT_EQ(log.tail(Bound * 2), text);
    EXPECT_EQ(log.snapshot().size(), text.size());

    // One text larger than the bound: its end is kept, from a line's start.
    std::string big;
    for (int n = 0; n < 20000; ++n) big += numberedLine(n);
    const uint64_t droppedBefore = log.droppedBytes();
    log += big;
    EXPECT_LE(log.size(), Bound);
    const std::string after = log.text();
    const std::string keptOfBig = after.substr(after.find("\r\n") + 2);
    EXPECT_EQ(keptOfBig.rfind("line ", 0), 0u);
    EXPECT_EQ(big.compare(big.size() - keptOfBig.size(), keptOfBig.size(), keptOfBig), 0);
    EXPECT_EQ(log.droppedBytes(), droppedBefore + kept.size() + big.size() - keptOfBig.size());

    // Emptied, the log holds nothing and owes nothing.
    log.clear();
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(log.droppedBytes(), 0u);
    EXPECT_EQ(log.reservedBytes(), 0u);
}

// Appends copy only the new text: every piece of the log stays at its address as the log grows by 20
// MB in lines of 4,000 bytes (a game logging a long text every frame), and the memory held is the text
// and at most one block more. A snapshot keeps reading the text it was taken of while the log is
// emptied and filled again.
TEST(DebugLog, AppendsNeverMoveWhatIsThere) {
    DebugLog log;
    const std::string line = std::string(3998, 'x') + "\r\n";
    for (int i = 0; i < 1000; ++i) log += line;
    const DebugLog::Snapshot before = log.snapshot();
    ASSERT_GT(before.pieces.size(), 4u);
    std::vector<const char*> addresses;
    for (std::string_view piece : before.pieces) addresses.push_back(piece.data());

    for (int i = 0; i < 5000; ++i) log += line;
    ASSERT_EQ(log.droppedBytes(), 0u);
    const DebugLog::Snapshot after = log.snapshot();
    ASSERT_GE(after.pieces.size(), before.pieces.size());
    for (size_t i = 0; i < addresses.size(); ++i)
        EXPECT_EQ(after.pieces[i].data(), addresses[i]) << "piece " << i;
    EXPECT_LE(log.reservedBytes(), log.size() + (size_t{1} << 20));

    log.clear();
    log += "new text\r\n";
    size_t kept = 0;
    for (std::string_view piece : before.pieces) {
        ASSERT_EQ(piece.find_first_not_of("x\r\n"), std::string_view::npos);
        kept += piece.size();
    }
    EXPECT_EQ(kept, 1000 * line.size());
}

}  // namespace
