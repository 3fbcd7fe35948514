#pragma once
// The hand-over of messages and choices to their windows, through the scene-control record: the
// message and choice commands fill these fields, the windows take them and hand the result back into
// the waiting runner. One name per field, so every command uses the same one.
#include <string>

#include "state/scene_control.h"

// The expanded message waiting to be shown; empty when none.
inline std::string& pendingMessageText() {
    return g_sceneControl.pendingMessageText;
}
// The expanded choice texts, each followed by "\n"; empty when none.
inline std::string& pendingChoiceText() {
    return g_sceneControl.pendingChoiceText;
}
// 1 while a runner waits for the message, -1 none.
inline int32_t& messageWaitKind() {
    return g_sceneControl.messageWaitKind;
}
inline EventRunner*& messageWaitRunner() {
    return g_sceneControl.messageWaitRunner;
}
inline EventRunner*& choiceWaitRunner() {
    return g_sceneControl.choiceWaitRunner;
}
// The indent whose branch state receives the choice's result; -1 none.
inline int32_t& choiceResultSlot() {
    return g_sceneControl.choiceResultTarget;
}
inline int32_t& choiceCount() {
    return g_sceneControl.choiceCount;
}
// The case taken on cancel, minus 2.
inline int32_t& choiceCancelCase() {
    return g_sceneControl.choiceCancelIndex;
}
inline int32_t& choiceOptions() {
    return g_sceneControl.choiceFlags;
}
// The ten expanded choice texts (system strings 40-49).
inline std::string* choiceTexts() {
    return g_sceneControl.choiceItems;
}
// The last message's text (system string 25).
inline std::string& lastMessageText() {
    return g_sceneControl.texts[2];
}
// The display wait latched with the last message (system value 10 when it was given); the window
// uses it for games of data version 315 or more.
inline int32_t& messageOpenDelay() {
    return g_sceneControl.messageOpenDelay;
}
// The pending message is shown together with a choice.
inline uint8_t& messageWithChoice() {
    return g_sceneControl.choiceFollowsMessage;
}
// The choice window's flag that it was closed under the message.
inline uint8_t& choiceClosedUnderMessage() {
    return g_sceneControl.messageCloseAfterChoice;
}
// Command 105 closes the message that is showing (a message that starts clears the request); 104
// closes the next choice as soon as it is shown.
inline uint8_t& messageCloseAtOnce() {
    return g_sceneControl.messageCloseRequest;
}
inline uint8_t& choiceCloseAtOnce() {
    return g_sceneControl.choiceCloseWhenShown;
}

// The windows hold their waiting runner by address: a runner that goes away, or whose run ends by being
// cleared or replaced, is forgotten, so a window that closes later never writes into it; a runner
// moved to a new address is followed there.
inline void forgetWaitingRunner(const EventRunner* runner) {
    if (messageWaitRunner() == runner) messageWaitRunner() = nullptr;
    if (choiceWaitRunner() == runner) choiceWaitRunner() = nullptr;
}
inline void moveWaitingRunner(const EventRunner* from, EventRunner* to) {
    if (messageWaitRunner() == from) messageWaitRunner() = to;
    if (choiceWaitRunner() == from) choiceWaitRunner() = to;
}
