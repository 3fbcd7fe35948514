/*
 * Gives each variable-store test a known set of globals and clears up after it. SetUp remembers
 * the language, both report sinks and the character seam, installs its own, fills the common
 * events and the system database, and only then constructs the store, which takes its sizes from
 * that data. Both sinks feed one static list, which tests read directly or search by substring.
 * TearDown puts the remembered hooks back and resets the databases, the system state and the live
 * store.
 */
#pragma once
// Fixture of the variable-store tests: a store sized from three common events and a system database
// whose types 14 and 15 give the normal variables 500 and spare set 1 20 values; reports collected.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/common_event.h"
#include "data/database.h"
#include "data/database_report.h"
#include "state/character_property_seam.h"
#include "state/game_system_state.h"
#include "state/system_value_links.h"
#include "state/variable_store.h"
#include "support/database_writer.h"
#include "uitext/ui_text.h"

struct StoreReport {
    std::string part1, part2, part3;
};

inline std::vector<StoreReport>& storeReports() {
    static std::vector<StoreReport> list;
    return list;
}

class VariableStoreTest : public testing::Test {
  protected:
    void SetUp() override {
        previousLanguage_ = g_uiLanguage;
        g_uiLanguage = 0;
        storeReports().clear();
        previousSink_ = setVariableReportSink(collect);
        previousDbSink_ = setDbReportSink(collect);
        previousSeam_ = setCharacterPropertySeam(CharacterPropertySeam{});
        resizeCommonEvents(3);
        g_systemDatabase = Database();
        g_systemDatabase.kind = kDbKindSystem;
        for (int t = 0; t < 16; ++t) {
            // Type 14 sizes set 0 and type 15 set 1, so 2000499 and 2100019 are their last IDs.
            int rows = t == 14 ? 500 : t == 15 ? 20 : 1;
            addDbType(g_systemDatabase, "type" + std::to_string(t), {1000}, {"value"}, rows);
        }
        store = Game_VariableStore();
        // Drops reports raised while the data was built, so a test sees its own alone.
        storeReports().clear();
    }
    void TearDown() override {
        setVariableReportSink(previousSink_);
        setDbReportSink(previousDbSink_);
        setCharacterPropertySeam(previousSeam_);
        g_uiLanguage = previousLanguage_;
        g_commonEvents.clear();
        g_systemDatabase = Database();
        g_userDatabase = Database();
        g_variableDatabase = Database();
        g_gameSystemState = GameSystemState();
        g_variableStore = Game_VariableStore(Game_VariableStore::Unloaded{});
    }

    static void collect(const std::string& a, const std::string& b, const std::string& c) {
        storeReports().push_back({a, b, c});
    }
    static bool reported(const std::string& part) {
        for (const StoreReport& r : storeReports())
            if (r.part1.find(part) != std::string::npos || r.part2.find(part) != std::string::npos ||
                r.part3.find(part) != std::string::npos)
                return true;
        return false;
    }

    // Starts unloaded because the member is constructed before SetUp has prepared the data.
    Game_VariableStore store{Game_VariableStore::Unloaded{}};

  private:
    int previousLanguage_ = 0;
    VariableReportSink previousSink_ = nullptr;
    DbReportSink previousDbSink_ = nullptr;
    CharacterPropertySeam previousSeam_;
};
