#pragma once
// Shared set-up of the event-runner tests: a clean interpreter state (globals, store, common events),
// captured error reports, a current map chosen by the test, and helpers that run a list for frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/frame_pacing.h"
#include "base/main_globals.h"
#include "data/common_event.h"
#include "data/database_report.h"
#include "data/game_settings.h"
#include "platform/clock.h"
#include "runner/event_runner.h"
#include "runner/message_handover.h"
#include "runner/runner_links.h"
#include "runner/runner_map_seam.h"
#include "state/runner_globals.h"
#include "state/variable_store.h"
#include "support/event_builder.h"
#include "uitext/ui_text.h"

struct CapturedReport {
    std::string part1, part2, part3;
};

class RunnerTest : public ::testing::Test {
  public:
    static std::vector<CapturedReport>& reports() {
        static std::vector<CapturedReport> list;
        return list;
    }
    static int& testMapId() {
        static int id = 0;
        return id;
    }

    void SetUp() override {
        g_uiLanguage = 0;
        reports().clear();
        previousSink_ = setRunnerReportSink(&RunnerTest::capture);
        previousStoreSink_ = setVariableReportSink(&RunnerTest::capture);
        CharacterPropertySeam seam = characterPropertySeam();
        previousCharacters_ = seam;
        seam.currentMapId = [] { return static_cast<int32_t>(testMapId()); };
        setCharacterPropertySeam(seam);
        previousMap_ = setRunnerMapSeam(RunnerMapSeam{});
        testMapId() = 0;
        g_sceneControl = SceneControl();
        g_sceneControl.g_sceneState = 1;
        g_frameStep = 1;
        g_isTestPlay = 0;
        g_commandsThisFrame = 0;
        g_dbMissingReadCount = 0;
        g_resetRequested = false;
        g_stopRunners = false;
        g_reservedCommonEvent = -1;
        g_valWatchSet.clear();
        g_pictureWatchSet.clear();
        g_debugWindowOpen = 0;
        g_debugLogText.clear();
        g_debugLogChanged = 0;
        g_commonEventNameIndex.clear();
        g_callByNameCache.clear();
        // Whether the game's texts are UTF-8 decides how texts are read and written; a test that sets
        // it leaves it for the next one otherwise.
        g_gameSettings.textsAreUtf8 = GameSettings().textsAreUtf8;
        setCommonEvents(4);
    }

    void TearDown() override {
        setRunnerReportSink(previousSink_);
        setVariableReportSink(previousStoreSink_);
        setCharacterPropertySeam(previousCharacters_);
        setRunnerMapSeam(previousMap_);
        g_commonEvents.clear();
        g_variableStore = Game_VariableStore(Game_VariableStore::Unloaded{});
        g_sceneControl = SceneControl();
    }

    // n plain common events and a fresh store with 1000 normal variables.
    static void setCommonEvents(int n) {
        g_commonEvents.clear();
        resizeCommonEvents(n);
        for (CommonEvent& event : g_commonEvents) event.commands = {endOfListCommand()};
        g_variableStore.reset();
        g_variableStore.variableSets[0].assign(1000, 0);
    }

    // The builder's list with its closing command made the end of the list.
    static std::vector<EventCommand> closed(const EventListBuilder& builder) {
        std::vector<EventCommand> list = builder.build();
        list.back().args = {-1};
        return list;
    }

    // Runs one frame of the runner, as the map state does: the count starts at 0 and the frame begins now.
    static void frame(EventRunner& runner) {
        g_frameStartHistory[0] = platform::nowMicroseconds();
        g_commandsThisFrame = 0;
        runner.update();
    }

    // Starts the list on runner and runs up to maxFrames frames until it is idle; the frames run.
    static int runToEnd(EventRunner& runner, const EventListBuilder& builder, int maxFrames = 10) {
        runner.beginOwnRun(closed(builder), -1, -1);
        int frames = 0;
        while (!runner.isIdle() && frames < maxFrames) {
            frame(runner);
            ++frames;
        }
        return frames;
    }

    static int32_t var(int k) { return g_variableStore.getNumber(2000000 + k); }
    static void setVar(int k, int32_t value) { g_variableStore.setNumber(2000000 + k, value); }

    bool reported(const std::string& piece) const {
        for (const CapturedReport& r : reports())
            if (r.part1.find(piece) != std::string::npos || r.part2.find(piece) != std::string::npos ||
                r.part3.find(piece) != std::string::npos)
                return true;
        return false;
    }

  private:
    static void capture(const std::string& a, const std::string& b, const std::string& c) {
        reports().push_back({a, b, c});
    }
    RunnerReportSink previousSink_ = nullptr;
    VariableReportSink previousStoreSink_ = nullptr;
    CharacterPropertySeam previousCharacters_;
    RunnerMapSeam previousMap_;
};

// Variable operation word: assignment operator, calculation operator and flag bits.
inline int32_t opWord(int assign, int calc, int32_t flags = 0) {
    return (assign << 8) | (calc << 12) | flags;
}
// A variable operation command: target, A, B, word (and extra arguments).
inline EventListBuilder& varOp(EventListBuilder& b, int32_t target, int32_t a, int32_t bOperand,
                               int32_t word) {
    return b.add(121, {target, a, bOperand, word});
}
