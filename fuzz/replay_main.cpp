// The replay form of a fuzz target: runs the target's seeds and every file under the paths given,
// once each, without fuzzing. `make test` runs it over fuzz/regressions/<target>, so every input that
// ever failed stays fixed. With --write-seeds DIR it writes the seeds as files instead (the corpus
// that `make fuzz` starts from).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void runOne(const std::string& bytes) {
    // A copy of exactly the input's size, so that a read past its end is caught by the sanitizer.
    std::vector<std::uint8_t> input(bytes.begin(), bytes.end());
    LLVMFuzzerTestOneInput(input.empty() ? nullptr : input.data(), input.size());
}

bool readFile(const std::filesystem::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // The paths as given, from the current folder (the game folder is another: its scratch folder).
    std::vector<std::filesystem::path> roots;
    for (int i = 1; i < argc; ++i) roots.push_back(std::filesystem::absolute(argv[i]));
    prepareFuzzProcess();
    disableInputWatch();
    if (argc == 3 && std::strcmp(argv[1], "--write-seeds") == 0) {
        const std::filesystem::path folder = roots[1];
        std::filesystem::create_directories(folder);
        for (const auto& [name, bytes] : fuzzSeeds()) {
            std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            if (!out) {
                std::fprintf(stderr, "cannot write seed %s\n", (folder / name).c_str());
                return 1;
            }
        }
        return 0;
    }
    int count = 0;
    for (const auto& [name, bytes] : fuzzSeeds()) {
        runOne(bytes);
        ++count;
    }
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
            std::string bytes;
            if (!readFile(file, bytes)) {
                std::fprintf(stderr, "cannot read %s\n", file.c_str());
                return 1;
            }
            std::fprintf(stderr, "replaying %s\n", file.c_str());
            runOne(bytes);
            ++count;
        }
    }
    std::printf("replayed %d inputs\n", count);
    return 0;
}
