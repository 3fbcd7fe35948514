#pragma once
// The largest single allocation the process made, on any thread, while a watch was open: what tells
// that a decode never asked for more than its cap. Only the sanitizer builds can watch (through the
// sanitizer allocator's hooks); elsewhere `watching()` is false and the largest stays 0.
#include <cstddef>

class AllocationWatch {
  public:
    AllocationWatch();
    ~AllocationWatch();
    AllocationWatch(const AllocationWatch&) = delete;
    AllocationWatch& operator=(const AllocationWatch&) = delete;

    static bool watching();
    std::size_t largest() const;
};
