// Writes the demo game folder that `make run` plays: make_demo_game FOLDER
#include <cstdio>
#include <string>

#include "support/demo_game.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_demo_game FOLDER\n");
        return 2;
    }
    std::string error;
    if (!writeDemoGame(argv[1], &error)) {
        std::fprintf(stderr, "make_demo_game: %s\n", error.c_str());
        return 1;
    }
    std::printf("make_demo_game: wrote %s\n", argv[1]);
    return 0;
}
