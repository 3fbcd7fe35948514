#pragma once
// Fixture of the database command tests: three small databases with linked name indexes, a live
// variable store with 100 normal variables, and a value access over it that collects reports.
//
// Variable database type 0 "Hero": items "HP" (number, default 5), "Name" (text), "MP" (number); three
//   rows "row0".."row2"; loaded with 3 rows.
// Variable database type 1 "Empty": item "V" (number); one row.
// System database types 0-4 "S0".."S4": item "V" (number); 15 rows each.
// User database type 0 "Items": items "Price" (number), "Label" (text); two rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/database.h"
#include "data/database_names.h"
#include "data/database_report.h"
#include "runner/database_command.h"
#include "state/variable_ids.h"
#include "state/variable_store.h"
#include "support/database_writer.h"
#include "support/event_builder.h"
#include "uitext/ui_text.h"

struct CommandReport {
    std::string part1, part2, part3;
};

inline std::vector<CommandReport>& commandReports() {
    static std::vector<CommandReport> list;
    return list;
}

class DatabaseCommandTest : public testing::Test {
  protected:
    static constexpr int32_t Var = kVarIdVariableSets;  // normal variable 0
    static constexpr int32_t Str = kVarIdStrings;       // string variable 0

    void SetUp() override {
        previousLanguage_ = g_uiLanguage;
        g_uiLanguage = 0;
        commandReports().clear();
        previousSink_ = setVariableReportSink(collect);
        previousDbSink_ = setDbReportSink(collect);
        g_variableDatabase = Database();
        g_variableDatabase.kind = kDbKindVariable;
        addDbType(g_variableDatabase, "Hero", {1000, 2000, 1001}, {"HP", "Name", "MP"}, 3, {5, 0, 0});
        addDbType(g_variableDatabase, "Empty", {1000}, {"V"}, 1);
        g_variableDbInitialRowCounts = {3, 1};
        g_systemDatabase = Database();
        g_systemDatabase.kind = kDbKindSystem;
        for (int t = 0; t < 5; ++t)
            addDbType(g_systemDatabase, std::string("S").append(std::to_string(t)), {1000}, {"V"}, 15);
        g_userDatabase = Database();
        g_userDatabase.kind = kDbKindUser;
        addDbType(g_userDatabase, "Items", {1000, 2000}, {"Price", "Label"}, 2);
        linkDatabases();
        g_variableStore = Game_VariableStore(Game_VariableStore::Unloaded{});
        g_variableStore.variableSets.assign(kVariableSetCount, std::vector<int32_t>(100, 0));
        g_variableStore.stringVariables.assign(10, std::string());

        access.getNumber = [](int32_t id) { return g_variableStore.getNumber(id); };
        access.setNumber = [](int32_t id, int32_t value) { g_variableStore.setNumber(id, value); };
        access.getString = [](int32_t id) { return g_variableStore.getString(id); };
        access.setString = [](int32_t id, const std::string& text) { g_variableStore.setString(id, text); };
        // Stands in for the text-code expander: marks the texts it was given.
        access.expandText = [](std::string_view text) { return std::string("<").append(text) + ">"; };
        access.report = [](const std::string& a, const std::string& b, const std::string& c) {
            commandReports().push_back({a, b, c});
        };
    }
    void TearDown() override {
        setVariableReportSink(previousSink_);
        setDbReportSink(previousDbSink_);
        g_uiLanguage = previousLanguage_;
        g_variableDatabase = Database();
        g_systemDatabase = Database();
        g_userDatabase = Database();
        g_variableDbInitialRowCounts.clear();
        linkDatabases();
        g_variableStore = Game_VariableStore(Game_VariableStore::Unloaded{});
    }

    static void collect(const std::string& a, const std::string& b, const std::string& c) {
        commandReports().push_back({a, b, c});
    }
    static bool reported(const std::string& part) {
        for (const CommandReport& r : commandReports())
            if (r.part1.find(part) != std::string::npos || r.part2.find(part) != std::string::npos ||
                r.part3.find(part) != std::string::npos)
                return true;
        return false;
    }
    static EventCommand command(int32_t code, std::vector<int32_t> args,
                                std::vector<std::string> texts = {}) {
        EventCommand c;
        c.args = std::move(args);
        c.args.insert(c.args.begin(), code);
        c.texts = std::move(texts);
        return c;
    }
    static int32_t& var(int index) {
        return g_variableStore.variableSets[0][static_cast<std::size_t>(index)];
    }
    static std::string& str(int index) {
        return g_variableStore.stringVariables[static_cast<std::size_t>(index)];
    }
    static DbDataRow& heroRow(int row) {
        return g_variableDatabase.typeData[0].rows[static_cast<std::size_t>(row)];
    }

    CommandValueAccess access;

  private:
    int previousLanguage_ = 0;
    VariableReportSink previousSink_ = nullptr;
    DbReportSink previousDbSink_ = nullptr;
};
