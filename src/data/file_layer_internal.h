#pragma once
// Shared by the file layer's own translation units.
#include <cstdint>

// Writes a line of the file layer's resource messages to the log (stderr).
void fileLayerLog(const char* message);

// The most bytes the caller of the open now running accepts from the file (its kind's largest size):
// an archive entry stored compressed is decoded at open only when its declared size is within it. A
// size query accepts none, so it never decodes; an open whose caller names no kind accepts the largest
// size of any kind. Set by the layer around each call of slot 0, on the calling thread.
std::int64_t openDecodeLimit();
// Opens through slot 0 for a caller that accepts at most maxBytes from the file; 0 on failure.
StreamValue openStreamWithin(const char* path, int asyncFlag, std::int64_t maxBytes);

// The descriptor of an archive-aware stream that reads a disk file; -1 for an archive entry or an
// unknown stream. The stream keeps it.
int archiveAwareDiskDescriptor(StreamValue stream);
