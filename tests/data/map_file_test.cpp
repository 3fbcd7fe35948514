/*
 * Checks that map files survive writing and loading, and that an event page's conditions are
 * judged correctly. The map tests build a MapData, turn it into a file or byte string with the
 * writer, sometimes damage the bytes, then load it through loadMapFile or loadMapFromBuffer. An
 * intact map must equal expectedAfterLoad, while bytes found damaged during reading must leave a
 * map whose layers still fit its header. The page tests need no files: they fill condition slots
 * and supply numbers through a reader backed by g_variables. Both groups rely on process-wide
 * state, which the fixtures set before each test.
 */
#include "data/map_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "data/data_paths.h"
#include "data/message_capture.h"
#include "data/page_conditions.h"
#include "data/scratch_folder.h"
#include "support/data_writers/map_writer.h"
#include "support/event_builder.h"

namespace {

// Position and page contents are derived from the arguments, so mixed-up events or pages show in a
// comparison: id 5 stands at (5, 6), and its page 1 uses Chara1.png. commandCount and pageCount
// are set to the real sizes because the test compares the whole map after loading.
MapEvent makeEvent(std::int32_t id, const std::string& name, int pages) {
    MapEvent event;
    event.id = id;
    event.name = name;
    event.x = id;
    event.y = id + 1;
    event.extraBytes = {1, 2};
    event.pages.clear();
    for (int p = 0; p < pages; ++p) {
        EventPage page;
        page.graphicFile = "Chara" + std::to_string(p) + ".png";
        page.commands = EventListBuilder().add(101, {p}, {name}).build();
        page.commandCount = static_cast<std::int32_t>(page.commands.size());
        event.pages.push_back(page);
    }
    event.pageCount = pages;
    return event;
}

MapData sampleMap() {
    MapData map;
    map.header.name = "始まりの村";
    map.header.tilesetNumber = 3;
    map.header.width = 4;
    map.header.height = 3;
    map.resetLayers();
    // Each cell gets a value of its own, which makes swapped axes or layers visible: layer 2, x 3,
    // y 1 holds 231.
    for (int l = 0; l < 3; ++l)
        for (int x = 0; x < 4; ++x)
            for (int y = 0; y < 3; ++y) map.layers[l][x][y] = l * 100 + x * 10 + y;
    // The ids are out of order, and id 2 occurs twice with another event in between, so loading
    // has to sort and also keep two-a before two-b.
    map.events = {makeEvent(5, "five", 2), makeEvent(2, "two-a", 1), makeEvent(9, "nine", 1),
                  makeEvent(2, "two-b", 3)};
    map.header.eventCount = 4;
    return map;
}

// The map after loading: events sorted by id (equal ids in file order), last commands -1.
MapData expectedAfterLoad(MapData map) {
    // A plain std::sort could swap the two events with id 2, and the expected map would then
    // differ from the loaded one by chance.
    std::stable_sort(map.events.begin(), map.events.end(),
                     [](const MapEvent& a, const MapEvent& b) { return a.id < b.id; });
    // back() needs at least one command on each page, which makeEvent provides.
    for (MapEvent& e : map.events)
        for (EventPage& p : e.pages) p.commands.back().args[0] = -1;
    return map;
}

// Tests the invariant that code indexing layers[l][x][y] by the header sizes depends on: three
// layers, each with width columns of height cells. The failure tests call it because a header and
// layers that disagree would lead to reads past the end.
bool layersMatchHeader(const MapData& map) {
    if (map.layers.size() != 3) return false;
    for (const auto& layer : map.layers) {
        if (static_cast<std::int32_t>(layer.size()) != map.header.width) return false;
        for (const auto& column : layer)
            if (static_cast<std::int32_t>(column.size()) != map.header.height) return false;
    }
    return true;
}

class MapFileTest : public testing::Test {
  protected:
    // The trailing slash matters, since file names are appended directly: "m.mps" is looked up as
    // Data/m.mps in the scratch folder.
    void SetUp() override { g_gameDataPath = dir.path() + "/Data/"; }
    ScratchFolder dir;
    MessageCapture messages;
};

TEST_F(MapFileTest, RoundTripsPlainAndScrambledInBothEncodings) {
    MapData map = sampleMap();
    for (DataFileOptions options :
         {plainFile(true), plainFile(false), scrambledFile(true), scrambledFile(false)}) {
        ASSERT_TRUE(writeMapFile(dir / "Data/MapData/Map001.mps", map, options));
        // A fresh map on each pass keeps the result of one encoding from hiding a failed load of
        // the next.
        MapData loaded;
        ASSERT_TRUE(loadMapFile(loaded, "MapData/Map001.mps"));
        EXPECT_EQ(loaded, expectedAfterLoad(map)) << options.plain << options.utf8;
    }
    EXPECT_FALSE(messages.any());
}

TEST_F(MapFileTest, EventsSortedByIdAndFoundByIndex) {
    ASSERT_TRUE(writeMapFile(dir / "Data/m.mps", sampleMap()));
    MapData loaded;
    ASSERT_TRUE(loadMapFile(loaded, "m.mps"));
    std::vector<std::string> names;
    for (const MapEvent& e : loaded.events) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"two-a", "two-b", "five", "nine"}));
    // The result is a position in the sorted list, not in the file. For the duplicate id 2 it is
    // the first match, index 0, and an unknown id gives -1.
    EXPECT_EQ(findMapEventIndex(loaded, 2), 0);
    EXPECT_EQ(findMapEventIndex(loaded, 9), 3);
    EXPECT_EQ(findMapEventIndex(loaded, 7), -1);
}

TEST_F(MapFileTest, NoLayerDataAndNoPages) {
    MapData map;
    map.header.width = 6;
    map.header.height = 2;
    map.layers.clear();  // the writer stores the -1 marker
    MapEvent noPages = makeEvent(1, "empty", 0);
    map.events = {noPages};
    ASSERT_TRUE(writeMapFile(dir / "Data/m.mps", map));
    MapData loaded;
    ASSERT_TRUE(loadMapFile(loaded, "m.mps"));
    EXPECT_TRUE(layersMatchHeader(loaded));
    // This is the last cell of a 6 x 2 map with three layers, so it exists only if the layers were
    // made at full size and filled with the empty value.
    EXPECT_EQ(loaded.layers[2][5][1], kEmptyMapCell);
    ASSERT_EQ(loaded.events.size(), 1u);
    ASSERT_EQ(loaded.events[0].pages.size(), 1u);  // the default page, command code 0
    EXPECT_EQ(loaded.events[0].pages[0].commands[0].args[0], 0);
}

TEST_F(MapFileTest, MissingFilesLeaveTheMapAlone) {
    // Starts from a filled map, so that clearing it or loading part of a file would show against
    // the copy. This differs from damaged content, which does replace the map.
    MapData map = expectedAfterLoad(sampleMap());
    MapData before = map;
    EXPECT_FALSE(loadMapFile(map, ""));
    EXPECT_TRUE(messages.contains("マップファイル名が設定されていない"));
    EXPECT_FALSE(loadMapFile(map, "MapData/none.mps"));
    EXPECT_TRUE(messages.contains(g_gameDataPath + "MapData/none.mps"));
    EXPECT_EQ(map, before);
}

// A map file larger than the largest legal map (a sparse file of 2 GiB here) is damaged: it is refused
// with the damaged-map message before a byte of it is read or a buffer of its size is made.
TEST_F(MapFileTest, AFileLargerThanAnyMapIsRefusedUnread) {
    const std::string path = dir / "Data/MapData/Huge.mps";
    // Writing an empty file first creates the MapData folder; ftruncate then extends the file
    // without storing any data.
    dir.write("Data/MapData/Huge.mps", "");
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    // The shift is done in off_t because 2 << 30 is 2,147,483,648, one more than a 32-bit signed
    // int can hold.
    ASSERT_EQ(::ftruncate(descriptor, off_t{2} << 30), 0);
    ::close(descriptor);
    // Taken after the file is made, so that only the load is measured. ru_maxrss is a peak and
    // never falls; the limit below is 256 MiB, an eighth of the file's size.
    struct rusage before {};
    ::getrusage(RUSAGE_SELF, &before);

    MapData map;
    EXPECT_FALSE(loadMapFile(map, "MapData/Huge.mps"));
    EXPECT_TRUE(messages.contains("MapData/Huge.mps"));
    EXPECT_TRUE(messages.contains("破損"));
    struct rusage after {};
    ::getrusage(RUSAGE_SELF, &after);
    // The peak resident size did not grow by anything near the file's size (kilobytes).
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024);
}

TEST_F(MapFileTest, WrongFormatByteClearsToAConsistentDefaultMap) {
    std::string bytes = buildMapFile(sampleMap());
    bytes[24] = 0x64;
    writeFixtureFile(dir / "Data/m.mps", bytes);
    // Starts from the sample map to show that the failure replaces its contents: the width goes
    // from 4 to the default 20 and the four events disappear.
    MapData map = sampleMap();
    EXPECT_FALSE(loadMapFile(map, "m.mps"));
    EXPECT_TRUE(messages.contains("マップデータ m.mps が破損"));
    EXPECT_EQ(map.header.width, 20);
    EXPECT_TRUE(layersMatchHeader(map));
    EXPECT_TRUE(map.events.empty());
}

TEST_F(MapFileTest, EveryTruncationFailsSafely) {
    for (DataFileOptions options : {plainFile(), scrambledFile()}) {
        std::string bytes = buildMapFile(sampleMap(), options);
        // cut stops one short of the full size, so each pass loads a true prefix, starting with no
        // bytes at all. The loads run in this process, so a loader that ended the program instead
        // of returning false would stop the whole test run.
        for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
            std::string shorter = bytes.substr(0, cut);
            // Refilled for each cut; otherwise the events cleared by the first failure would make
            // the later checks pass by themselves.
            MapData map = sampleMap();
            EXPECT_FALSE(loadMapFromBuffer(map, shorter, "m.mps", dir / "none")) << cut;
            EXPECT_TRUE(layersMatchHeader(map)) << cut;
            EXPECT_TRUE(map.events.empty()) << cut;
        }
    }
}

TEST_F(MapFileTest, HugeDeclaredSizesAreDamage) {
    struct Case {
        std::int32_t width, height;
    };
    // A side of 0 no longer lets the other side through the cell cap: each column is an allocation.
    for (Case c : {Case{-1, 5}, Case{5, -1}, Case{100000, 100000}, Case{60000, 60000}, Case{1600000000, 0},
                   Case{0, 1600000000}, Case{16000000, 0}, Case{65537, 1}}) {
        // With no layers stored, the refusal has to come from the header sizes. Some products
        // mislead in 32 bits: 100000 x 100000 wraps to 1,410,065,408, and 60000 x 60000 turns
        // negative as a signed number.
        MapData map;
        map.header.width = c.width;
        map.header.height = c.height;
        map.layers.clear();
        std::string bytes = buildMapFile(map);
        EXPECT_FALSE(loadMapFromBuffer(map, bytes, "m.mps", dir / "none")) << c.width << "x" << c.height;
        EXPECT_TRUE(layersMatchHeader(map));
    }
}

TEST_F(MapFileTest, StoredCellsMustFitTheFileBeforeLayersAreMade) {
    // 4,194,304 x 2 passes the cell cap, but the file holds 3 cells, not 25 million.
    MapData map;
    map.header.width = 4194304;
    map.header.height = 2;
    // Three layers of one column with one cell each, against the 4,194,304 x 2 x 3 = 25,165,824
    // cells the header calls for.
    map.layers.assign(3, {{7}});
    std::string bytes = buildMapFile(map);
    EXPECT_FALSE(loadMapFromBuffer(map, bytes, "m.mps", dir / "none"));
    EXPECT_EQ(map.header.width, 20);
    EXPECT_TRUE(layersMatchHeader(map));
    EXPECT_TRUE(messages.contains("マップデータ"));
}

TEST_F(MapFileTest, ManyEventsInDescendingOrderSortStably) {
    MapData map;
    map.header.width = 1;
    map.header.height = 1;
    map.resetLayers();
    constexpr std::int32_t kEvents = 35000;
    for (std::int32_t i = 0; i < kEvents; ++i) {
        MapEvent event;
        // For example, i = 1 and i = 2 both give 17499. The first and last events have ids of
        // their own, 17500 and 0.
        event.id = (kEvents - i) / 2;  // pairs of equal ids, descending
        event.x = i;                   // file order
        map.events.push_back(event);
    }
    std::string bytes = buildMapFile(map);
    MapData loaded;
    ASSERT_TRUE(loadMapFromBuffer(loaded, bytes, "m.mps", dir / "none"));
    ASSERT_EQ(loaded.events.size(), static_cast<std::size_t>(kEvents));
    for (std::size_t i = 1; i < loaded.events.size(); ++i) {
        const MapEvent& a = loaded.events[i - 1];
        const MapEvent& b = loaded.events[i];
        // x holds the file order, so a rising x within equal ids proves the sort is stable. ASSERT
        // stops at the first wrong pair instead of reporting thousands.
        ASSERT_TRUE(a.id < b.id || (a.id == b.id && a.x < b.x)) << i;
    }
}

TEST_F(MapFileTest, FailedIntegrityCheckRenamesAndEnds) {
    DataFileOptions options = scrambledFile();
    options.checkByteError = 1;
    std::string path = dir / "Data/m.mps";
    writeMapFile(path, sampleMap(), options);
    MapData map;
    // EXPECT_EXIT runs the load in a child process, so the exit does not end the test. Changes to
    // map are lost with the child, but the rename on disk remains for the next check.
    EXPECT_EXIT(loadMapFile(map, "m.mps"), testing::ExitedWithCode(1), "");
    EXPECT_TRUE(std::filesystem::exists(path + ".broken"));
    // A plain file with seeds is not descrambled but still verified.
    DataFileOptions plainSeeded = plainFile();
    plainSeeded.seeds = {1, 0, 0};
    // The file has to be written again, as the failed load renamed it away.
    writeMapFile(path, sampleMap(), plainSeeded);
    EXPECT_TRUE(loadMapFile(map, "m.mps"));
    plainSeeded.checkByteError = 3;
    writeMapFile(path, sampleMap(), plainSeeded);
    EXPECT_EXIT(loadMapFile(map, "m.mps"), testing::ExitedWithCode(1), "");
    // The first failure already took the name ending in .broken, so the second broken file is
    // expected under a longer one.
    EXPECT_TRUE(std::filesystem::exists(path + ".brokenx"));
}

// A stand-in for the variable store: a table of numbers by variable ID, literals below 1,000,000.
std::map<std::int32_t, std::int32_t> g_variables;
// Ids with no entry read as 0, and find() keeps a read from adding them to the table.
std::int32_t readVariable(std::int32_t id) {
    if (id < 1000000) return id;
    auto it = g_variables.find(id);
    return it == g_variables.end() ? 0 : it->second;
}

class PageConditionTest : public testing::Test {
  protected:
    // The reader is shared by the whole process, so the previous one is kept and put back in
    // TearDown. Clearing the table stops numbers from one test reaching the next.
    void SetUp() override {
        previous = setPageConditionNumberReader(readVariable);
        g_variables.clear();
    }
    void TearDown() override { setPageConditionNumberReader(previous); }
    VariableNumberReader previous = nullptr;
};

// Fills slot 0 and leaves the others at their defaults, which count as not in use, so the result
// depends on this one condition.
EventPage pageWith(std::uint8_t op, std::int32_t left, std::int32_t right) {
    EventPage page;
    page.conditionOps[0] = op;
    page.conditionLeft[0] = left;
    page.conditionRight[0] = right;
    return page;
}

// The high nibble selects the comparison: 0 is >, 1 is >=, 2 is ==, 3 is <=, 4 is < and 5 is !=. 6
// tests bits: 1110 and 0110 share 0110 and pass, 1110 and 0001 share none and fail. 7 and F fail
// even for equal numbers. A low nibble of 0 marks the slot as not in use.
TEST_F(PageConditionTest, ComparisonsByNibble) {
    struct Case {
        std::uint8_t op;
        std::int32_t a, b;
        bool expected;
    };
    const Case cases[] = {
        {0x01, 5, 4, true},           {0x01, 4, 4, false},           {0x11, 4, 4, true},  {0x11, 3, 4, false},
        {0x21, 4, 4, true},           {0x21, 4, 5, false},           {0x31, 4, 4, true},  {0x31, 5, 4, false},
        {0x41, 3, 4, true},           {0x41, 4, 4, false},           {0x51, 3, 4, true},  {0x51, 4, 4, false},
        {0x61, 0b1110, 0b0110, true}, {0x61, 0b1110, 0b0001, false}, {0x71, 1, 1, false}, {0xF1, 1, 1, false},
        {0x20, 1, 2, true},  // not in use: passes
    };
    // The int cast prints op as a number rather than a character; std::hex stays in force, so both
    // operands are printed in hex too.
    for (const Case& c : cases)
        EXPECT_EQ(checkEventPageConditions(pageWith(c.op, c.a, c.b), 1), c.expected)
            << std::hex << int(c.op) << " " << c.a << " " << c.b;
    EXPECT_TRUE(checkEventPageConditions(EventPage(), 1));
}

TEST_F(PageConditionTest, StopsAtTheFirstConditionNotInUse) {
    EventPage page = pageWith(0x21, 1, 1);
    page.conditionOps[1] = 0x20;  // not in use
    page.conditionOps[2] = 0x21;  // would fail, never tested
    page.conditionLeft[2] = 1;
    page.conditionRight[2] = 2;
    EXPECT_TRUE(checkEventPageConditions(page, 1));
    // With slot 1 in use and passing (3 == 3), testing goes on to slot 2, where 1 == 2 fails the
    // page.
    page.conditionOps[1] = 0x21;
    page.conditionLeft[1] = 3;
    page.conditionRight[1] = 3;
    EXPECT_FALSE(checkEventPageConditions(page, 1));
}

TEST_F(PageConditionTest, SelfVariablesAndPropertiesOfTheOwningEvent) {
    // The id is 1,000,000 + event x 10 + variable, so event 12 and variable 3 give 1,000,123.
    g_variables[1000123] = 42;  // self variable 3 of event 12
    g_variables[1000003] = 42;  // self variable 3 of event 0
    g_variables[9100122] = 7;   // property 2 of event 12
    // Left 1,000,003 on event 12 reads event 12's self variable 3.
    EXPECT_TRUE(checkEventPageConditions(pageWith(0x21, 1000003, 42), 12));
    // Event 13 reads 1,000,133, which has no entry and gives 0. Had the left operand not been
    // rewritten, event 0's 42 would have let this pass.
    EXPECT_FALSE(checkEventPageConditions(pageWith(0x21, 1000003, 42), 13));
    // The same value on the right stays 1,000,003 (event 0's self variable).
    g_variables[1000003] = 5;
    EXPECT_TRUE(checkEventPageConditions(pageWith(0x21, 5, 1000003), 12));
    // Right operands from 1,100,000 are rewritten.
    EXPECT_TRUE(checkEventPageConditions(pageWith(0x21, 42, 1100003), 12));
    // Properties: 9,190,002 on event 12 becomes 9,100,122, on both sides.
    EXPECT_TRUE(checkEventPageConditions(pageWith(0x21, 9190002, 7), 12));
    EXPECT_TRUE(checkEventPageConditions(pageWith(0x21, 7, 9190002), 12));
}

}  // namespace
