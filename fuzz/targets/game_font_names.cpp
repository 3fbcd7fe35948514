// A font file of the game folder named as start-up names the game's fonts: its faces (each face of a
// collection, each named instance of a variable font and the variable font itself) described through
// the stream over the file's descriptor, within what is left of start-up's budget for naming. A file
// named within the budget must be added as it is without one, and one named without the budget must
// be added within it unless the budget had too little left to open it or naming it reached its limit.
// Input: flags byte (bit 0: the file is a collection, ".ttc", else ".ttf"), uint32 bytes of the budget
// spent by files named before it, then the file.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/fonts/fonts.h"
#include "support/font_fixtures.h"
#include "support/leak_check_pause.h"

namespace {

constexpr char kFolder[] = "Fonts";

// Starts the font layer once: fontconfig's configuration lives as long as the process, and holds
// parts of its patterns by offsets the leak check cannot follow.
bool fontsReady() {
    static const bool started = [] {
        const LeakCheckPause keptForTheProcess;
        platform::setFontReportHandler([](const std::string&) {});
        return platform::startFonts();
    }();
    return started;
}

std::string seed(std::uint8_t flags, std::uint32_t spent, const std::string& file) {
    return fuzzU8(flags) + fuzzU32(spent) + file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prepareFuzzProcess();
    if (!fontsReady()) return 0;
    FuzzInput input(data, size);
    const bool collection = input.u8() & 1;
    const std::uint64_t spent = input.u32();
    const std::string name = std::string(kFolder) + (collection ? "/game.ttc" : "/game.ttf");
    std::error_code ignored;
    std::filesystem::remove_all(fuzzScratchFolder() + kFolder, ignored);
    writeScratchFile(name, input.rest());

    platform::FontNamingBudget budget;
    budget.left -= std::min(budget.left, spent);
    // With less left than a file counts for, the file is passed over unread.
    const bool roomLeft = budget.left >= platform::kFontNamingFileCost;
    const bool withBudget = !platform::addPrivateFontFolder(kFolder, &budget).empty();
    // Naming that needed more than was left takes the rest of the budget.
    const bool overTheLimit = budget.left == 0;
    platform::removeAllPrivateFontFiles();
    const bool withoutBudget = platform::addPrivateFontFile(name);
    platform::removeAllPrivateFontFiles();
    const bool explained = withBudget ? withoutBudget : !withoutBudget || !roomLeft || overTheLimit;
    if (!explained) {
        std::fprintf(stderr, "game_font_names: %s added %s the budget and %s it\n", name.c_str(),
                     withBudget ? "within" : "not within", withoutBudget ? "without" : "not without");
        std::abort();
    }
    return 0;
}

FuzzSeeds fuzzSeeds() {
    const std::string font = gameFontFileBytes();
    const std::string variable = variableGameFontFileBytes();
    const std::uint32_t all = static_cast<std::uint32_t>(platform::kFontNamingBudgetBytes);
    const std::uint32_t leastRead = static_cast<std::uint32_t>(platform::kFontNamingFileCost);
    FuzzSeeds seeds = {
        {"font", seed(0, 0, font)},
        {"variable-font", seed(0, 0, variable)},
        {"collection-of-a-font-and-a-variable-font", seed(1, 0, fontCollectionBytes({font, variable}))},
        // Naming needs more than is left of the budget: the limit is reached inside the stream's reads.
        {"variable-font-past-the-budget", seed(0, all - leastRead, variable)},
        {"collection-past-the-budget",
         seed(1, all - leastRead - 1000, fontCollectionBytes({font, font, font}))},
        // Too little left to open another file.
        {"font-with-the-budget-spent", seed(0, all - leastRead + 1, font)},
    };
    std::erase_if(seeds, [](const auto& s) { return s.second.size() <= 5; });
    return seeds;
}
