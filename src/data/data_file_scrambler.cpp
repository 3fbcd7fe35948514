/*
 * Undoes the XOR scrambling of a data file's body and checks the result against an 8-bit sum.
 * prepareDataFileBody has to run first, since it descrambles in place; verifyDataFileBody follows
 * once the end of the body is known, using the header the first call returned. Both go through
 * unscrambleDataFile, where a failed check renames the file, shows a report and ends the program.
 */
#include "data/data_file_scrambler.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/error_report.h"
#include "data/data_message.h"
#include "platform/files/files.h"
#include "uitext/ui_text.h"

namespace {

// The runtime library's linear congruential generator.
struct RuntimeRandom {
    std::uint32_t state;
    int next() {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7FFF);
    }
};

constexpr int kMaxBrokenNames = 64;

}  // namespace

std::uint8_t dataFileCheckSum(const std::uint8_t* buffer, std::int64_t start, std::int64_t end) {
    std::uint8_t sum = 0;
    // The sum wraps at 256: bytes 200 and 100 give 44.
    for (std::int64_t i = start; i < end; ++i) sum = static_cast<std::uint8_t>(sum + buffer[i]);
    return sum;
}

bool renameDamagedFile(const char* path) {
    if (path == nullptr) return false;
    std::string from = platform::resolvePath(path);
    std::string to = from + ".broken";
    for (int attempt = 0; attempt < kMaxBrokenNames; ++attempt) {
        platform::RenameResult result = platform::renameNoReplace(from, to);
        if (result == platform::RenameResult::Done) return true;
        if (result != platform::RenameResult::TargetExists) return false;
        // The names tried grow by one letter: a.dat.broken, a.dat.brokenx, a.dat.brokenxx.
        to += 'x';
    }
    return false;
}

void unscrambleDataFile(std::uint8_t* buffer, std::int64_t start, std::int64_t end, int passCount,
                        const std::uint8_t* seeds, int mode, std::uint8_t* checkByte, const char* fileName) {
    if (passCount > 3) passCount = 3;
    if (passCount >= 1) {
        bool allZero = true;
        for (int p = 0; p < passCount; ++p) allZero = allZero && seeds[p] == 0;
        if (allZero) return;
    }
    if (start < 0) start = 0;
    // When scrambling, the sum is taken before the passes; mode > 0 takes it after them. Both sums
    // therefore cover the clear bytes.
    if (mode < 0 && checkByte) *checkByte = dataFileCheckSum(buffer, start, end);
    for (int p = 0; p < passCount; ++p) {
        // Each pass restarts the generator from its own seed and advances it once per touched
        // byte. With start 10 the passes touch 10, 11, 12, then 10, 12, 14, then 10, 15, 20, so
        // start must be the same for scrambling and descrambling.
        RuntimeRandom random{seeds[p]};
        for (std::int64_t i = start; i < end; i += kScramblePassStrides[p])
            buffer[i] ^= static_cast<std::uint8_t>(random.next() >> 12);
    }
    if (mode > 0 && checkByte && dataFileCheckSum(buffer, start, end) != *checkByte) {
        renameDamagedFile(fileName);
        const char* format = translateUiText(
            u"ファイル %s が改竄されたか、破損している可能性があります。\nファイル名を変更しました。");
        int n = std::snprintf(nullptr, 0, format, fileName ? fileName : "");
        std::string message(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
        std::snprintf(message.data(), message.size() + 1, format, fileName ? fileName : "");
        showErrorReport(true, message, "", "");
        exitOnUnusableData();
    }
}

DataFileHeader prepareDataFileBody(DataFileKind kind, std::string& bytes) {
    auto* data = reinterpret_cast<std::uint8_t*>(bytes.data());
    DataFileHeader header = readDataFileHeader(kind, data, static_cast<std::int64_t>(bytes.size()));
    if (header.complete && !header.plain) {
        int start = dataFileHeaderLayout(kind).size;
        unscrambleDataFile(data, start, static_cast<std::int64_t>(bytes.size()), 3, header.seeds.data(), 0,
                           nullptr, nullptr);
    }
    return header;
}

void verifyDataFileBody(DataFileKind kind, std::string& bytes, const DataFileHeader& header,
                        std::int64_t bodyEnd, const std::string& path) {
    if (!header.complete || !header.anySeed()) return;
    std::uint8_t check = header.checkByte;
    // A passCount of 0 changes no bytes and never reads the null seeds; only the sum of the
    // already descrambled body is compared.
    unscrambleDataFile(reinterpret_cast<std::uint8_t*>(bytes.data()), dataFileHeaderLayout(kind).size,
                       bodyEnd, 0, nullptr, 1, &check, path.c_str());
}
