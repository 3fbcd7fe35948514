#pragma once
// The bytes the calling thread has read from files and pipes so far (the kernel's count, "rchar" of
// /proc/thread-self/io); -1 where the kernel does not count them. What tells how much a load read on the
// game's thread, whatever its workers read meanwhile.
#include <cstdint>
#include <cstdio>
#include <cstring>

inline int64_t bytesReadByThisThread() {
    FILE* io = std::fopen("/proc/thread-self/io", "r");
    if (io == nullptr) return -1;
    char line[128];
    long long value = -1;
    while (std::fgets(line, sizeof line, io) != nullptr)
        if (std::sscanf(line, "rchar: %lld", &value) == 1) break;
    std::fclose(io);
    return value;
}
