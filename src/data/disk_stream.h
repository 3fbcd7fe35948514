#pragma once
// The disk set of stream operations, also used by the archive-aware set for its disk records and by
// the archive module for the archive files themselves.
#include "data/file_layer.h"

StreamValue diskStreamOpen(const char* path, int cacheFlag, int blockFlag, int asyncFlag);
int diskStreamClose(StreamValue stream);
std::int64_t diskStreamTell(StreamValue stream);
int diskStreamSeek(StreamValue stream, std::int64_t offset, int origin);
std::size_t diskStreamRead(void* buffer, std::size_t elementSize, std::size_t count, StreamValue stream);
int diskStreamEndTest(StreamValue stream);
int diskStreamIdleTest(StreamValue stream);
int diskStreamArchivedTest(StreamValue stream);
// The descriptor the stream reads; -1 for an unknown stream. The stream keeps it.
int diskStreamDescriptor(StreamValue stream);
void diskSetCurrentFolder(const char* path);
void diskGetCurrentFolder(std::string* out);
void diskGetCurrentFolderWithSize(char* buffer, std::size_t bufferSize);
std::intptr_t diskFindFirst(const char* pattern, DataFileInfo* out);
int diskFindNext(std::intptr_t findValue, DataFileInfo* out);
int diskFindClose(std::intptr_t findValue);
