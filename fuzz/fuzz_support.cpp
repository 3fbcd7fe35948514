#include "fuzz_support.h"

#include <fcntl.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "base/error_report.h"
#include "base/save_cursor.h"
#include "base/replay_recorder.h"
#include "data/data_message.h"
#include "platform/files/files.h"
#include "support/claimed_temp_folder.h"
#include "support/sample_payloads.h"

// One allocation above 1,100 MB is a finding, in the fuzzer and in the replay alike, however they are
// started: no input may make the program ask for more than the largest file of any kind (1 GB) and a
// little besides. ASAN_OPTIONS in the environment can still change it.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "max_allocation_size_mb=1100:allocator_may_return_null=0";
}

// libvorbisfile 1.3.7 loses a few bytes of its own when the headers of a damaged stream cannot be
// read, although the failed open is cleared; that is the library's leak, not ours, and would otherwise
// stop every run of the sound targets at the input that shows it.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libvorbisfile.so\n";
}

namespace {

std::string g_scratch;
// The folder that holds the scratch folder, claimed by this process for its life: a sweep of
// run_fuzz.sh removes it only once the process has ended.
ClaimedTempFolder* g_scratchClaim = nullptr;

void dropMessage(const std::string&, const std::string&) {}
void dropReport(bool, std::string, std::string, std::string) {}
std::string noLocation() {
    return std::string();
}
void dropReplayReport(const std::string&) {}
[[noreturn]] void throwUnusableData() {
    throw UnusableDataFile{};
}
void removeScratch() {
    delete g_scratchClaim;
    g_scratchClaim = nullptr;
}

}  // namespace

void prepareFuzzProcess() {
    if (!g_scratch.empty()) return;
    g_scratchClaim = new ClaimedTempFolder("quorvel-fuzz-");
    if (g_scratchClaim->path().empty()) {
        std::fprintf(stderr, "the scratch folder could not be made in the temporary folder\n");
        std::abort();
    }
    // A folder of its own inside the claimed one, so that the lock file is no file of the game folder.
    g_scratch = g_scratchClaim->path() + "/game/";
    std::filesystem::create_directories(g_scratch);
    // Files are read only inside the game folder: the scratch folder is it.
    platform::setGameFolder(g_scratch);
    std::atexit(removeScratch);
    setDataMessageSink(dropMessage);
    setDataFailureExit(throwUnusableData);
    installErrorReport(ErrorReportEntry{dropReport, noLocation});
    setReplayReportSink(dropReplayReport);
}

namespace {

// An input that waits rather than works (a stall) is kept once it has run this many times its limit.
constexpr int kWallFactor = 8;

struct WatchedInput {
    std::mutex mutex;
    std::vector<std::uint8_t> bytes;
    std::chrono::steady_clock::time_point since;
    // The processor clock of the thread that runs the input, and its reading at the start.
    clockid_t clock = CLOCK_PROCESS_CPUTIME_ID;
    double cpuSince = 0;
    int limitSeconds = 0;
    bool running = false;
    bool disabled = false;
    std::string folder;
};

WatchedInput& watched() {
    static WatchedInput* input = new WatchedInput;  // never destroyed: the thread may outlive main
    return *input;
}

// FNV-1a of the bytes in hexadecimal: a name that is the same for the same input.
std::string inputHash(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (std::uint8_t b : bytes) hash = (hash ^ b) * 1099511628211ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

double cpuSeconds(clockid_t clock) {
    timespec now{};
    ::clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

[[noreturn]] void keepOverlongInput(const WatchedInput& input) {
    const std::string path = input.folder + "timeout-" + inputHash(input.bytes);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool written = fd >= 0;
    for (std::size_t at = 0; written && at < input.bytes.size();) {
        const ssize_t n = ::write(fd, input.bytes.data() + at, input.bytes.size() - at);
        written = n > 0;
        at += written ? static_cast<std::size_t>(n) : 0;
    }
    if (fd >= 0) ::close(fd);
    std::fprintf(stderr, "==%d== the input ran longer than %d s of processor time (or %d s in all); %s %s\n",
                 static_cast<int>(::getpid()), input.limitSeconds, input.limitSeconds * kWallFactor,
                 written ? "kept as" : "could not be written to", path.c_str());
    ::_exit(70);
}

void watchInputs() {
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        WatchedInput& input = watched();
        std::lock_guard<std::mutex> lock(input.mutex);
        if (!input.running) continue;
        const bool costly = cpuSeconds(input.clock) - input.cpuSince > input.limitSeconds;
        const bool stalled =
            std::chrono::steady_clock::now() - input.since > std::chrono::seconds(input.limitSeconds * kWallFactor);
        if (costly || stalled) keepOverlongInput(input);
    }
}

}  // namespace

void disableInputWatch() {
    watched().disabled = true;
}

InputWatch::InputWatch(const std::uint8_t* data, std::size_t size, int limitSeconds) {
    WatchedInput& input = watched();
    if (input.disabled) return;
    static const bool started = [&input] {
        const char* folder = std::getenv("QUORVEL_FUZZ_ARTIFACTS");
        if (folder != nullptr && *folder != '\0') {
            input.folder = std::string(folder) + "/";
        } else {
            char buffer[4096];
            input.folder = ::getcwd(buffer, sizeof buffer) ? std::string(buffer) + "/" : std::string("./");
        }
        std::thread(watchInputs).detach();
        return true;
    }();
    (void)started;
    std::lock_guard<std::mutex> lock(input.mutex);
    input.bytes.assign(data, data + size);
    input.since = std::chrono::steady_clock::now();
    if (::pthread_getcpuclockid(::pthread_self(), &input.clock) != 0) input.clock = CLOCK_PROCESS_CPUTIME_ID;
    input.cpuSince = cpuSeconds(input.clock);
    input.limitSeconds = limitSeconds;
    input.running = true;
}

InputWatch::~InputWatch() {
    WatchedInput& input = watched();
    std::lock_guard<std::mutex> lock(input.mutex);
    input.running = false;
}

const std::string& fuzzScratchFolder() {
    prepareFuzzProcess();
    return g_scratch;
}

void writeScratchFile(const std::string& relativePath, std::string_view bytes) {
    const std::filesystem::path path = fuzzScratchFolder() + relativePath;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::uint8_t FuzzInput::u8() {
    return position_ < size_ ? data_[position_++] : 0;
}

std::uint32_t FuzzInput::u32() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(u8()) << (8 * i);
    return value;
}

std::string FuzzInput::bytes(std::size_t count) {
    count = std::min(count, remaining());
    std::string out(reinterpret_cast<const char*>(data_ + position_), count);
    position_ += count;
    return out;
}

std::string FuzzInput::rest() {
    return bytes(remaining());
}

std::string fuzzU8(std::uint8_t value) {
    return std::string(1, static_cast<char>(value));
}

std::string fuzzU32(std::uint32_t value) {
    std::string out;
    for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

std::string fuzzBytes(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

void readSavePartInput(const std::uint8_t* data, std::size_t size, const std::function<void()>& read) {
    FuzzInput input(data, size);
    const std::uint16_t version = static_cast<std::uint16_t>(input.u8() | (input.u8() << 8));
    const bool utf8 = input.u8() & 1;
    const std::string part = input.rest();
    g_saveCursor.beginRead(reinterpret_cast<const std::uint8_t*>(part.data()),
                           static_cast<std::int32_t>(part.size()), utf8);
    g_saveCursor.version = static_cast<std::int16_t>(version);
    read();
    g_saveCursor = SaveBufferCursor();
}

FuzzSeeds savePartSeeds(const std::function<void()>& write, std::initializer_list<std::int16_t> versions) {
    g_saveCursor.beginMeasure();
    write();
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(g_saveCursor.position));
    g_saveCursor.beginWrite(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    write();
    g_saveCursor = SaveBufferCursor();
    FuzzSeeds seeds;
    for (std::int16_t version : versions) {
        const auto v = static_cast<std::uint16_t>(version);
        seeds.emplace_back("version-" + std::to_string(version),
                           fuzzU8(static_cast<std::uint8_t>(v & 0xFF)) + fuzzU8(static_cast<std::uint8_t>(v >> 8)) +
                               fuzzU8(1) + fuzzBytes(bytes));
    }
    return seeds;
}

void decodeInput(const std::uint8_t* data, std::size_t size, FuzzDecoder decode) {
    FuzzInput input(data, size);
    const std::size_t outSize = input.u32() % (1u << 20);
    const std::string run = input.rest();
    std::vector<std::uint8_t> src(run.begin(), run.end());
    std::vector<std::uint8_t> out(outSize);
    decode(src.data(), src.size(), out.data(), out.size());
}

FuzzSeeds encodedSeeds(FuzzEncoder encode) {
    FuzzSeeds seeds;
    const std::vector<std::vector<std::uint8_t>> payloads = {sampleText(4000, 1), mixedPayload(20000, 2),
                                                             randomBytes(500, 3), {}};
    for (std::size_t i = 0; i < payloads.size(); ++i)
        seeds.emplace_back("payload-" + std::to_string(i),
                           fuzzU32(static_cast<std::uint32_t>(payloads[i].size())) +
                               fuzzBytes(encode(payloads[i].data(), payloads[i].size())));
    return seeds;
}

void runFuzzInput(const std::string& bytes) {
    std::vector<std::uint8_t> input(bytes.begin(), bytes.end());
    LLVMFuzzerTestOneInput(input.empty() ? nullptr : input.data(), input.size());
}

bool forEachInputFile(const std::vector<std::filesystem::path>& roots,
                      const std::function<void(const std::filesystem::path&, const std::string&)>& each) {
    for (const std::filesystem::path& root : roots) {
        // A target without regression inputs has no folder of them.
        if (!std::filesystem::exists(root)) {
            std::fprintf(stderr, "no inputs at %s\n", root.c_str());
            continue;
        }
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(root)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
                if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
                    files.push_back(entry.path());
        } else {
            files.push_back(root);
        }
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            std::ifstream in(file, std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "cannot read %s\n", file.c_str());
                return false;
            }
            each(file, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        }
    }
    return true;
}
