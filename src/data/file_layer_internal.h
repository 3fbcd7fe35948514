#pragma once
// Shared by the file layer's own translation units.

// Writes a line of the file layer's resource messages to the log (stderr).
void fileLayerLog(const char* message);
