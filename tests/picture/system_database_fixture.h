#pragma once
// A System DB for the picture tests: types 0..11 with one text item each, the BGM and BGS lists with
// the given row counts and the transition images (type 11) with the given file names.
#include <string>
#include <vector>

#include "data/database.h"
#include "support/database_writer.h"

inline void makeSystemDatabase(int bgmRows, int bgsRows,
                               const std::vector<std::string>& transitionNames = {}) {
    g_systemDatabase = Database();
    g_systemDatabase.kind = kDbKindSystem;
    for (int type = 0; type <= 11; ++type) {
        int rows = 1;
        if (type == 1) rows = bgmRows;
        if (type == 2) rows = bgsRows;
        if (type == 11) rows = static_cast<int>(transitionNames.size());
        addDbType(g_systemDatabase, "type", {2000}, {"file"}, rows);
    }
    for (size_t row = 0; row < transitionNames.size(); ++row) {
        g_systemDatabase.typeData[11].rows[row].texts[0] = transitionNames[row];
    }
}
