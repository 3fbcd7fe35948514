#pragma once
// Stand-ins for services of subsystems that are not built yet, which start-up, the restart and the
// frame loop call. Each does the least its callers need (mostly nothing) and is replaced by the
// subsystem that owns it: delete the stand-in here when the real one lands.

// Save data: writes every save file waiting in the pending-write set (nothing is ever pending yet).
void writePendingSaveSlots();
