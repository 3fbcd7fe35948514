/*
 * Empty bodies return at once, so a call changes no state.
 */
#include "app/pending_services.h"

void createDebugWindow() {}

void destroyDebugWindow() {}

void refreshDebugWindow() {}
