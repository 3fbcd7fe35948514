#include "app/pending_services.h"

void writePendingSaveSlots() {}

void createDebugWindow() {}

void destroyDebugWindow() {}

void refreshDebugWindow() {}
