/*
 * Picks the key or button array of a game-state block and hands it to the overload of the same
 * name in base/key_codes.h, which does the work.
 */
#include "state/key_configuration.h"

#include "base/main_globals.h"
#include "state/game_system_state.h"

bool assignKey(int code, int slot, bool keyboard, GameSystemState* state) {
    GameSystemState& target = state ? *state : g_gameSystemState;
    // The slot array argument selects the other overload, so this is no recursion. The array is
    // passed as a view of the block's own member, not of a local copy.
    return assignKey(code, slot, keyboard,
                     keyboard ? KeySlots(target.keyboardKeys) : KeySlots(target.padButtons),
                     g_isTestPlay != 0);
}

int padMaskToButtonCode(int slot, bool keyboard, const GameSystemState* state) {
    const GameSystemState& source = state ? *state : g_gameSystemState;
    return padMaskToButtonCode(
        slot, keyboard, keyboard ? ConstKeySlots(source.keyboardKeys) : ConstKeySlots(source.padButtons));
}

std::string keyDisplayName(int slot, bool keyboard) {
    return keyDisplayName(slot, keyboard,
                          keyboard ? ConstKeySlots(g_gameSystemState.keyboardKeys)
                                   : ConstKeySlots(g_gameSystemState.padButtons));
}
