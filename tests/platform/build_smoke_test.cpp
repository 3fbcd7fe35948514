#include <gtest/gtest.h>

#include <SDL.h>

// The platform libraries link and SDL starts headless, as every test run needs.
TEST(BuildSmoke, SdlStartsHeadless) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
    SDL_Quit();
}
