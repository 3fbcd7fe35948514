// The variable operation: operators, limits, angle functions, real mode, ranges, indirection and the
// string form.
#include "runner/variable_operation.h"

#include <climits>

#include "base/error_report.h"
#include "data/database.h"
#include "interp/runner_fixture.h"
#include "support/database_writer.h"

namespace {

using VariableOperationTest = RunnerTest;

// Runs one operation on variable 0 (current value t) with literal operands a and b.
int32_t operate(int32_t t, int assign, int calc, int32_t a, int32_t b, int32_t flags = 0) {
    RunnerTest::setVar(0, t);
    EventRunner runner;
    EventListBuilder list;
    varOp(list, 2000000, a, b, opWord(assign, calc, flags | 0x4 | 0x8));
    RunnerTest::runToEnd(runner, list);
    return RunnerTest::var(0);
}

TEST_F(VariableOperationTest, IntegerOperatorsAndLimits) {
    struct Case {
        int32_t t;
        int assign, calc;
        int32_t a, b, expected;
    };
    const Case cases[] = {
        {0, 0, 0, 2000000000, 1, 2000000000},    // sums are limited
        {0, 0, 1, -2000000000, 5, -2000000000},  // differences too
        {0, 0, 2, 100000, 100000, 2000000000},   // and products
        {0, 0, 3, 7, 0, 7},                      // A / 0 is A / 1
        {0, 0, 3, -7, 2, -3},                    // toward zero
        {0, 0, 4, -7, 3, -1},                    // sign of A
        {0, 0, 4, 7, 0, 0},
        {0, 0, 5, 12, 10, 8},
        {9, 5, 0, 0, 0, 0},                  // t %= 0
        {9, 4, 0, 0, 0, 9},                  // t /= 0 leaves t
        {5, 1, 0, 3, 0, 8},                  // +=
        {5, 2, 0, 3, 0, 2},                  // -=
        {5, 3, 0, 3, 0, 15},                 // *=
        {5, 6, 0, 3, 0, 5},                  // lower bound
        {5, 7, 0, 3, 0, 3},                  // upper bound
        {5, 8, 0, -3, 0, 3},                 // abs
        {5, 12, 0, 3, 0, 5},                 // 12-15 write nothing
        {5, 0, 9, 3, 0, 0},                  // calculation 7-15: no value
        {INT_MIN, 4, 0, -1, 0, 2000000000},  // INT_MIN / -1 does not trap
        {INT_MIN, 5, 0, -1, 0, 0},
        {0, 8, 0, INT_MIN, 0, 2000000000},  // abs(INT_MIN)
        {0, 0, 3, INT_MIN, -1, 2000000000},
        {0, 0, 4, INT_MIN, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "t " << c.t << " assign " << c.assign << " calc " << c.calc
                                        << " a " << c.a << " b " << c.b);
        EXPECT_EQ(operate(c.t, c.assign, c.calc, c.a, c.b), c.expected);
    }
    // Bit 0 limits the stored value to six digits.
    EXPECT_EQ(operate(0, 0, 0, 1500000, 0, 0x1), 999999);
    EXPECT_EQ(operate(0, 0, 0, -1500000, 0, 0x1), -999999);
}

TEST_F(VariableOperationTest, AnglesAndTrigonometry) {
    struct Case {
        int assign, calc;
        int32_t a, b, expected;
    };
    const Case cases[] = {
        {9, 0, 0, 100, 900},     {9, 0, -100, 0, 1800}, {9, 0, 100, 0, 0},
        {9, 0, 0, -100, 2700},   {9, 3, 0, 0, 900},  // B = 0 with division: the angle sees B = 1
        {9, 0, 0, 100, 900},     {10, 0, 900, 0, 1000}, {11, 0, 900, 0, 0},
        {10, 0, 2700, 0, -1000}, {11, 0, 0, 0, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "assign " << c.assign << " a " << c.a << " b " << c.b);
        EXPECT_EQ(operate(0, c.assign, c.calc, c.a, c.b), c.expected);
    }
    // The angle is not limited by bit 0.
    EXPECT_EQ(operate(0, 9, 0, -100, 0, 0x1), 1800);
}

TEST_F(VariableOperationTest, RealNumberMode) {
    EXPECT_EQ(operate(10, 3, 3, 1, 3, 0x2), 3);     // 10 * (1 / 3) truncated
    EXPECT_EQ(operate(0, 0, 3, 7, 2, 0x2), 3);      // real quotient, truncated
    EXPECT_EQ(operate(100, 4, 3, 1, 4, 0x2), 400);  // 100 / 0.25
    EXPECT_EQ(operate(0, 0, 6, 1, 9, 0x2), 0);      // random gives 0
    EXPECT_EQ(operate(1000000, 3, 0, 5000, 0, 0x2), 2000000000);
    EXPECT_EQ(operate(5, 5, 0, 0, 0, 0x2), 0);
    EXPECT_EQ(operate(INT_MIN, 4, 0, -1, 0, 0x2), 2000000000);
    // The target joins the real value before truncation; bounds keep t itself.
    struct Case {
        int32_t t;
        int assign, calc;
        int32_t a, b, expected;
    };
    const Case cases[] = {
        {5, 1, 3, -1, 2, 4},       // trunc(5 + -0.5)
        {5, 2, 3, 1, 2, 4},        // trunc(5 - 0.5)
        {5, 6, 3, 11, 2, 5},       // 5.5 > 5: trunc(5.5)
        {5, 6, 3, 1, 2, 5},        // 0.5 is not above 5: t
        {5, 7, 3, 1, 2, 0},        // 0.5 < 5: trunc(0.5)
        {0, 8, 3, -7, 2, 3},       // abs(trunc(-3.5))
        {0, 10, 3, 1801, 2, 999},  // sine of 90.05 degrees
        {0, 11, 3, 1, 2, 999},     // cosine of 0.05 degrees
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "t " << c.t << " assign " << c.assign << " a " << c.a << " b " << c.b);
        EXPECT_EQ(operate(c.t, c.assign, c.calc, c.a, c.b, 0x2), c.expected);
    }
    EXPECT_EQ(operate(0, 0, 0, 1500000, 0, 0x2 | 0x1), 999999);
}

TEST_F(VariableOperationTest, RandomStaysWithinItsRange) {
    for (int i = 0; i < 50; ++i) {
        const int32_t r = operate(0, 0, 6, 5, 3);
        EXPECT_GE(r, 3);
        EXPECT_LE(r, 5);
        EXPECT_EQ(operate(0, 0, 6, 7, 7), 7);
    }
    const int32_t wide = operate(0, 0, 6, INT_MIN, INT_MAX);  // a span of 2^32 values
    (void)wide;
}

TEST_F(VariableOperationTest, OperandsFromVariablesStringsAndIndirection) {
    setVar(1, 40);
    setVar(2, 2000003);  // names variable 3
    setVar(3, 2);
    g_variableStore.setString(3000000, "  -12abc");
    EventListBuilder b;
    b.add(121, {2000000, 2000001, 3000000, opWord(0, 0)});        // 40 + "-12"
    b.add(121, {2000004, 2000002, 2000001, opWord(0, 2, 0x20)});  // var(var 2) * 40
    b.add(121, {2000002, 5, 0, opWord(1, 0, 0x10)});              // var 3 += 5 through var 2
    EventRunner runner;
    runToEnd(runner, b);
    EXPECT_EQ(var(0), 28);
    EXPECT_EQ(var(4), 80);
    EXPECT_EQ(var(3), 7);
    EXPECT_TRUE(reports().empty());
    // Indirection through a literal is refused with its report and writes nothing.
    setVar(5, 0);
    EventListBuilder bad;
    bad.add(121, {2000005, 12, 0, opWord(0, 0, 0x20)});
    bad.add(121, {2000005, 0, 12, opWord(0, 0, 0x40)});
    bad.add(121, {2000006, 1, 0, opWord(0, 0, 0x10)});  // variable 6 holds 0
    runToEnd(runner, bad);
    EXPECT_EQ(reports().size(), 3u);
    EXPECT_EQ(var(5), 0);
}

TEST_F(VariableOperationTest, RangeFormSkipsStringsAndDrawsPerTarget) {
    EventListBuilder b;
    b.add(121, {2000010, 3, 0, opWord(0, 0, 0x4 | 0x8 | 0x10000), 2});
    b.add(121, {2999999, 1, 0, opWord(0, 0, 0x4 | 0x8 | 0x10000), 2});  // runs into string variables
    EventRunner runner;
    runToEnd(runner, b);
    EXPECT_EQ(var(9), 0);
    EXPECT_EQ(var(10), 3);
    EXPECT_EQ(var(11), 3);
    EXPECT_EQ(var(12), 3);
    EXPECT_EQ(var(13), 0);
    EXPECT_EQ(g_variableStore.getString(3000000), "");
}

// Reports as the program shows them: after the filter that lets one command show each kind once.
class ShownReports {
  public:
    ShownReports() {
        list().clear();
        previousRunner_ = setRunnerReportSink(nullptr);
        previousStore_ = setVariableReportSink(nullptr);
        previousEntry_ = installErrorReport({[](bool, std::string a, std::string b, std::string c) {
                                                 list().push_back({a, b, c});
                                             },
                                             nullptr});
    }
    ~ShownReports() {
        installErrorReport(previousEntry_);
        setRunnerReportSink(previousRunner_);
        setVariableReportSink(previousStore_);
    }
    static std::vector<CapturedReport>& list() {
        static std::vector<CapturedReport> reports;
        return reports;
    }

  private:
    RunnerReportSink previousRunner_;
    VariableReportSink previousStore_;
    ErrorReportEntry previousEntry_;
};

TEST_F(VariableOperationTest, RangesRunOnPastTheEndOfTheirKindOfVariable) {
    ShownReports shown;
    EventRunner runner;
    // From the running common event's self variable 98: 99, then round to 0 and 1, as the runner maps
    // the IDs past the hundredth.
    runner.beginOwnRun(
        closed(EventListBuilder().add(121, {1600098, 5, 0, opWord(1, 0, 0x4 | 0x8 | 0x10000), 3})), -1, 1);
    frame(runner);
    for (int32_t self : {98, 99, 0, 1}) EXPECT_EQ(g_variableStore.getNumber(15000100 + self), 5) << self;
    EXPECT_EQ(g_variableStore.getNumber(15000100 + 2), 0);
    EXPECT_EQ(g_variableStore.getNumber(15000100 + 97), 0);
    EXPECT_TRUE(shown.list().empty());

    // From the last normal variable into the first of the spare set after it.
    g_variableStore.variableSets[1].assign(10, 0);
    g_variableStore.variableSets[0].assign(100000, 0);
    runner.beginOwnRun(
        closed(EventListBuilder().add(121, {2099999, 4, 0, opWord(0, 0, 0x4 | 0x8 | 0x10000), 1})), -1, -1);
    frame(runner);
    EXPECT_EQ(g_variableStore.getNumber(2099999), 4);
    EXPECT_EQ(g_variableStore.getNumber(2100000), 4);
    EXPECT_EQ(g_variableStore.getNumber(2100001), 0);
    EXPECT_TRUE(shown.list().empty());
}

TEST_F(VariableOperationTest, ARunawayRangeEndsAtTheFrameLimit) {
    ShownReports shown;
    EventRunner runner;
    // Each target counts as a command of the frame: a range with the largest count, started near the
    // frame's limit, stops there, and the frame's limit is reported as for an endless loop.
    runner.beginOwnRun(
        closed(EventListBuilder()
                   .add(121, {2000000, 7, 0, opWord(0, 0, 0x4 | 0x8 | 0x10000), INT32_MAX})
                   .add(121, {2000500, 1, 0, opWord(0, 0, 0x4 | 0x8)})),
        -1, -1);
    g_frameStartHistory[0] = platform::nowMicroseconds();
    g_commandsThisFrame = kCommandsPerFrameLimit - 10;
    runner.update();
    EXPECT_EQ(var(0), 7);
    EXPECT_EQ(var(3), 7);
    EXPECT_EQ(var(20), 0);
    ASSERT_FALSE(shown.list().empty());
    EXPECT_NE(shown.list()[0].part1.find("500万回"), std::string::npos) << shown.list()[0].part1;
    // The run goes on after the range, which is not run again.
    for (int i = 0; i < 5 && !runner.isIdle(); ++i) frame(runner);
    EXPECT_TRUE(runner.isIdle());
    EXPECT_EQ(var(500), 1);
    EXPECT_EQ(var(20), 0);
}

// A range over variables that have no storage meets the same error at every target: it is shown once,
// and built once (the location text is asked for only to build it), not once per target.
TEST_F(VariableOperationTest, ARangeBuildsItsRepeatedReportOnce) {
    ShownReports shown;
    static int locationRequests;
    locationRequests = 0;
    const ErrorReportEntry previous =
        installErrorReport({[](bool, std::string a, std::string b, std::string c) {
                                ShownReports::list().push_back({a, b, c});
                            },
                            [] {
                                ++locationRequests;
                                return std::string("Ev1 Line1");
                            }});
    struct Case {
        int32_t first;
        const char* says;
    };
    const Case cases[] = {
        {2000000 + 1000, "通常変数"},  // normal variables past the 1,000 that have storage
        {2100000, "予備変数"},         // a spare set without storage
    };
    g_variableStore.variableSets.resize(2);
    g_variableStore.variableSets[1].clear();
    for (const Case& c : cases) {
        shown.list().clear();
        locationRequests = 0;
        EventRunner runner;
        runner.beginOwnRun(
            closed(EventListBuilder().add(121, {c.first, 7, 0, opWord(0, 0, 0x4 | 0x8 | 0x10000), 4})), -1,
            1);
        frame(runner);
        // A second range of the same kind is a command of its own, with a report of its own.
        runner.beginOwnRun(
            closed(EventListBuilder().add(121, {c.first, 7, 0, opWord(0, 0, 0x4 | 0x8 | 0x10000), 20000})),
            -1, 1);
        frame(runner);
        ASSERT_EQ(shown.list().size(), 2u) << c.says;
        EXPECT_NE((shown.list()[0].part1 + shown.list()[0].part2).find(c.says), std::string::npos)
            << shown.list()[0].part1 << shown.list()[0].part2;
        EXPECT_EQ(locationRequests, 2) << c.says;
    }
    installErrorReport(previous);
}

TEST_F(VariableOperationTest, ChangeableDatabaseFormComputesItsTarget) {
    setVar(20, 1);  // type
    setVar(21, 2);  // data
    setVar(22, 3);  // field
    const Database saved = g_variableDatabase;
    g_variableDatabase = Database();
    g_variableDatabase.kind = kDbKindVariable;
    addDbType(g_variableDatabase, "A", {1000}, {"a"}, 1, {0});
    addDbType(g_variableDatabase, "B", {1000, 1000, 1000, 1000}, {"a", "b", "c", "d"}, 4, {0, 0, 0, 0});
    EventListBuilder b;
    b.add(121, {1100000000, 9, 0, opWord(0, 0, 0x4 | 0x8), 2000020, 2000021, 2000022});
    EventRunner runner;
    runToEnd(runner, b);
    EXPECT_EQ(g_variableStore.getNumber(1100000000 + 1 * 1000000 + 2 * 100 + 3), 9);
    g_variableDatabase = saved;
}

TEST_F(VariableOperationTest, StringForm) {
    g_variableStore.setString(3000001, "abc");
    g_variableStore.setString(3000002, "de");
    g_variableStore.setString(3000000, "x");
    EventListBuilder b;
    b.add(121, {3000000, 3000001, 3000002, opWord(1, 0)});  // append A and B
    b.add(121, {3000003, 3000002, 0, opWord(0, 0)});        // assign
    b.add(121, {3000004, 5, 0, opWord(0, 0)});              // a number into a string: refused
    b.add(121, {3000005, 2000000, 0, opWord(0, 0)});        // a number variable: refused
    b.add(121, {3000006, 3000001, 3000002, opWord(0, 1)});  // B only with "+"
    EventRunner runner;
    runToEnd(runner, b);
    EXPECT_EQ(g_variableStore.getString(3000000), "xabcde");
    EXPECT_EQ(g_variableStore.getString(3000003), "de");
    EXPECT_EQ(g_variableStore.getString(3000004), "");
    EXPECT_EQ(g_variableStore.getString(3000006), "abc");
    EXPECT_EQ(reports().size(), 2u);
}

TEST(VariableArithmetic, ZeroDivisorIsWrittenBackForTheAngle) {
    int32_t b = 0;
    EXPECT_EQ(variableCalculation(3, 10, &b), 10);
    EXPECT_EQ(b, 1);
    int32_t out = 0;
    EXPECT_FALSE(variableAssignment(13, 1, 1, 0, 0, &out));
}

}  // namespace
