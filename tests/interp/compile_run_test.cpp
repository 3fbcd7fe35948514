// Compiled common events run as their plain form does, except where the fast forms are meant to
// differ (wrapping arithmetic, endless loops that do not count); and the start of parallel events.
#include <gtest/gtest.h>

#include <climits>

#include "data/database.h"
#include "data/database_cells.h"
#include "data/database_rows.h"
#include "interp/runner_fixture.h"
#include "runner/common_event_compiler.h"
#include "runner/common_event_start.h"
#include "runner/fast_opcodes.h"
#include "support/database_writer.h"

namespace {

// Builds small event lists, runs them as common event 0 and compares the variables they leave
// before and after compileCommonEvents, which rewrites the commands in place. Some tests expect
// equal results; others pin the numbers where the two forms part. Compiled commands hold pointers
// to variables and database fields, so further tests replace the store, add common events or
// insert rows between compiling and running, and check that the live values are still used. The
// last test leaves the lists aside and calls checkCommonEventStart on a slot to see when it gains
// or loses its runner.
class CompiledRunTest : public RunnerTest {
  protected:
    // Runs the list as common event 0, compiled or not, from variables 0-9 cleared; the variables after.
    static std::vector<int32_t> run(const EventListBuilder& b, bool compile, int32_t v0 = 0) {
        // A fresh list on each call undoes earlier compiling; otherwise a plain run after a
        // compiled one would execute the rewritten commands.
        g_commonEvents[0].commands = closed(b);
        if (compile) compileCommonEvents();
        for (int k = 0; k < 10; ++k) setVar(k, 0);
        setVar(0, v0);
        EventRunner runner;
        runner.beginCommonEventRun(0, -1);
        // The frame limit turns a list that never ends into a failed isIdle check instead of a
        // hanging test.
        for (int frames = 0; !runner.isIdle() && frames < 20; ++frames) frame(runner);
        EXPECT_TRUE(runner.isIdle());
        std::vector<int32_t> values;
        for (int k = 0; k < 10; ++k) values.push_back(var(k));
        return values;
    }
};

// Variable 1 counts the passes, variable 2 sums their squares, and variable 3 counts the passes
// that reach the end of the body. With count 5 they end at 5, 55 and 4, and variable 4 at 55 - 7 =
// 48.
EventListBuilder countedSums(int32_t count) {
    EventListBuilder b;
    b.add(179, {count}).in();
    varOp(b, 2000001, 2000001, 1, opWord(0, 0));
    varOp(b, 2000002, 2000001, 2000001, opWord(1, 2));
    // On the pass where variable 1 equals 3, command 176 sits inside a branch inside the loop, so
    // it has to unwind the branch and skip the addition to variable 3.
    b.add(111, {1, 2000001, 3, 0x10 | 2}).add(401, {1}).in().add(176).out().add(499);
    varOp(b, 2000003, 1, 0, opWord(1, 0)).out();
    b.add(498);
    b.add(103).add(103);
    varOp(b, 2000004, 2000002, 7, opWord(0, 1));
    return b;
}

// Variable 0 is the limit: the loop leaves from inside a branch, so the pass that reaches the
// limit skips the rest of the body. With limit 6, variable 2 gathers 2 + 4 + 6 + 8 + 10 = 30 and
// variable 3 gathers 10 + 100 = 110.
EventListBuilder endlessWithBranches() {
    EventListBuilder b;
    b.add(170).in();
    varOp(b, 2000001, 1, 0, opWord(1, 0));
    b.add(111, {1, 2000001, 2000000, 1});  // leave once variable 1 >= variable 0
    b.add(401, {1}).in().add(171).out();
    b.add(420, {0}).in();
    varOp(b, 2000002, 2000001, 2, opWord(1, 2)).out();
    b.add(499);
    // Two conditions in one command, each with its own 401 branch: variable 1 equal to 2 adds 10
    // to variable 3, equal to 4 adds 100.
    b.add(111, {2, 2000001, 2, 0x10 | 2, 2000001, 4, 0x10 | 2});
    b.add(401, {1}).in();
    varOp(b, 2000003, 10, 0, opWord(1, 0)).out();
    b.add(401, {2}).in();
    varOp(b, 2000003, 100, 0, opWord(1, 0)).out();
    b.add(499).out();
    b.add(498);
    varOp(b, 2000005, 2000002, 3, opWord(4, 0));
    return b;
}

TEST_F(CompiledRunTest, CompiledAndPlainFormsAgree) {
    // With count 3 the next pass is met on the last pass and leaves the loop.
    for (int32_t count : {0, 1, 3, 5}) {
        SCOPED_TRACE(count);
        EXPECT_EQ(run(countedSums(count), true), run(countedSums(count), false));
    }
    // Limit 1 leaves on the first pass before any sum, 3 reaches only the branch that adds 10, and
    // 6 reaches both.
    for (int32_t limit : {1, 3, 6}) {
        SCOPED_TRACE(limit);
        const std::vector<int32_t> compiled = run(endlessWithBranches(), true, limit);
        EXPECT_EQ(compiled, run(endlessWithBranches(), false, limit));
        // Agreement alone would also hold if neither form ran the loop; this ties the result to
        // the real pass count.
        EXPECT_EQ(compiled[1], limit);
    }
}

TEST_F(CompiledRunTest, LabelJumpsAgree) {
    EventListBuilder out;
    // The jump leaves a counted loop on its first pass, so variable 0 ends at 1 and not 5.
    out.add(179, {5}).in();
    varOp(out, 2000000, 1, 0, opWord(1, 0));
    out.add(213, {}, {"after"}).out();
    out.add(498);
    out.add(212, {}, {"after"});
    varOp(out, 2000001, 1, 0, opWord(0, 0));
    EventListBuilder into;
    // The label lies in the loop body. The loop leaves at 3, then the jump after it enters the
    // body again without passing command 170, and each entry adds 1 and leaves at once, until
    // variable 0 reaches 6.
    into.add(170).in();
    into.add(212, {}, {"body"});
    varOp(into, 2000000, 1, 0, opWord(1, 0));
    into.add(111, {1, 2000000, 3, 0x10 | 1}).add(401, {1}).in().add(171).out().add(499).out();
    into.add(498);
    into.add(111, {1, 2000000, 6, 0x10 | 4}).add(401, {1}).in().add(213, {}, {"body"}).out().add(499);
    // The label stands twice, so both forms must pick the same one: jumping to the first counts
    // variable 0 up to 3, while jumping to the last would leave it at 1.
    EventListBuilder twice;
    twice.add(212, {}, {"x"});
    varOp(twice, 2000000, 1, 0, opWord(1, 0));
    twice.add(111, {1, 2000000, 3, 0x10 | 4}).add(401, {1}).in().add(213, {}, {"x"}).out().add(499);
    twice.add(212, {}, {"x"});
    for (const EventListBuilder* b : {&out, &into, &twice}) {
        const std::vector<int32_t> compiled = run(*b, true);
        EXPECT_EQ(compiled, run(*b, false));
        EXPECT_NE(compiled[0], 0);
    }
}

TEST_F(CompiledRunTest, CompiledArithmeticWrapsWherePlainClamps) {
    struct Case {
        int32_t a, b, word, plain, compiled;
    };
    // Plain results stop at 2000000000 on either side of zero, while compiled ones keep the low 32
    // bits: 100000 * 100000 = 10000000000, less 2 * 4294967296, is 1410065408. The last row fits
    // in both.
    const Case cases[] = {
        {100000, 100000, opWord(0, 2), 2000000000, 1410065408},
        {2000000000, 2000000000, opWord(0, 0), 2000000000, -294967296},
        {-2000000000, 2000000000, opWord(0, 1), -2000000000, 294967296},
        {123, 456, opWord(0, 2), 56088, 56088},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.compiled);
        EventListBuilder b;
        varOp(b, 2000001, 2000008, 2000009, c.word);
        g_commonEvents[0].commands = closed(b);
        // Plain must come first, because the list is built once and compiling changes it in place.
        for (bool compile : {false, true}) {
            if (compile) compileCommonEvents();
            setVar(8, c.a);
            setVar(9, c.b);
            EventRunner runner;
            runner.beginCommonEventRun(0, -1);
            frame(runner);
            EXPECT_EQ(var(1), compile ? c.compiled : c.plain);
        }
    }
    // Division by a constant: INT_MIN / -1 wraps instead of trapping.
    EXPECT_EQ(fastVariableResult(210040, INT32_MIN, -3, 2), INT32_MIN);
    // The last two digits of the code choose the assignment and the calculation, here target /= A
    // - B: -7 / (5 - 3), cut toward zero, is -3.
    EXPECT_EQ(fastVariableResult(210041, -7, 5, 3), -3);
    // Target *= A * B: 65536 * 65536 is 2 to the 32nd, which wraps to 0 before the target is
    // multiplied.
    EXPECT_EQ(fastVariableResult(210032, 3, 1 << 16, 1 << 16), 0);
}

TEST_F(CompiledRunTest, PreparedOperationsAgreeExceptForWrapAndAngle) {
    // t is the target's value before the run, a and b go into variables 8 and 9, and assign and
    // calc are the two arguments of opWord.
    struct Case {
        int32_t t, a, b;
        int assign, calc;
        int32_t plain, compiled;
    };
    // Angles are in tenths of a degree and the sine is scaled by 1000. For A = 1000 and B = -1 the
    // angle is about -0.57 tenths: plain gives 0, compiled gives 3599, just under a full turn of
    // 3600. In the += row 2000000000 + 1000000000 is clamped by plain and wraps to -1294967296
    // compiled.
    const Case cases[] = {
        {7, 17, 5, 0, 4, 2, 2},                                      // modulo
        {7, 17, 0, 0, 3, 17, 17},                                    // division by 0 taken as 1
        {7, 12, 10, 0, 5, 8, 8},                                     // AND
        {100, 30, 0, 5, 0, 10, 10},                                  // kind 2: t mod A
        {100, 30, 7, 6, 1, 100, 100},                                // larger
        {100, 30, 7, 7, 2, 100, 100},                                // smaller
        {0, -30, 7, 8, 1, 37, 37},                                   // abs
        {0, 900, 0, 10, 0, 1000, 1000},                              // sine of 90 degrees
        {0, 0, 1000, 9, 0, 900, 900},                                // angle straight up
        {0, 1000, -1, 9, 0, 0, 3599},                                // a small negative angle
        {2000000000, 1000000000, 1, 1, 3, 2000000000, -1294967296},  // += wraps
        {INT32_MIN + 1, -2, 1, 4, 3, 1073741823, 1073741823},
        {INT32_MIN, -1, 1, 4, 3, 2000000000, INT32_MIN},  // INT_MIN / -1
        {5, 1, 1, 12, 0, 5, 5},                           // writes nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.assign << "/" << c.calc << " " << c.a << "," << c.b);
        EventListBuilder b;
        varOp(b, 2000001, 2000008, 2000009, opWord(c.assign, c.calc));
        // Same operation with B written as a literal 0 instead of read from variable 9. Where
        // variable 9 also holds 0 the two targets must match, as with 17 / 0, which gives 17 in
        // both.
        varOp(b, 2000002, 2000008, 0, opWord(c.assign, c.calc));
        g_commonEvents[0].commands = closed(b);
        for (bool compile : {false, true}) {
            if (compile) compileCommonEvents();
            // Both targets are set again for each form, since many of the assignments read the old
            // value.
            setVar(1, c.t);
            setVar(2, c.t);
            setVar(8, c.a);
            setVar(9, c.b);
            EventRunner runner;
            runner.beginCommonEventRun(0, -1);
            frame(runner);
            EXPECT_EQ(var(1), compile ? c.compiled : c.plain);
            if (c.b == 0) {
                EXPECT_EQ(var(2), var(1));  // the literal 0 as B: assignment of A
            }
        }
    }
}

TEST_F(CompiledRunTest, CompiledEndlessLoopDoesNotCount) {
    EventListBuilder b;
    // The wait in the body spreads the passes over frames, so the runner is still inside the loop
    // when its counter is read.
    b.add(170).in().add(180, {1}).out().add(498);
    for (bool compile : {false, true}) {
        g_commonEvents[0].commands = closed(b);
        if (compile) compileCommonEvents();
        EventRunner runner;
        runner.beginCommonEventRun(0, -1);
        for (int k = 0; k < 4; ++k) frame(runner);
        ASSERT_EQ(runner.loopCounters.size(), 1u);
        // Over four frames the plain form takes 3 off the starting count; the compiled form leaves
        // it untouched.
        EXPECT_EQ(runner.loopCounters.back(), compile ? kEndlessLoopCount : kEndlessLoopCount - 3);
    }
}

TEST_F(CompiledRunTest, CellsFollowAReplacedStore) {
    EventListBuilder b;
    varOp(b, 2000001, 2000002, 1600003, opWord(1, 0));
    b.add(111, {1, 2000001, 1600003, 2}).add(401, {1}).in();
    varOp(b, 2000004, 1, 0, opWord(0, 0)).out().add(499);
    g_commonEvents[0].commands = closed(b);
    compileCommonEvents();
    // Makes sure the fast form is in place; with the plain code the test would say nothing about
    // cells.
    ASSERT_EQ(g_commonEvents[0].commands[0].args[0], 210010);
    // A loaded save replaces the store, with lists of another size, before any recompilation.
    Game_VariableStore loaded = g_variableStore;
    loaded.variableSets[0].assign(5000, 0);
    loaded.variableSets[0][2] = 40;
    loaded.commonSelfNumbers[0][3] = 2;
    // The assignment may give the variable lists new memory, so the pointers taken while compiling
    // can no longer be relied on. The run below must still read the new values: 0 + 40 + 2 = 42,
    // which differs from self variable 3 (2), so variable 4 stays 0.
    g_variableStore = loaded;
    EventRunner runner;
    runner.beginCommonEventRun(0, -1);
    frame(runner);
    EXPECT_EQ(var(1), 42);
    EXPECT_EQ(var(4), 0);
    // Recompiled against the new store, the fast form uses its cells directly.
    compileCommonEvents();
    EXPECT_EQ(g_commonEvents[0].commands[0].compiled().operandCells[0], &g_variableStore.variableSets[0][1]);
    // Now 0 + 0 + 40 = 40 equals self variable 3, so this time the branch is taken and variable 4
    // becomes 1.
    setVar(1, 0);
    g_variableStore.commonSelfNumbers[0][3] = 40;
    g_variableStore.variableSets[0][2] = 0;
    runner.beginCommonEventRun(0, -1);
    frame(runner);
    EXPECT_EQ(var(1), 40);
    EXPECT_EQ(var(4), 1);
}

TEST_F(CompiledRunTest, CommonEventInsertKeepsTheCellsValid) {
    EventListBuilder b;
    varOp(b, 1600002, 5, 0, opWord(1, 0));  // own self variable 2 += 5
    g_commonEvents[0].commands = closed(b);
    compileCommonEvents();
    ASSERT_EQ(g_commonEvents[0].commands[0].args[0], 210010);
    // A ".common" insert grows the common events and their self variables, then compiles again; a
    // runner may hold a copy of the list compiled before.
    EventRunner copied;
    // The runner gets its list before the growth, so the second compile does not refresh the cells
    // in its copy.
    copied.beginOwnRun(g_commonEvents[0].commands, -1, 0);
    resizeCommonEvents(static_cast<int>(g_commonEvents.size()) + 40);
    // Starts at the present size, so the existing lists keep their contents and each added event
    // gets its own. Growing the outer list moves the inner ones but not their elements, so a
    // pointer to a self variable of event 0 stays good.
    for (size_t k = g_variableStore.commonSelfNumbers.size(); k < g_commonEvents.size(); ++k) {
        g_variableStore.commonSelfNumbers.push_back(std::vector<int32_t>(kCommonSelfSlots, 0));
        g_variableStore.commonSelfStrings.push_back(std::vector<std::string>(kCommonSelfStringSlots));
    }
    compileCommonEvents();
    frame(copied);
    EXPECT_EQ(g_variableStore.commonSelfNumbers[0][2], 5);
    EventRunner runner;
    runner.beginCommonEventRun(0, -1);
    frame(runner);
    // The copied run and this one each add 5 to the same live variable, hence 10.
    EXPECT_EQ(g_variableStore.commonSelfNumbers[0][2], 10);
}

TEST_F(CompiledRunTest, DatabaseCellsFollowARowInsert) {
    g_userDatabase = Database();
    g_userDatabase.kind = kDbKindUser;
    addDbType(g_userDatabase, "U", {1000, 2000}, {"Value", "Name"}, 3, {5, 0});
    EventListBuilder b;
    // The reference 1000000100 reads as type 0, row 1, item 0 of the user database.
    varOp(b, 1000000100, 2000008, 1, opWord(1, 0));  // row 1 += variable 8 + 1
    b.add(111, {1, 1000000100, 20, 0x10 | 1}).add(401, {1}).in();
    varOp(b, 2000009, 1, 0, opWord(0, 0)).out().add(499);
    g_commonEvents[0].commands = closed(b);
    compileCommonEvents();
    ASSERT_EQ(g_commonEvents[0].commands[0].args[0], 210010);
    // Rows inserted in front move every row; the compiled cells are stale until the next pass.
    ASSERT_TRUE(insertDbDataRows(g_userDatabase, 0, 0, 64));
    // Row 1 is now one of the inserted rows, and the row it named when compiled has moved to 65.
    // The command must go by the row number: 10 + 9 + 1 = 20, which also just meets the condition
    // of at least 20.
    setDbNumber(g_userDatabase, 0, 1, 0, 10);
    setVar(8, 9);
    setVar(9, 0);
    EventRunner runner;
    runner.beginCommonEventRun(0, -1);
    frame(runner);
    EXPECT_EQ(getDbNumber(g_userDatabase, 0, 1, 0), 20);
    EXPECT_EQ(var(9), 1);
    // The database is global, so it is emptied here to keep its type out of later tests.
    g_userDatabase = Database();
}

TEST_F(CompiledRunTest, ParallelStartConditions) {
    CommonEvent& event = g_commonEvents[1];
    // The low hex digit is the kind and the high one the comparison: 0 asks for greater, so 6
    // passes and 5 does not.
    event.trigger = 0x02;  // parallel while variable 0 > 5
    event.conditionVariable = 2000000;
    event.conditionValue = 5;
    CommonEventSlot slot{1, {}};
    setVar(0, 6);
    checkCommonEventStart(slot);
    ASSERT_EQ(slot.runners.size(), 1u);
    EXPECT_EQ(slot.runners[0].isParallel, 1);
    EXPECT_TRUE(slot.runners[0].isIdle());
    // A second check while the condition still holds must keep the one runner and not add another.
    checkCommonEventStart(slot);
    EXPECT_EQ(slot.runners.size(), 1u);
    setVar(0, 5);
    checkCommonEventStart(slot);
    EXPECT_TRUE(slot.runners.empty());

    // The condition on the event's own self variable; kind 3 always runs, kind 1 never here.
    event.trigger = 0x22;
    // The reference is resolved for the event being checked, so it reads self variable 3 of event
    // 1, not of event 0.
    event.conditionVariable = 1600003;
    event.conditionValue = 9;
    g_variableStore.commonSelfNumbers[1][3] = 9;
    checkCommonEventStart(slot);
    EXPECT_EQ(slot.runners.size(), 1u);
    event.trigger = 0x73;
    // Emptied first, so that the runner counted below must come from this check.
    slot.runners.clear();
    checkCommonEventStart(slot);
    EXPECT_EQ(slot.runners.size(), 1u);
    event.trigger = 0x01;
    checkCommonEventStart(slot);
    EXPECT_TRUE(slot.runners.empty());
    CommonEventSlot missing{99, {}};
    // A runner is planted beforehand to show that a slot whose event does not exist is cleared,
    // not just left alone.
    missing.runners.emplace_back();
    checkCommonEventStart(missing);
    EXPECT_TRUE(missing.runners.empty());
}

}  // namespace
