#include "app/pending_services.h"

void writePendingSaveSlots() {}
