#pragma once
// The body of a reply as it arrives, held once: in blocks that are filled in turn and never moved, so
// that a growing body is never copied, whatever length the server announced (or did not). The blocks
// are handed out in order to be written or turned into the reply text, and released as they go; their
// memory goes back to the system at once (see platform/page_block.h).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/page_block.h"

class ReplyBuffer {
  public:
    // Bytes per block.
    static constexpr size_t BlockBytes = 1 << 20;

    void append(const char* bytes, size_t size);
    int64_t size() const { return size_; }
    // Hands every byte to the writer, block by block in order; false as soon as the writer fails.
    bool forEachBlock(const std::function<bool(std::string_view)>& write) const;
    // The reply as a text: the bytes before its first zero byte. Hands them to the consumer block by
    // block, releasing each block once it is consumed (`last` marks the final piece, which may be
    // empty); the buffer is empty afterwards.
    void takeText(const std::function<void(std::string_view piece, bool last)>& consume);
    // The length of that text.
    size_t textLength() const;
    void clear();

  private:
    struct Block {
        platform::PageBlock memory;
        size_t used = 0;
        std::string_view bytes() const { return std::string_view(memory.data(), used); }
    };
    std::vector<Block> blocks_;
    int64_t size_ = 0;
};
