// The compilation of common events: the fast codes, jump targets and cells it writes.
#include <gtest/gtest.h>

#include "interp/runner_fixture.h"
#include "platform/window.h"
#include "runner/common_event_compiler.h"
#include "support/data_writers/common_event_writer.h"

namespace {

// Runs the compiler over lists placed in the global common events and reads back what it wrote
// there. Expected jump targets are command indexes counted from 0 in the order of the add calls;
// in() and out() add no command, so a command inserted into a test list shifts the numbers after
// it.
class CompileTest : public RunnerTest {
  protected:
    // The list of common event 0 after compiling the builder's list into it.
    static const std::vector<EventCommand>& compiled(const EventListBuilder& b) {
        g_commonEvents[0].commands = closed(b);
        compileCommonEvents();
        // This is the live list, not a copy: the next compile, or the next list put into event 0,
        // changes what the caller's reference shows.
        return g_commonEvents[0].commands;
    }
    static int32_t code(const std::vector<EventCommand>& list, size_t i) { return list[i].args[0]; }
    // Compiled operand cells are raw addresses, so tests compare them with the address of the
    // variable's element, normal(5) for the ID 2000005.
    static int32_t* normal(int k) { return &g_variableStore.variableSets[0][static_cast<size_t>(k)]; }
};

TEST_F(CompileTest, CommentRunsJumpToTheirLastCommand) {
    EventListBuilder b;
    b.add(103).add(103).add(103);
    varOp(b, 2000000, 1, 0, opWord(0, 0));
    b.add(103);
    varOp(b, 2000000, 1, 0, opWord(0, 0));
    const auto& list = compiled(b);
    // Only the first command of the run 0 to 2 is marked: its code 103 becomes 103000 and its
    // target is 2, the last of the run and not the command after it.
    EXPECT_EQ(code(list, 0), 103000);
    EXPECT_EQ(list[0].compiled().jumpTargets, std::vector<int32_t>{2});
    EXPECT_EQ(code(list, 1), 103);
    EXPECT_EQ(code(list, 4), 103);
    EXPECT_TRUE(list[4].compiled().jumpTargets.empty());
}

TEST_F(CompileTest, DebugTextsOutsideAndInTestPlay) {
    EventListBuilder b;
    varOp(b, 2000000, 1, 0, opWord(0, 0));
    b.add(106, {}, {"MessageBox:hello"});
    varOp(b, 2000000, 1, 0, opWord(0, 0));
    b.add(106, {}, {"trace"});
    varOp(b, 2000000, 1, 0, opWord(0, 0));
    b.add(103).add(106, {}, {"MessageBox:hidden"});
    varOp(b, 2000000, 1, 0, opWord(0, 0));
    const auto& list = compiled(b);
    EXPECT_EQ(code(list, 1), 106);
    EXPECT_EQ(code(list, 3), 103);
    // Next to a comment the message box is part of a run that is jumped over.
    EXPECT_EQ(code(list, 5), 103000);
    EXPECT_EQ(list[5].compiled().jumpTargets, std::vector<int32_t>{6});

    // In test play a value watch anywhere leaves every common event as loaded.
    g_isTestPlay = 1;
    EventListBuilder watch;
    watch.add(103).add(103).add(106, {}, {"ValWatch:V[0]"});
    // Compiled, this list would change: its two comments form a run and its 171 lies in a loop.
    // That it stays equal therefore shows that the watch in event 2 holds back event 0 as well.
    EventListBuilder other;
    other.add(103).add(103).add(170).in().add(171).out().add(498);
    g_commonEvents[0].commands = closed(other);
    g_commonEvents[2].commands = closed(watch);
    const std::vector<EventCommand> before0 = g_commonEvents[0].commands;
    const std::vector<EventCommand> before2 = g_commonEvents[2].commands;
    platform::setWindowCaption("");
    compileCommonEvents();
    EXPECT_EQ(g_commonEvents[0].commands, before0);
    EXPECT_EQ(g_commonEvents[2].commands, before2);
    EXPECT_EQ(platform::windowCaption(),
              "* ValWatch機能が使われているためコモンイベント高速化「オフ」で起動します。");
}

TEST_F(CompileTest, LoopJumpTargets) {
    EventListBuilder b;
    b.add(176);            // 0: outside any loop
    b.add(170).in();       // 1
    b.add(176).add(171);   // 2, 3
    b.add(179, {0}).in();  // 4: literal count 0
    b.add(171).out();      // 5
    b.add(498).out();      // 6: end of the 179
    b.add(498);            // 7: end of the 170
    b.add(179, {3}).in();  // 8
    b.add(103).out();      // 9
    b.add(498);            // 10
    b.add(179, {0});       // 11: no loop end to skip to
    const auto& list = compiled(b);
    EXPECT_EQ(code(list, 0), 176);
    EXPECT_TRUE(list[0].compiled().jumpTargets.empty());
    EXPECT_EQ(code(list, 2), 176000);
    EXPECT_EQ(list[2].compiled().jumpTargets, (std::vector<int32_t>{1, 7}));
    EXPECT_EQ(code(list, 3), 171000);
    // A 171 needs only the end of the innermost loop around it: 7 here, but 6 for the one at 5,
    // which lies in the 179 as well.
    EXPECT_EQ(list[3].compiled().jumpTargets, std::vector<int32_t>{7});
    // The literal count 0 is known when compiling, so this 179 gets the index of its end; with the
    // count 3 the one at 8 keeps its plain code.
    EXPECT_EQ(code(list, 4), 179000);
    EXPECT_EQ(list[4].compiled().jumpTargets, std::vector<int32_t>{6});
    EXPECT_EQ(code(list, 5), 171000);
    EXPECT_EQ(list[5].compiled().jumpTargets, std::vector<int32_t>{6});
    // The code of a 498 follows the loop it closes, 498001 for a 179 and 498000 for a 170, and its
    // target is the command that opens the loop.
    EXPECT_EQ(code(list, 6), 498001);
    EXPECT_EQ(list[6].compiled().jumpTargets, std::vector<int32_t>{4});
    EXPECT_EQ(code(list, 7), 498000);
    EXPECT_EQ(list[7].compiled().jumpTargets, std::vector<int32_t>{1});
    EXPECT_EQ(code(list, 8), 179);
    EXPECT_EQ(code(list, 10), 498001);
    EXPECT_EQ(list[10].compiled().jumpTargets, std::vector<int32_t>{8});
    EXPECT_EQ(code(list, 11), 179);
    EXPECT_TRUE(list[11].compiled().jumpTargets.empty());
}

TEST_F(CompileTest, FastCodesAsLoadedAreExaminedInTheirPlainForm) {
    EventListBuilder b;
    b.add(176000);                                                     // 0: outside any loop
    b.add(170).in().add(176000).out().add(498);                        // 1-3: a loop, no targets
    b.add(111003, {1, 2000000, 5, 0x10 | 2}).add(401, {1}).add(499);  // 4-6
    b.add(111006, {1, 2000000, 5, 0x10 | 0}).add(401, {1}).add(499);  // 7-9
    b.add(210013, {2000005, 2000006, 3, opWord(0, 0)});                // 10
    b.add(210041, {2000005, 2000006, 3, opWord(0, 2)});                // 11
    b.add(111, {1, 2000000, 5, 0x10 | 2}).add(401, {1});               // 12, 13
    b.add(420000, {0}).add(499);                                       // 14, 15: not an else header
    const auto& list = compiled(b);
    EXPECT_EQ(code(list, 0), 176);
    EXPECT_EQ(code(list, 2), 176);
    EXPECT_TRUE(list[2].compiled().jumpTargets.empty());
    // The last digit is taken from the condition and not from the loaded code: 111003 with 0x10 |
    // 2 becomes 111002, and 111006 with 0x10 | 0 becomes 111000.
    EXPECT_EQ(code(list, 4), 111002);
    EXPECT_EQ(list[4].compiled().jumpTargets[6], 5);
    EXPECT_EQ(code(list, 7), 111000);
    // Here the last two digits come from the operation word: 210013 with opWord(0, 0) gives
    // 210000, and 210041 with opWord(0, 2) gives 210002.
    EXPECT_EQ(code(list, 10), 210000);
    EXPECT_EQ(code(list, 11), 210002);
    EXPECT_EQ(list[11].compiled().operandCells, (std::vector<int32_t*>{normal(5), normal(6), nullptr}));
    EXPECT_EQ(code(list, 12), 111002);
    // Entry 10 is the place for a branch in which no condition holds. The 420000 loaded at 14 does
    // not count as the else header, so the entry passes over it to the 499 at 15.
    EXPECT_EQ(list[12].compiled().jumpTargets[10], 15);
    EXPECT_EQ(code(list, 14), 420000);
    EXPECT_TRUE(list[14].compiled().jumpTargets.empty());
    compileCommonEvents();
    EXPECT_EQ(code(g_commonEvents[0].commands, 14), 420000);
    // Resetting gives back the loaded codes, so command 4 is 111003 again and not the plain 111.
    resetCompiledCommands(g_commonEvents[0].commands);
    EXPECT_EQ(g_commonEvents[0].commands, closed(b));
}

TEST_F(CompileTest, VariableOperations) {
    struct Case {
        int32_t target, a, b, word, code;
    };
    // A fast code is 210000 plus ten times the first and once the second number of opWord, so
    // opWord(3, 2) gives 210032. Rows that expect 121 fail one condition for it. A divisor of 0 is
    // found from the literals, as in 6 + -6 or 6 - 6.
    const Case cases[] = {
        {2000005, 2000006, 3, opWord(0, 0), 210000},
        {2000005, 2000006, 3, opWord(3, 2), 210032},
        {1100000000, 2000006, 3, opWord(0, 0), 121},  // the changeable-database target
        {2000005, 6, -6, opWord(4, 0), 121},          // division by a sum of 0
        {2000005, 6, 2, opWord(4, 0), 210040},
        {2000005, 6, 6, opWord(4, 1), 121},
        {2000005, 6, 2, opWord(4, 1), 210041},
        {2000005, 6, 2000001, opWord(4, 0), 121},  // divisor not a constant
        {2000005, 6, 2, opWord(0, 3), 121},        // division calculation: prepared only
        {2000005, 6, 2, opWord(0, 0, 1), 121},     // limited to six digits
        {2000005, 3000000, 2, opWord(0, 0), 121},  // a string operand
        {2000005, 8000010, 2, opWord(0, 0), 121},  // random numbers have no cell
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EventListBuilder b;
        varOp(b, c.target, c.a, c.b, c.word);
        const auto& list = compiled(b);
        EXPECT_EQ(code(list, 0), c.code);
        if (c.code != 121) {
            EXPECT_EQ(list[0].compiled().operandCells.size(), 3u);
        }
    }
    EventListBuilder b;
    varOp(b, 2000005, 2000006, 3, opWord(0, 0));
    varOp(b, 2000005, 2000006, 0, opWord(1, 1));
    const auto& list = compiled(b);
    // Target and operand A are cells of the normal variables; the literal 3 is read by value.
    EXPECT_EQ(list[0].compiled().operandCells, (std::vector<int32_t*>{normal(5), normal(6), nullptr}));
    EXPECT_EQ(list[0].compiled().jumpTargets, (std::vector<int32_t>{1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(list[1].compiled().jumpTargets, (std::vector<int32_t>{2, 1, 1, 0, 0, 0, 0, 0}));
}

TEST_F(CompileTest, NumberBranchTable) {
    EventListBuilder b;
    b.add(111, {1, 2000000, 5, 0x10 | 2});                  // 0
    b.add(401, {1}).in();                                   // 1
    b.add(103).out();                                       // 2
    b.add(420, {0}).in();                                   // 3
    b.add(103).out();                                       // 4
    b.add(499);                                             // 5
    b.add(111, {2, 2000000, 1, 2, 2000001, 2000002, 4});    // 6: two conditions
    b.add(401, {1}).add(401, {2}).add(499);                 // 7, 8, 9
    b.add(111, {1, 2000000, 1, 9}).add(401, {1}).add(499);  // 10: operator 9 never holds
    const auto& list = compiled(b);
    EXPECT_EQ(code(list, 0), 111002);
    // Entry 1 is the number of conditions, the operators start at entry 2, the case headers at
    // entry 6, and entry 10 is the else header or, without one, the 499. Here 0x10 | 2 is kept as
    // operator 2, with header 1 and else header 3.
    EXPECT_EQ(list[0].compiled().jumpTargets, (std::vector<int32_t>{1, 1, 2, 0, 0, 0, 1, 0, 0, 0, 3, 0}));
    // Two cells for each condition, left and right. A literal has no address and gets nullptr,
    // with 0x10 set as here or without it as in command 6.
    EXPECT_EQ(list[0].compiled().operandCells, (std::vector<int32_t*>{normal(0), nullptr}));
    EXPECT_EQ(list[1].compiled().jumpTargets, (std::vector<int32_t>{2, 5}));
    EXPECT_EQ(code(list, 3), 420);
    EXPECT_EQ(list[3].compiled().jumpTargets, (std::vector<int32_t>{2, 5}));
    EXPECT_EQ(code(list, 6), 111);
    // Two conditions rule out the fast code but not the table: count 2, operators 2 and 4, headers
    // 7 and 8, and the end 9 as there is no 420.
    EXPECT_EQ(list[6].compiled().jumpTargets, (std::vector<int32_t>{1, 2, 2, 4, 0, 0, 7, 8, 0, 0, 9, 0}));
    EXPECT_EQ(list[6].compiled().operandCells, (std::vector<int32_t*>{normal(0), nullptr, normal(1), normal(2)}));
    EXPECT_EQ(code(list, 10), 111);
}

TEST_F(CompileTest, HeadersOfPlainBranchesAndRecompiling) {
    EventListBuilder b;
    b.add(112, {1}).add(401, {1}).in().add(103).out().add(420, {0}).in().add(103).out().add(499);
    varOp(b, 2000005, 2000006, 3, opWord(0, 0));
    b.add(170).in().add(176).add(171).out().add(498);
    const auto& list = compiled(b);
    EXPECT_EQ(code(list, 1), 401);
    // Under a 112 a header points at the next header, from 1 to the 420 at 3, and the last one at
    // the 499 at 5. Headers of a 111 point straight at its 499 and have 2 as first entry.
    EXPECT_EQ(list[1].compiled().jumpTargets, (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(code(list, 3), 420000);
    EXPECT_EQ(list[3].compiled().jumpTargets, (std::vector<int32_t>{1, 5}));
    // A second pass gives the same result; after a store replacement the cells are those of the new store.
    const std::vector<EventCommand> once = list;
    compileCommonEvents();
    EXPECT_EQ(g_commonEvents[0].commands, once);
    g_variableStore.reset();
    // The new cells may lie elsewhere, so addresses compiled earlier must not be used before the
    // next compile.
    g_variableStore.variableSets[0].assign(2000, 0);
    compileCommonEvents();
    EXPECT_EQ(g_commonEvents[0].commands[6].compiled().operandCells[0], normal(5));
    resetCompiledCommands(g_commonEvents[0].commands);
    EXPECT_EQ(g_commonEvents[0].commands, closed(b));
}

TEST_F(CompileTest, ReloadedListsAreCompiledFromWhatWasLoaded) {
    // A restart reads the common-event file again into the lists there; the file may have changed
    // since (test play). Compiled, the reloaded lists are those of a first load.
    auto load = [](const std::vector<EventListBuilder>& lists) {
        std::vector<CommonEvent> events(lists.size());
        for (size_t i = 0; i < lists.size(); ++i) events[i].commands = lists[i].build();
        std::string bytes = buildCommonEventFile(events);
        ASSERT_NE(loadCommonEventsFromBuffer(bytes, "CommonEvent.dat"), 0);
    };
    EventListBuilder before;
    varOp(before, 2000005, 2000006, 3, opWord(0, 0));
    before.add(170).in().add(171).out().add(498);
    EventListBuilder after;
    after.add(101, {}, {"text"}).add(103).add(179, {2}).in().add(103).out().add(498);
    load({after, after});
    compileCommonEvents();
    const std::vector<EventCommand> fresh = g_commonEvents[1].commands;
    load({before, before});
    compileCommonEvents();
    // Makes sure the reload below really meets a compiled list, with a fast code and cells that
    // could be left behind.
    ASSERT_EQ(g_commonEvents[1].commands[0].args[0], 210000);
    load({after, after});
    compileCommonEvents();
    EXPECT_EQ(g_commonEvents[1].commands, fresh);
}

TEST_F(CompileTest, LabelJumps) {
    EventListBuilder b;
    b.add(213, {}, {"in"});            // 0: into the loop below
    b.add(170).in();                   // 1
    b.add(212, {}, {"before"}).out();  // 2 (indent 1)
    b.add(498);                        // 3
    b.add(212, {}, {"top"});           // 4
    b.add(170).in();                   // 5
    b.add(212, {}, {"in"});            // 6
    b.add(213, {}, {"top"});           // 7: out of the loop, back before it
    b.add(213, {}, {"nowhere"});       // 8
    b.add(213, {}, {"\\v[0]"}).out();  // 9: a name with text codes is left to the run
    b.add(498);                        // 10
    const auto& list = compiled(b);
    // Entry 1 is the index of the label and entry 2 the number of loop borders passed; a pair for
    // each border follows in order. From 0 to 6 there are three: into the loop at 1 (0,
    // 2000000000), out of it at 3 (-1, -1) and into the loop at 5 (0, 2000000000).
    EXPECT_EQ(list[0].compiled().jumpTargets, (std::vector<int32_t>{1, 6, 3, 0, 2000000000, -1, -1, 0, 2000000000}));
    EXPECT_EQ(list[7].compiled().jumpTargets, (std::vector<int32_t>{1, 4, 1, -1, -1}));
    EXPECT_TRUE(list[8].compiled().jumpTargets.empty());
    EXPECT_TRUE(list[9].compiled().jumpTargets.empty());
    for (size_t i : {0u, 7u, 8u, 9u}) EXPECT_EQ(code(list, i), 213);

    // Into an endless loop from before it, and from inside it back before it.
    EventListBuilder simple;
    simple.add(212, {}, {"start"});         // 0
    simple.add(213, {}, {"loop"});          // 1
    simple.add(170).in();                   // 2
    simple.add(212, {}, {"loop"});          // 3
    simple.add(213, {}, {"start"}).out();  // 4
    simple.add(498);                        // 5
    const auto& jumps = compiled(simple);
    EXPECT_EQ(jumps[1].compiled().jumpTargets, (std::vector<int32_t>{1, 3, 1, 0, 2000000000}));
    EXPECT_EQ(jumps[4].compiled().jumpTargets, (std::vector<int32_t>{1, 0, 1, -1, -1}));
}

}  // namespace
