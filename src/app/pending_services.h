#pragma once
// Stand-ins for services of subsystems that are not built yet, which start-up, the restart and the
// frame loop call. Each does the least its callers need (mostly nothing) and is replaced by the
// subsystem that owns it: delete the stand-in here when the real one lands.

// Debug window: opened by the "Use_Debug_Window" token in window mode and closed at shutdown. The
// stand-in opens nothing, so g_debugWindowOpen stays 0 and no watch line is collected.
void createDebugWindow();
void destroyDebugWindow();
// Debug window: shows the debug log again after it grew (an error report adds to it).
void refreshDebugWindow();
