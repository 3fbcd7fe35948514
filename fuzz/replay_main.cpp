// The replay form of a fuzz target: runs the target's seeds and every file under the paths given,
// once each, without fuzzing. `make test` runs it over fuzz/regressions/<target>, so every input that
// ever failed stays fixed. With --write-seeds DIR it writes the seeds as files instead (the corpus
// that `make fuzz` starts from).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_support.h"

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
        runFuzzInput(bytes);
        ++count;
    }
    const bool read = forEachInputFile(roots, [&count](const std::filesystem::path& file, const std::string& bytes) {
        std::fprintf(stderr, "replaying %s\n", file.c_str());
        runFuzzInput(bytes);
        ++count;
    });
    if (!read) return 1;
    std::printf("replayed %d inputs\n", count);
    return 0;
}
