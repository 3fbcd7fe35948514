#pragma once
// What every fuzz target shares: the process set-up (loader messages and error reports go nowhere, a
// scratch folder for loaders that read files), a reader that splits one input into fields, and the
// seeds each target gives.
//
// A target is one file in fuzz/targets/ that defines LLVMFuzzerTestOneInput and fuzzSeeds(). The same
// file builds the libFuzzer binary (make fuzz) and the replay binary with replay_main.cpp (make test).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The target's entry (libFuzzer's).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// Runs the target on a copy of exactly the input's size, so that a read past its end is caught.
void runFuzzInput(const std::string& bytes);
// Hands each file under the paths (a file, or a folder walked whole; names starting with "." left out),
// in name order, with its bytes to `each`; a path that does not exist is said on the error output and
// passed over. False when a file could not be read.
bool forEachInputFile(const std::vector<std::filesystem::path>& roots,
                      const std::function<void(const std::filesystem::path&, const std::string&)>& each);

// Named seed inputs of one target, written by the fixture writers of tests/support.
using FuzzSeeds = std::vector<std::pair<std::string, std::string>>;
// Defined by each target.
FuzzSeeds fuzzSeeds();

// Sets the process up once (later calls do nothing): loader messages and error reports are dropped,
// an unusable data file throws UnusableDataFile instead of ending the process, and the scratch
// folder exists. Every target calls it first.
void prepareFuzzProcess();

// Keeps an input that runs too long, for targets whose inputs can: libFuzzer's own timeout cannot be
// trusted there, since its alarm handler allocates and so hangs when the alarm comes inside the
// allocator. While a watch lives, a thread of its own notes the processor time the input has taken,
// which a busy machine does not stretch (and, for an input that waits instead, the time in all); past
// the limit (eight times the limit in all) it writes the input as "timeout-<hash>" into the folder named
// by QUORVEL_FUZZ_ARTIFACTS (else the current folder of the first watch), says so on the error output
// and ends the process with status 70.
class InputWatch {
  public:
    InputWatch(const std::uint8_t* data, std::size_t size, int limitSeconds);
    ~InputWatch();
    InputWatch(const InputWatch&) = delete;
    InputWatch& operator=(const InputWatch&) = delete;
};
// The replay of known inputs measures no time: every later watch does nothing.
void disableInputWatch();

// Thrown where the program would end because a data file is unusable (a failed integrity check).
struct UnusableDataFile {};

// The scratch folder of this process, with a trailing "/".
const std::string& fuzzScratchFolder();
// Writes bytes to the scratch folder + relativePath, creating its folders.
void writeScratchFile(const std::string& relativePath, std::string_view bytes);

// Takes fields from the front of an input; a field past the end reads as zero.
class FuzzInput {
  public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t u8();
    std::uint32_t u32();
    // count bytes (fewer at the end).
    std::string bytes(std::size_t count);
    std::string rest();
    std::size_t remaining() const { return size_ - position_; }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// Little-endian field writers for seeds in the layout FuzzInput reads.
std::string fuzzU8(std::uint8_t value);
std::string fuzzU32(std::uint32_t value);
std::string fuzzBytes(const std::vector<std::uint8_t>& bytes);

// Parts of a save. Input: uint16 save format version, UTF-8 flag byte, then the part, which read()
// takes from g_saveCursor. The cursor is reset afterwards.
void readSavePartInput(const std::uint8_t* data, std::size_t size, const std::function<void()>& read);
// Seeds in that layout: what write() stores at g_saveCursor (measured, then written), under each of
// the versions.
FuzzSeeds savePartSeeds(const std::function<void()>& write, std::initializer_list<std::int16_t> versions);

// Decoders of archive entries. Input: uint32 decoded size (modulo 1 MB), then the encoded run; both
// buffers have exactly their sizes, so a read or write past either end is caught.
using FuzzDecoder = std::int64_t (*)(const std::uint8_t* src, std::size_t srcSize, std::uint8_t* dst,
                                     std::size_t dstSize);
void decodeInput(const std::uint8_t* data, std::size_t size, FuzzDecoder decode);
// Seeds in that layout: sample payloads of several kinds, encoded.
using FuzzEncoder = std::vector<std::uint8_t> (*)(const std::uint8_t* data, std::size_t size);
FuzzSeeds encodedSeeds(FuzzEncoder encode);
