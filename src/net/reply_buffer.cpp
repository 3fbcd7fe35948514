#include "net/reply_buffer.h"

#include <algorithm>

void ReplyBuffer::append(const char* bytes, size_t size) {
    while (size > 0) {
        if (blocks_.empty() || blocks_.back().size() == BlockBytes) {
            blocks_.emplace_back();
            blocks_.back().reserve(BlockBytes);
        }
        std::string& block = blocks_.back();
        const size_t room = std::min(size, BlockBytes - block.size());
        block.append(bytes, room);
        bytes += room;
        size -= room;
        size_ += static_cast<int64_t>(room);
    }
}

bool ReplyBuffer::forEachBlock(const std::function<bool(std::string_view)>& write) const {
    for (const std::string& block : blocks_)
        if (!write(block)) return false;
    return true;
}

size_t ReplyBuffer::textLength() const {
    size_t length = 0;
    for (const std::string& block : blocks_) {
        const size_t zero = block.find('\0');
        if (zero != std::string::npos) return length + zero;
        length += block.size();
    }
    return length;
}

void ReplyBuffer::takeText(const std::function<void(std::string_view piece, bool last)>& consume) {
    bool ended = false;
    for (std::string& block : blocks_) {
        if (!ended) {
            const size_t zero = block.find('\0');
            ended = zero != std::string::npos;
            consume(std::string_view(block).substr(0, ended ? zero : block.size()), false);
        }
        std::string().swap(block);
    }
    consume(std::string_view(), true);
    clear();
}

void ReplyBuffer::clear() {
    std::vector<std::string>().swap(blocks_);
    size_ = 0;
}
