// The registration of a MIDI file under a list id, as the sound manager makes it (sound/midi_library.h):
// from a file opened on the disk, which the player reads itself at most to a bound, and from a file
// image in memory. Both must take or refuse the same bytes alike, as the MIDI check does, and tell the
// check's length; the same file registered again unchanged is shared, not read again, and gives the
// same; a bound one byte short of the file refuses it; the file changed (a byte added) is read again.
// An input is a byte of flags (bit 0: the changed file ends in a byte of the input's choice instead of
// a zero) and the file.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "platform/audio/audio.h"
#include "platform/audio/midi_file_check.h"
#include "platform/audio/midi_synth.h"
#include "sound/midi_library.h"
#include "support/midi_fixtures.h"

namespace {

// The synthesiser with the system's General MIDI soundfont, once; false when there is none.
bool midiReady() {
    static const bool ready = [] {
        platform::startAudio(platform::AudioOutput::Offline);
        return openMidiLibrary(fuzzScratchFolder()) && midiReadsFiles();
    }();
    return ready;
}

// Registers the scratch file under the id, read by the player itself (at most maxBytes).
bool addScratchFile(int listId, std::int64_t maxBytes) {
    const int descriptor = ::open((fuzzScratchFolder() + "list.mid").c_str(), O_RDONLY | O_CLOEXEC);
    return descriptor >= 0 && midiAddFile(descriptor, maxBytes, listId);
}

// What the check says of the bytes: taken or not, and the length an id that holds them tells.
struct Expected {
    bool taken = false;
    std::int32_t milliseconds = 0;
};
Expected expectedOf(const std::string& bytes) {
    std::int64_t milliseconds = 0;
    const bool taken = platform::checkMidiFileLength(bytes.data(), bytes.size(), milliseconds) ==
                       platform::MidiFileFault::None;
    // The library's record holds a 32-bit length.
    return {taken, taken ? static_cast<std::int32_t>(std::clamp<std::int64_t>(milliseconds, INT32_MIN, INT32_MAX)) : 0};
}

void expect(bool taken, int listId, const Expected& expected) {
    if (taken != expected.taken || midiFileLength(listId) != expected.milliseconds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prepareFuzzProcess();
    if (!midiReady()) return 0;
    FuzzInput input(data, size);
    const std::uint8_t flags = input.u8();
    std::string file = input.rest();
    const std::int64_t bytes = static_cast<std::int64_t>(file.size());
    const Expected expected = expectedOf(file);
    writeScratchFile("list.mid", file);

    expect(addScratchFile(1, bytes), 1, expected);
    expect(midiAddList(file.data(), static_cast<int>(file.size()), 2), 2, expected);
    // The same file, unchanged: shared with id 1.
    expect(addScratchFile(3, bytes), 3, expected);
    // One byte past the bound: refused, and the id holds nothing.
    if (bytes > 0) expect(addScratchFile(3, bytes - 1), 3, Expected{});
    // Changed: read and checked again.
    file += static_cast<char>((flags & 1) != 0 && !file.empty() ? file[0] : 0);
    writeScratchFile("list.mid", file);
    expect(addScratchFile(4, bytes + 1), 4, expectedOf(file));
    expect(addScratchFile(1, bytes + 1), 1, expectedOf(file));
    if (midiFileLength(2) != expected.milliseconds) std::abort();

    midiDeleteListItem(2);
    if (midiFileLength(2) != 0) std::abort();
    midiClearList();
    // What the ids held is freed by the player's worker: gone before the next input.
    platform::waitForMidiWorkerForTests();
    return 0;
}

FuzzSeeds fuzzSeeds() {
    FuzzSeeds seeds = {
        {"tune", fuzzU8(0) + buildMidiFile({{0, 480, 60}, {240, 480, 64, 9}})},
        {"tempo-changes", fuzzU8(1) + buildMidiFile({{0, 1920, 60}}, 500000, 80, 0, {{960, 1000000}})},
        {"empty", fuzzU8(0)},
    };
    for (UnusualMidiFile& file : unusualMidiFiles()) seeds.emplace_back(file.name, fuzzU8(1) + file.bytes);
    for (UnusualMidiFile& file : silentMidiFiles()) seeds.emplace_back(file.name, fuzzU8(0) + file.bytes);
    return seeds;
}
