// The replay stream of a save.
#include <span>

#include "base/replay_recorder.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prepareFuzzProcess();
    ReplayRecorder recorder;
    std::size_t position = 0;
    // Only input that reads back successfully goes on to be seeded and written out again; the
    // written bytes are not compared with anything.
    if (recorder.readFromSave(std::span<const std::uint8_t>(data, size), position)) {
        recorder.startSeed();
        std::vector<std::uint8_t> out;
        recorder.appendSaveForm(out);
    }
    return 0;
}

FuzzSeeds fuzzSeeds() {
    ReplayRecorder recorder;
    // Five bands of seven frames repeat, the first of them zero, while the set bit moves up every
    // 30 frames: frames 0 to 6 give 0, 7 to 29 give 1, 30 to 34 give 2.
    for (int frame = 0; frame < 600; ++frame)
        recorder.recordFrame(static_cast<std::uint8_t>((frame / 7) % 5 == 0 ? 0 : 1u << ((frame / 30) % 8)));
    recorder.flushRun();
    std::vector<std::uint8_t> out;
    recorder.appendSaveForm(out);
    return {{"recorded", fuzzBytes(out)}, {"none", fuzzU8(0)}};
}
