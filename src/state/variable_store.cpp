/*
 * Routes reads and writes of game variables by the range their ID falls in: to tables the store
 * owns, to database cells, or to the system values and character properties kept elsewhere. The
 * range tests run in ascending order and lean on the returns before them, so their order matters.
 * Reads outside a table give a default, while writes grow some tables and drop or report the rest.
 * A pending mapOverride redirects one map self variable access and is then spent. The store is
 * filled from the common events and the system database by reset(), which needs both loaded.
 */
#include "state/variable_store.h"

#include <initializer_list>
#include <string_view>

#include "base/error_report.h"
#include "base/game_random.h"
#include "base/string_helpers.h"
#include "data/common_event.h"
#include "data/database.h"
#include "data/database_cells.h"
#include "data/database_rows.h"
#include "data/page_conditions.h"
#include "state/character_properties.h"
#include "state/character_property_seam.h"
#include "state/game_system_state.h"
#include "state/system_values.h"
#include "uitext/ui_text.h"

// Goes up whenever a store's tables are replaced wholesale, by reset() or either assignment.
// Addresses obtained from cellPointer before such a change must not be used after it.
uint64_t g_variableStoreGeneration = 0;

namespace {

// Map-event self variables are kept for maps 0 up to this ID; a write naming a larger map (which no
// game has) is dropped rather than growing the table without bound.
constexpr int32_t kMaxSelfVariableMapId = 99999;

void defaultReportSink(const std::string& a, const std::string& b, const std::string& c) {
    showErrorReport(true, a, b, c);
}

// Never null, since setVariableReportSink puts the default in place of a null sink; report()
// relies on this and calls it unchecked.
VariableReportSink g_reportSink = defaultReportSink;

void report(const std::string& a, const std::string& b, const std::string& c) {
    g_reportSink(a, b, c);
}

// True when the command now running reported at this place of the store already: a range over
// variables that cannot take its values meets the same error at every target, and the report, shown
// once per command, is then not built again. Only with the shown reports' sink, which drops repeats.
bool reportedBefore(const void* site) {
    // With another sink installed the first test fails, so that sink receives repeated errors too.
    return g_reportSink == defaultReportSink && reportRaisedBefore(site);
}

// A looked-up message with its "%d" and "%s" placeholders filled in order. The values are inserted
// as they are: the looked-up text is never handed to printf, and a '%' inside a value is never taken
// for a placeholder.
std::string fill(const char16_t* key, std::initializer_list<std::string_view> values) {
    std::string text = translateUiText(key);
    size_t from = 0;
    for (std::string_view v : values) {
        // Each search starts behind the value inserted last, so "ID %d value %s" with 12 and "%d"
        // ends as "ID 12 value %d". Values left over once the placeholders run out are ignored.
        size_t pos = from;
        while ((pos = text.find('%', pos)) != std::string::npos) {
            if (pos + 1 < text.size() && (text[pos + 1] == 'd' || text[pos + 1] == 's')) break;
            ++pos;
        }
        if (pos == std::string::npos) break;
        text.replace(pos, 2, v);
        from = pos + v.size();
    }
    return text;
}

std::string idText(int32_t id) {
    return intToText(id);
}

// The database a cell ID names; the variable database may be a save snapshot's.
Database& databaseOf(const DbCellId& cell, Database* variableDatabase) {
    // A snapshot stands in for the variable database only; user and system cells go to the live
    // databases even when one is passed.
    if (cell.database == 0) return g_userDatabase;
    if (cell.database == 1) return variableDatabase ? *variableDatabase : g_variableDatabase;
    return g_systemDatabase;
}

// Gives the type enough rows to hold the cell's data number. A type the database does not have counts
// as one without rows: the row change reports that the type does not exist (naming the likely cause,
// a wrong database), and the cell access that follows fails as it would without it.
void growRowsFor(Database& db, const DbCellId& cell) {
    // Data numbers count from 0, so data 7 in a type with 5 rows asks for 8.
    if (getDbDataCount(db, cell.type) <= cell.data) growDbDataRows(db, cell.type, cell.data + 1);
}

// Both message tables are indexed by DbCellId::database, so their order must stay user, variable,
// system.
const char16_t* const kDbNumberWriteMessages[3] = {
    u"ユーザDBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました",
    u"可変DBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました",
    u"システムDBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました",
};
const char16_t* const kDbStringWriteMessages[3] = {
    u"ユーザDBの「変数」を格納すべき場所に「文字列」を代入しようとしました",
    u"可変DBの「変数」を格納すべき場所に「文字列」を代入しようとしました",
    u"システムDBの「変数」を格納すべき場所に「文字列」を代入しようとしました",
};

void reportStoreTarget(const char16_t* message, int32_t id) {
    // The message's address serves as the key for repeats, so callers must pass a literal or a
    // table entry, whose address is the same on every call.
    if (reportedBefore(message)) return;
    report(translateUiText(message), currentEventLocationText(), fill(u"格納先 %d", {idText(id)}));
}

void reportOldCommonSelfRead() {
    report(translateUiText(u"読込先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数]です、読み込めません"),
           currentEventLocationText(), std::string());
}

bool isCommonSelfStringSlot(int32_t slot) {
    return slot >= kCommonSelfFirstString && slot < kCommonSelfFirstString + kCommonSelfStringSlots;
}

}  // namespace

// Handing back the sink that was in force lets a caller restore it afterwards.
VariableReportSink setVariableReportSink(VariableReportSink sink) {
    VariableReportSink previous = g_reportSink;
    g_reportSink = sink ? sink : defaultReportSink;
    return previous;
}

// Page conditions take the ordinary read path with its side effects: a pending mapOverride is
// spent, a random ID draws a new number, and live variable database rows may be added.
int32_t readLiveVariableNumber(int32_t id) {
    return g_variableStore.getNumber(id);
}

// The page conditions read their variables from the live store. Their reader slot is constant-
// initialised, so installing from here is safe at any point of static initialisation.
static const VariableNumberReader kPreviousPageReader = setPageConditionNumberReader(readLiveVariableNumber);

// Creates only the ten empty variable sets and reads neither the common events nor the databases,
// so this constructor can run before game data is loaded.
Game_VariableStore::Game_VariableStore(Unloaded) : systemState(&g_gameSystemState) {
    variableSets.resize(kVariableSetCount);
}

Game_VariableStore::Game_VariableStore() : systemState(&g_gameSystemState) {
    reset();
}

Game_VariableStore& Game_VariableStore::operator=(const Game_VariableStore& other) {
    if (this != &other) {
        // Only the pointer is copied: both stores then work on the same game-system state, while
        // the tables below become separate copies.
        systemState = other.systemState;
        mapOverride = other.mapOverride;
        mapSelfVariables = other.mapSelfVariables;
        variableSets = other.variableSets;
        stringVariables = other.stringVariables;
        commonSelfNumbers = other.commonSelfNumbers;
        commonSelfStrings = other.commonSelfStrings;
    }
    // Counted even for self-assignment, which leaves the tables alone.
    ++g_variableStoreGeneration;
    return *this;
}

Game_VariableStore& Game_VariableStore::operator=(Game_VariableStore&& other) {
    if (this != &other) {
        systemState = other.systemState;
        mapOverride = other.mapOverride;
        // The tables change hands here, whereas systemState and mapOverride were merely copied and
        // remain set in the source.
        mapSelfVariables = std::move(other.mapSelfVariables);
        variableSets = std::move(other.variableSets);
        stringVariables = std::move(other.stringVariables);
        commonSelfNumbers = std::move(other.commonSelfNumbers);
        commonSelfStrings = std::move(other.commonSelfStrings);
    }
    ++g_variableStoreGeneration;
    return *this;
}

// Empties the tables and sizes them anew for the loaded game data; systemState is kept.
void Game_VariableStore::reset() {
    ++g_variableStoreGeneration;
    mapOverride = -1;
    mapSelfVariables.clear();
    stringVariables.clear();
    // The outer index is the common event's position in g_commonEvents, and each event gets 100
    // number slots and 5 string slots. The number row also has entries for slots 5-9, which
    // getNumber and setNumber refuse to use.
    commonSelfNumbers.assign(g_commonEvents.size(), std::vector<int32_t>(kCommonSelfSlots, 0));
    commonSelfStrings.assign(g_commonEvents.size(), std::vector<std::string>(kCommonSelfStringSlots));
    variableSets.assign(kVariableSetCount, {});
    // Set i is sized from system database type 14 + i; a type that is missing or has no rows leaves
    // its set empty.
    if (g_systemDatabase.typeCount() >= 16) {
        for (int i = 0; i < kVariableSetCount; ++i) {
            // The row count fixes how many IDs of the set are usable: 2,000 rows in type 14 open
            // IDs 2,000,000 to 2,001,999 in set 0.
            int32_t rows = getDbDataCount(g_systemDatabase, 14 + i);
            if (rows > 0) variableSets[static_cast<size_t>(i)].assign(static_cast<size_t>(rows), 0);
        }
    }
}

int32_t Game_VariableStore::getNumber(int32_t id, Database* variableDatabase) {
    if (id >= kVarIdUserDb) {
        DbCellId cell;
        // IDs in the unused database range or past the last one read as 0 without a report.
        if (!decodeDbCellId(id, &cell)) return 0;
        Database& db = databaseOf(cell, variableDatabase);
        // Reading the live variable database gives it the rows the ID names; a database given by the
        // caller (a save snapshot) is read as it stands.
        if (cell.database == 1 && !variableDatabase) growRowsFor(db, cell);
        return getDbNumber(db, cell.type, cell.data, cell.item);
    }
    // Taken and cleared before any further return, so an override meant for this access cannot
    // reach a later one, even if this ID has no use for it. Database reads return above and leave
    // it pending.
    const int32_t overrideMap = mapOverride;
    mapOverride = -1;
    // Negative IDs are literals too.
    if (id < kVarIdMapSelf) return id;
    if (id < kVarIdOldCommonSelf) {
        const int32_t map = overrideMap >= 0 ? overrideMap : characterPropertySeam().currentMapId();
        // With map 4 in force, ID 1,000,123 means event 12, slot 3 of that map.
        const int32_t event = (id % 100000) / 10;
        const int32_t slot = id % 10;
        // These tables grow only when written, so a map, event or slot not yet reached simply
        // reads 0.
        if (map < 0 || static_cast<size_t>(map) >= mapSelfVariables.size()) return 0;
        const auto& events = mapSelfVariables[static_cast<size_t>(map)];
        if (static_cast<size_t>(event) >= events.size()) return 0;
        const auto& slots = events[static_cast<size_t>(event)];
        return static_cast<size_t>(slot) < slots.size() ? slots[static_cast<size_t>(slot)] : 0;
    }
    if (id < kVarIdThisCommonSelf) {
        reportOldCommonSelfRead();
        return 0;
    }
    if (id < kVarIdVariableSets) return 0;
    if (id < kVarIdStrings) {
        // ID 2,100,005 is element 5 of set 1.
        const size_t set = static_cast<size_t>((id - kVarIdVariableSets) / kVarIdVariableSetSize);
        const size_t element = static_cast<size_t>(id % kVarIdVariableSetSize);
        if (set >= variableSets.size() || element >= variableSets[set].size()) return 0;
        return variableSets[set][element];
    }
    if (id < kVarIdStringsEnd) {
        // Asking for a string variable as a number is the one case here that answers -1 instead of
        // 0.
        report(fill(u"「変数」呼び出し時の呼び出しIDが不適切です => ID %d", {idText(id)}),
               currentEventLocationText(), std::string());
        return -1;
    }
    if (id < kVarIdRandom) return 0;
    if (id < kVarIdSystemValues) {
        // The unsigned cast keeps the remainder from going negative. The divisor is at least 1: ID
        // 8,000,005 yields 0 to 5, and 8,000,000 always yields 0.
        const uint32_t u = static_cast<uint32_t>(gameRandom(GameRandomNext));
        return static_cast<int32_t>(u % static_cast<uint32_t>(id - kVarIdRandom + 1));
    }
    if (id < kVarIdSystemValuesEnd)
        return getSystemValue(SystemValueStore{systemState, this == &g_variableStore},
                              id - kVarIdSystemValues);
    if (id < kVarIdThisEventProperty) return getCharacterProperty(id);
    if (id >= kVarIdCommonSelf && id < kVarIdCommonSelfEnd) {
        const size_t event = static_cast<size_t>((id % 1000000) / 100);
        const size_t slot = static_cast<size_t>(id % 100);
        // Reading a string slot as a number quietly gives 0, while writing a number to one is
        // reported.
        if (isCommonSelfStringSlot(static_cast<int32_t>(slot))) return 0;
        if (event >= commonSelfNumbers.size() || slot >= commonSelfNumbers[event].size()) return 0;
        return commonSelfNumbers[event][slot];
    }
    // Relative event properties, system strings and the gaps between ranges end up here.
    return 0;
}

void Game_VariableStore::setNumber(int32_t id, int32_t value, Database* variableDatabase) {
    if (id >= kVarIdUserDb) {
        DbCellId cell;
        if (!decodeDbCellId(id, &cell)) {
            // The value's sign is part of the report's kind.
            static const char kSites[2] = {};
            if (reportedBefore(&kSites[value < 0 ? 1 : 0])) return;
            report(fill(u"格納先 %d 代入値 %d  変数処理:エラー、代入できません", {idText(id), idText(value)}),
                   currentEventLocationText(), std::string());
            return;
        }
        Database& db = databaseOf(cell, variableDatabase);
        // Unlike a read, a write adds missing rows in whichever database is addressed, a snapshot
        // included.
        growRowsFor(db, cell);
        if (!setDbNumber(db, cell.type, cell.data, cell.item, value))
            reportStoreTarget(kDbNumberWriteMessages[cell.database], id);
        return;
    }
    // Spent here as in getNumber, before the ID is known to be a map self variable; database
    // writes return above and leave it pending.
    const int32_t overrideMap = mapOverride;
    mapOverride = -1;
    if (id < kVarIdMapSelf) return;
    if (id < kVarIdOldCommonSelf) {
        const int32_t map = overrideMap >= 0 ? overrideMap : characterPropertySeam().currentMapId();
        if (map < 0 || map > kMaxSelfVariableMapId) return;
        const size_t event = static_cast<size_t>((id % 100000) / 10);
        const size_t slot = static_cast<size_t>(id % 10);
        // Each level grows just far enough: a first write to map 4, event 12, slot 3 leaves 5
        // maps, 13 events in that map and 4 slots in that event.
        if (mapSelfVariables.size() <= static_cast<size_t>(map))
            mapSelfVariables.resize(static_cast<size_t>(map) + 1);
        auto& events = mapSelfVariables[static_cast<size_t>(map)];
        if (events.size() <= event) events.resize(event + 1);
        auto& slots = events[event];
        if (slots.size() <= slot) slots.resize(slot + 1, 0);
        slots[slot] = value;
        return;
    }
    // Number writes to the old or relative common self ranges are dropped silently; setString
    // reports the old range.
    if (id < kVarIdVariableSets) return;
    if (id < kVarIdStrings) {
        const int32_t set = (id - kVarIdVariableSets) / kVarIdVariableSetSize;
        const int32_t element = id % kVarIdVariableSetSize;
        const size_t s = static_cast<size_t>(set);
        // Variable sets keep the size reset() gave them. Writing ID 2,000,250 when set 0 has 200
        // elements stores nothing and asks for a size of 251, the element number plus one.
        if (s < variableSets.size() && static_cast<size_t>(element) < variableSets[s].size()) {
            variableSets[s][static_cast<size_t>(element)] = value;
            return;
        }
        // Two separate objects give two addresses, so an error in set 0 does not hide one in the
        // other sets, which share a key among themselves.
        static const char kNormalSite = 0, kSpareSite = 0;
        if (reportedBefore(set == 0 ? &kNormalSite : &kSpareSite)) return;
        std::string message = set == 0 ? fill(
                                             u"エラー：以下の変数の保存領域が確保されていません、通常変数のサ"
                                             u"イズを%d個に増やしてください",
                                             {idText(element + 1)})
                                       : fill(
                                             u"エラー：以下の変数の保存領域が確保されていません、予備変数%"
                                             u"dのサイズを%d個に増やしてください",
                                             {idText(set), idText(element + 1)});
        report(currentEventLocationText(), message, idText(id));
        return;
    }
    // String variables and random IDs take no number, and such writes vanish without a report.
    if (id < kVarIdSystemValues) return;
    if (id < kVarIdSystemValuesEnd) {
        setSystemValue(SystemValueStore{systemState, this == &g_variableStore}, id - kVarIdSystemValues,
                       value);
        return;
    }
    if (id < kVarIdThisEventProperty) {
        setCharacterProperty(SystemValueStore{systemState, this == &g_variableStore}, id, value);
        return;
    }
    if (id >= kVarIdCommonSelf && id < kVarIdCommonSelfEnd) {
        const size_t event = static_cast<size_t>((id % 1000000) / 100);
        const size_t slot = static_cast<size_t>(id % 100);
        if (isCommonSelfStringSlot(static_cast<int32_t>(slot))) {
            static const char kSite = 0;
            if (reportedBefore(&kSite)) return;
            report(translateUiText(u"整数をコモンセルフの文字列域に代入しようとしました"),
                   currentEventLocationText(), idText(id));
            return;
        }
        // A number for an event beyond the table is dropped, whereas setString grows both common
        // self tables.
        if (event < commonSelfNumbers.size() && slot < commonSelfNumbers[event].size())
            commonSelfNumbers[event][slot] = value;
    }
}

// Leaves mapOverride untouched, unlike the other three accessors. Outside the databases, an ID
// that names a number is not converted to text but yields kVariableErrorText.
std::string Game_VariableStore::getString(int32_t id, Database* variableDatabase) {
    DbCellId cell;
    if (decodeDbCellId(id, &cell)) {
        Database& db = databaseOf(cell, variableDatabase);
        if (cell.database == 1 && !variableDatabase) growRowsFor(db, cell);
        return getDbString(db, cell.type, cell.data, cell.item);
    }
    if (id >= kVarIdOldCommonSelf && id < kVarIdThisCommonSelf) {
        reportOldCommonSelfRead();
        return kVariableErrorText;
    }
    if (id >= kVarIdStrings && id < kVarIdStringsEnd) {
        const size_t index = static_cast<size_t>(id - kVarIdStrings);
        // A string variable not yet written reads as empty, not as the error text.
        return index < stringVariables.size() ? stringVariables[index] : std::string();
    }
    if (id >= kVarIdMapEventProperty && id < kVarIdThisEventProperty) return getCharacterPropertyString(id);
    if (id >= kVarIdSystemStrings && id < kVarIdSystemStringsEnd)
        return getSystemString(id - kVarIdSystemStrings);
    if (id >= kVarIdCommonSelf && id < kVarIdCommonSelfEnd) {
        const size_t event = static_cast<size_t>((id % 1000000) / 100);
        const int32_t slot = id % 100;
        if (!isCommonSelfStringSlot(slot)) return kVariableErrorText;
        const size_t s = static_cast<size_t>(slot - kCommonSelfFirstString);
        if (event >= commonSelfStrings.size() || s >= commonSelfStrings[event].size()) return std::string();
        return commonSelfStrings[event][s];
    }
    return kVariableErrorText;
}

void Game_VariableStore::setString(int32_t id, Database* variableDatabase, const std::string& value) {
    // No string range uses the override, yet it is cleared for every ID, database cells included,
    // so it cannot carry over to the next access.
    mapOverride = -1;
    DbCellId cell;
    if (decodeDbCellId(id, &cell)) {
        Database& db = databaseOf(cell, variableDatabase);
        growRowsFor(db, cell);
        if (!setDbString(db, cell.type, cell.data, cell.item, value))
            reportStoreTarget(kDbStringWriteMessages[cell.database], id);
        return;
    }
    if (id >= kVarIdOldCommonSelf && id < kVarIdThisCommonSelf) {
        report(translateUiText(u"格納先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数指定]です､格納できません"),
               currentEventLocationText(), std::string());
        return;
    }
    if (id >= kVarIdStrings && id < kVarIdStringsEnd) {
        const size_t index = static_cast<size_t>(id - kVarIdStrings);
        // Grows up to the index written: ID 3,000,041 makes the table 42 long, with empty strings
        // in the new places.
        if (stringVariables.size() <= index) stringVariables.resize(index + 1);
        stringVariables[index] = value;
        return;
    }
    if (id >= kVarIdMapEventProperty && id < kVarIdThisEventProperty) {
        setCharacterPropertyString(id, value);
        return;
    }
    if (id >= kVarIdSystemStrings && id < kVarIdSystemStringsEnd) {
        setSystemString(id - kVarIdSystemStrings, value);
        return;
    }
    if (id >= kVarIdCommonSelf && id < kVarIdCommonSelfEnd) {
        const size_t event = static_cast<size_t>((id % 1000000) / 100);
        const int32_t slot = id % 100;
        if (!isCommonSelfStringSlot(slot)) {
            reportStoreTarget(u"文字列をコモンセルフの整数域に代入しようとしました", id);
            return;
        }
        // The number table is grown along with the strings, so number writes to this event are
        // accepted from then on.
        if (commonSelfNumbers.size() <= event)
            commonSelfNumbers.resize(event + 1, std::vector<int32_t>(kCommonSelfSlots, 0));
        if (commonSelfStrings.size() <= event)
            commonSelfStrings.resize(event + 1, std::vector<std::string>(kCommonSelfStringSlots));
        auto& strings = commonSelfStrings[event];
        // Strings are stored from index 0: ID 15,001,205 is event 12, slot 5, kept at strings[0].
        const size_t s = static_cast<size_t>(slot - kCommonSelfFirstString);
        if (strings.size() <= s) strings.resize(s + 1);
        strings[s] = value;
        return;
    }
    // What remains are literals, number ranges and IDs that name nothing, none of which can hold a
    // string.
    report(
        fill(
            u"格納先 %d 代入値「%s」  文字列操作：「文字列」を格納すべき場所に「変数」を代入しようとしました",
            {idText(id), value}),
        currentEventLocationText(), std::string());
}

// Gives direct access to a number's storage, or null when the ID has none to point at. Variable
// sets and common self slots are neither grown nor reported here, and mapOverride is not
// consulted. The address holds only until the table behind it is resized or replaced, so it should
// not be kept across a reset or an assignment.
int32_t* Game_VariableStore::cellPointer(int32_t id, int commonEventIndex) {
    if (id > kVarIdCommonSelfEnd) {
        DbCellId cell;
        if (!decodeDbCellId(id, &cell)) return nullptr;
        return getDbNumberPtr(databaseOf(cell, nullptr), cell.type, cell.data, cell.item);
    }
    if (id >= kVarIdVariableSets && id < kVarIdStrings) {
        const size_t set = static_cast<size_t>((id - kVarIdVariableSets) / kVarIdVariableSetSize);
        const size_t element = static_cast<size_t>(id % kVarIdVariableSetSize);
        if (set >= variableSets.size() || element >= variableSets[set].size()) return nullptr;
        return &variableSets[set][element];
    }
    // A negative index rules out common self variables altogether, absolute IDs as well as
    // relative ones.
    if (commonEventIndex < 0) return nullptr;
    // Common self numbers come from the live store whichever store is asked, while the variable
    // sets above are this store's own.
    std::vector<std::vector<int32_t>>& numbers = g_variableStore.commonSelfNumbers;
    size_t event, slot;
    // The relative range is resolved here through the caller's event: ID 1,600,020 with index 7
    // reaches the same slot as 15,000,720.
    if (id >= kVarIdThisCommonSelf && id < kVarIdThisCommonSelf + kCommonSelfSlots) {
        event = static_cast<size_t>(commonEventIndex);
        slot = static_cast<size_t>(id - kVarIdThisCommonSelf);
    } else if (id >= kVarIdCommonSelf && id < kVarIdCommonSelfEnd) {
        event = static_cast<size_t>((id % 1000000) / 100);
        slot = static_cast<size_t>(id % 100);
    } else {
        return nullptr;
    }
    if (isCommonSelfStringSlot(static_cast<int32_t>(slot))) return nullptr;
    if (event >= numbers.size() || slot >= numbers[event].size()) return nullptr;
    return &numbers[event][slot];
}
