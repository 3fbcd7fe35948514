#pragma once
// The text-input field of a running key-input command, drawn over the finished frame.
class EventRunner;

// Draws the field of the runner's deepest first child when that runner has one: its text, cursor and
// the input method's composition, in the colours of system database type 12 (data 10 text and
// cursor, 11 composition background, 12 composition line), at the game-system state's text-input
// position times g_screenScale.
void drawTextInputBox(const EventRunner& runner);

// The colour of a system database type 12 row: items 0, 1, 2 as red, green, blue, negatives as 0.
unsigned textInputColour(int data);
