// The common-event file.
#include "data/common_event.h"
#include "fuzz_support.h"
#include "support/data_writers/common_event_writer.h"
#include "support/event_builder.h"

namespace {

// Feeds the input to the common-event loader as an in-memory buffer and empties the global event
// list afterwards. The seeds are files built from two events that have nearly every field filled,
// so that the optional parts of the format hold real data. They vary which sections are written,
// and one more uses scrambled storage.
CommonEvent sampleCommonEvent(std::int32_t number, const std::string& name) {
    CommonEvent e;
    e.number = number;
    e.name = name;
    e.trigger = 0x12;
    e.commands = EventListBuilder().add(101, {}, {name}).add(121, {2000000, 1, 0x100}).add(0).build();
    e.extraBytes = {7, 8};
    e.memo = "memo";
    e.argNames[0] = "a0";
    e.argFlags = {1, 2, 3};
    e.argChoiceTexts[0] = {"yes", "no"};
    e.argChoiceValues[0] = {1, -1};
    e.selfVariableNames[0] = "count";
    e.extraText1 = "text1";
    e.extraText2 = "text2";
    e.returnValueSlot = 3;
    return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prepareFuzzProcess();
    std::string bytes(reinterpret_cast<const char*>(data), size);
    // Only the loader's own rejection of a file is swallowed; another exception type would escape
    // and end the run.
    try {
        loadCommonEventsFromBuffer(bytes, fuzzScratchFolder() + "none.dat");
    } catch (const UnusableDataFile&) {
    }
    // Stands after the try block so that it runs for accepted and rejected input alike, and no
    // events carry over into the next run.
    g_commonEvents.clear();
    return 0;
}

FuzzSeeds fuzzSeeds() {
    const std::vector<CommonEvent> events = {sampleCommonEvent(0, "one"), sampleCommonEvent(1, "two")};
    FuzzSeeds seeds;
    for (CommonEventSections sections :
         {CommonEventSections::UpToMemo, CommonEventSections::Arguments, CommonEventSections::SelfNames,
          CommonEventSections::ExtraText1, CommonEventSections::Full}) {
        // Fresh options for each pass, so the seeds differ only in their sections.
        CommonEventFileOptions options;
        options.sections = sections;
        seeds.emplace_back("sections-" + std::to_string(static_cast<int>(sections)),
                           buildCommonEventFile(events, options));
    }
    CommonEventFileOptions scrambled;
    scrambled.file = scrambledFile();
    seeds.emplace_back("scrambled", buildCommonEventFile(events, scrambled));
    return seeds;
}
