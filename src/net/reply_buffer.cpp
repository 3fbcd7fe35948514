/*
 * Keeps a growing byte stream in fixed-size blocks and hands it out again in arrival order. Bytes
 * go into the last block until it is full, so no block but the last is ever partly filled. Reading
 * with forEachBlock changes nothing, while takeText empties the buffer, so textLength has to be
 * asked before it.
 */
#include "net/reply_buffer.h"

#include <algorithm>
#include <cstring>

void ReplyBuffer::append(const char* bytes, size_t size) {
    while (size > 0) {
        if (blocks_.empty() || blocks_.back().used == BlockBytes)
            blocks_.push_back(Block{platform::PageBlock(BlockBytes)});
        Block& block = blocks_.back();
        // With 10 bytes free in the block and 25 to add, 10 go in now and the other 15 into a new
        // block on the next pass.
        const size_t room = std::min(size, BlockBytes - block.used);
        std::memcpy(block.memory.data() + block.used, bytes, room);
        block.used += room;
        bytes += room;
        size -= room;
        size_ += static_cast<int64_t>(room);
    }
}

bool ReplyBuffer::forEachBlock(const std::function<bool(std::string_view)>& write) const {
    for (const Block& block : blocks_)
        if (!write(block.bytes())) return false;
    return true;
}

size_t ReplyBuffer::textLength() const {
    size_t length = 0;
    for (const Block& block : blocks_) {
        const size_t zero = block.bytes().find('\0');
        if (zero != std::string_view::npos) return length + zero;
        length += block.used;
    }
    return length;
}

void ReplyBuffer::takeText(const std::function<void(std::string_view piece, bool last)>& consume) {
    bool ended = false;
    for (Block& block : blocks_) {
        if (!ended) {
            const std::string_view bytes = block.bytes();
            const size_t zero = bytes.find('\0');
            ended = zero != std::string_view::npos;
            consume(bytes.substr(0, ended ? zero : bytes.size()), false);
        }
        // Runs for blocks past the zero byte too, so their memory is released although nothing of
        // them is handed on.
        block = Block{};
    }
    consume(std::string_view(), true);
    clear();
}

void ReplyBuffer::clear() {
    std::vector<Block>().swap(blocks_);
    size_ = 0;
}
