/*
 * Drives the platform's text fields with injected keys, injected text and SDL events, then reads
 * back the text, cursor, status and composition. A test makes a field, makes it active so that
 * input reaches it, and asks about it through its handle. Injected input is checked straight away,
 * while an event pushed to SDL needs a processMessages call before the field sees it. Text is
 * UTF-8, and both sizes and cursor positions count bytes.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>

#include "platform/events.h"
#include "platform/input.h"
#include "platform/text_input.h"
#include "platform_fixture.h"

namespace {

// A field released while the program's static objects are destroyed, after the platform's own (this
// object is constructed before them, so it is destroyed after them), as a runner held by a global is.
struct FieldReleasedAtExit {
    // Zero means nothing to release. Only the child process of the exit test sets it, so in the
    // parent the destructor does nothing.
    int handle = 0;
    ~FieldReleasedAtExit() {
        if (handle != 0) platform::deleteTextInput(handle);
    }
} g_fieldReleasedAtExit;

void pressKey(int scan) {
    platform::injectKey(scan, true);
    platform::injectKey(scan, false);
}

}  // namespace

TEST_F(HeadlessPlatform, TypingEditingAndFinishing) {
    int field = platform::makeTextInput(100, true);
    ASSERT_GT(field, 0);
    ASSERT_EQ(platform::setActiveTextInput(field), 0);
    EXPECT_EQ(platform::activeTextInput(), field);

    // This text takes the route through SDL's queue, so it reaches the field only when
    // processMessages runs.
    SDL_Event typed{};
    typed.type = SDL_TEXTINPUT;
    std::strcpy(typed.text.text, "ab");
    ASSERT_EQ(SDL_PushEvent(&typed), 1);
    platform::processMessages();
    platform::injectTextInput("日本");
    EXPECT_EQ(platform::textInputText(field), "ab日本");

    pressKey(platform::ScanBackspace);  // removes a whole three-byte character
    EXPECT_EQ(platform::textInputText(field), "ab日");
    // Home puts the cursor at byte 0 and Right moves it past "a", so X goes in at byte 1. The
    // cursor then stands after X, which is why Delete takes "b".
    pressKey(platform::ScanHome);
    pressKey(platform::ScanRight);
    platform::injectTextInput("X");
    EXPECT_EQ(platform::textInputText(field), "aXb日");
    pressKey(platform::ScanDelete);
    EXPECT_EQ(platform::textInputText(field), "aX日");
    pressKey(platform::ScanEnd);
    // The cursor is a byte offset: one each for "a" and "X" and three for 日 make 5.
    EXPECT_EQ(platform::textInputCursor(field), 5);

    EXPECT_EQ(platform::textInputStatus(field), platform::TextInputTyping);
    pressKey(platform::ScanEnter);
    EXPECT_EQ(platform::textInputStatus(field), platform::TextInputFinished);
    platform::injectTextInput("late");  // a finished field takes no more text
    EXPECT_EQ(platform::textInputText(field), "aX日");

    // Deleting the active field also clears the active handle to 0, and the old handle then
    // answers -1 instead of a status.
    EXPECT_EQ(platform::deleteTextInput(field), 0);
    EXPECT_EQ(platform::textInputStatus(field), -1);
    EXPECT_EQ(platform::activeTextInput(), 0);
    int next = platform::makeTextInput(10, false);
    EXPECT_GT(next, field);  // handles are never reused
}

// The input method is on only while a field takes text.
TEST_F(HeadlessPlatform, TextInputIsOnOnlyWhileAFieldTypes) {
    EXPECT_FALSE(SDL_IsTextInputActive());
    int field = platform::makeTextInput(10, true);
    platform::setActiveTextInput(field);
    EXPECT_TRUE(SDL_IsTextInputActive());
    pressKey(platform::ScanEnter);
    EXPECT_FALSE(SDL_IsTextInputActive());
    platform::setActiveTextInput(field);  // typing again
    EXPECT_EQ(platform::textInputStatus(field), platform::TextInputTyping);
    EXPECT_TRUE(SDL_IsTextInputActive());
    platform::deleteTextInput(field);
    EXPECT_FALSE(SDL_IsTextInputActive());
}

// The second argument of makeTextInput decides whether Escape cancels the field; with false the
// key leaves it typing.
TEST_F(HeadlessPlatform, EscapeCancelsOnlyWhenAllowed) {
    int strict = platform::makeTextInput(10, false);
    platform::setActiveTextInput(strict);
    pressKey(platform::ScanEscape);
    EXPECT_EQ(platform::textInputStatus(strict), platform::TextInputTyping);

    int lenient = platform::makeTextInput(10, true);
    platform::setActiveTextInput(lenient);
    pressKey(platform::ScanEscape);
    EXPECT_EQ(platform::textInputStatus(lenient), platform::TextInputCancelled);
    EXPECT_EQ(platform::textInputStatus(strict), platform::TextInputTyping);  // was not active
}

TEST_F(HeadlessPlatform, FieldSizeCutsAtCharacterBoundaries) {
    int field = platform::makeTextInput(7, true);
    platform::setActiveTextInput(field);
    platform::injectTextInput("ab");
    platform::injectTextInput("日本語");  // room for 5 bytes: one character of three
    EXPECT_EQ(platform::textInputText(field), "ab日");
    // Replacing the text obeys the same limit of 7 bytes: "xyz" and one 本 take 6, and the second 本
    // would need 9, so it is dropped whole. The cut still counts as success, and the cursor ends
    // after the last kept byte.
    EXPECT_EQ(platform::setTextInputText(field, "xyz本本"), 0);
    EXPECT_EQ(platform::textInputText(field), "xyz本");
    EXPECT_EQ(platform::textInputCursor(field), 6);
    EXPECT_EQ(platform::setTextInputText(field + 100, "x"), -1);
}

TEST_F(HeadlessPlatform, CompositionHoldsTheEditingKeys) {
    int field = platform::makeTextInput(50, true);
    platform::setActiveTextInput(field);
    platform::injectTextInput("a");

    SDL_Event editing{};
    editing.type = SDL_TEXTEDITING;
    std::strcpy(editing.edit.text, "にほ");
    // SDL gives the start in characters and the platform reports it in bytes: one character of
    // three bytes gives 3.
    editing.edit.start = 1;
    ASSERT_EQ(SDL_PushEvent(&editing), 1);
    platform::processMessages();
    EXPECT_EQ(platform::textInputComposition(), "にほ");
    EXPECT_EQ(platform::textInputCompositionCursor(), 3);

    pressKey(platform::ScanEnter);  // the input method's, not the field's
    pressKey(platform::ScanBackspace);
    EXPECT_EQ(platform::textInputStatus(field), platform::TextInputTyping);
    EXPECT_EQ(platform::textInputText(field), "a");

    platform::injectTextInput("日本");  // the composition is committed
    EXPECT_EQ(platform::textInputComposition(), "");
    EXPECT_EQ(platform::textInputText(field), "a日本");
    // With the composition gone, Enter belongs to the field again and finishes it.
    pressKey(platform::ScanEnter);
    EXPECT_EQ(platform::textInputStatus(field), platform::TextInputFinished);
}

// A program that ends without shutting the platform down still releases its fields safely.
TEST(TextInputAtExit, AFieldReleasedAfterThePlatformsStaticObjectsIsSafe) {
    // The statement runs in a child process, where std::exit runs the static destructors and so
    // releases the field. A crash there would end the child by a signal instead of code 0, and
    // code 3 tells a failed start-up apart.
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            if (platform::startUp() != 0) std::exit(3);
            g_fieldReleasedAtExit.handle = platform::makeTextInput(10, true);
            platform::setActiveTextInput(g_fieldReleasedAtExit.handle);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}
