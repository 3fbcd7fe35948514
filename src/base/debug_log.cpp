#include "base/debug_log.h"

#include <algorithm>
#include <cstring>

namespace {

// A new block is twice the last (the first 4 KiB, or the text's size when larger), up to 1 MiB: a short
// log stays small, and a long one is let go of a mebibyte at a time.
constexpr size_t MinBlock = size_t{4} << 10;
constexpr size_t MaxBlock = size_t{1} << 20;
// Room kept below the bound for the dropped-text line.
constexpr size_t HeadRoom = 96;
constexpr size_t MinBound = size_t{4} << 10;

}  // namespace

DebugLog::DebugLog(size_t bound) : bound_(std::max(bound, MinBound)) {}

std::string DebugLog::head() const {
    if (dropped_ == 0) return std::string();
    std::string line = "(";
    line += std::to_string(dropped_);
    line += " bytes of older log text were dropped)\r\n";
    return line;
}

size_t DebugLog::size() const {
    return head().size() + kept_;
}

size_t DebugLog::reservedBytes() const {
    size_t total = 0;
    for (const Block& block : blocks_) total += block.capacity;
    return total;
}

DebugLog& DebugLog::operator+=(std::string_view text) {
    // Text that alone passes the bound: only its end can be kept, from a line's start where it has one.
    const size_t keep = bound_ - bound_ / 8 - HeadRoom;
    if (text.size() > keep) {
        const size_t cut = text.size() - keep;
        size_t start = cut;
        if (text[cut - 1] != '\n') {
            const size_t lineEnd = text.find('\n', cut);
            if (lineEnd != std::string_view::npos) start = lineEnd + 1;
        }
        dropped_ += kept_ + start;
        text.remove_prefix(start);
        std::deque<Block>().swap(blocks_);
        kept_ = 0;
    }
    while (!text.empty()) {
        if (blocks_.empty() || blocks_.back().end == blocks_.back().capacity) {
            const size_t last = blocks_.empty() ? 0 : blocks_.back().capacity;
            Block block;
            block.capacity = std::clamp(std::max(last * 2, text.size()), MinBlock,
                                        std::max(MinBlock, std::min(MaxBlock, bound_ / 8)));
            block.bytes = std::shared_ptr<char[]>(new char[block.capacity]);
            blocks_.push_back(std::move(block));
        }
        Block& block = blocks_.back();
        const size_t count = std::min(text.size(), block.capacity - block.end);
        std::memcpy(block.bytes.get() + block.end, text.data(), count);
        block.end += count;
        kept_ += count;
        text.remove_prefix(count);
    }
    trim();
    return *this;
}

DebugLog& DebugLog::operator=(std::string_view text) {
    clear();
    return *this += text;
}

void DebugLog::clear() {
    std::deque<Block>().swap(blocks_);
    kept_ = 0;
    dropped_ = 0;
}

void DebugLog::setBound(size_t bound) {
    bound_ = std::max(bound, MinBound);
    trim();
}

void DebugLog::trim() {
    if (kept_ + HeadRoom <= bound_) return;
    // Down to seven eighths of the bound, so that the next cut comes only after an eighth more text.
    const size_t target = bound_ - bound_ / 8 - HeadRoom;
    char lastDropped = '\n';
    while (kept_ > target && !blocks_.empty()) {
        Block& front = blocks_.front();
        const size_t length = front.end - front.begin;
        const size_t count = std::min(length, kept_ - target);
        front.begin += count;
        kept_ -= count;
        dropped_ += count;
        if (count > 0) lastDropped = front.bytes[front.begin - 1];
        if (front.begin == front.end && (front.end == front.capacity || blocks_.size() > 1))
            blocks_.pop_front();
    }
    // The rest of a line cut in two goes as well, when its end lies in the first block.
    if (lastDropped == '\n' || blocks_.empty()) return;
    Block& front = blocks_.front();
    const char* start = front.bytes.get() + front.begin;
    const void* lineEnd = std::memchr(start, '\n', front.end - front.begin);
    if (lineEnd == nullptr) return;
    const size_t count = static_cast<size_t>(static_cast<const char*>(lineEnd) - start) + 1;
    front.begin += count;
    kept_ -= count;
    dropped_ += count;
    if (front.begin == front.end && front.end == front.capacity) blocks_.pop_front();
}

std::string DebugLog::text() const {
    std::string out = head();
    out.reserve(out.size() + kept_);
    for (const Block& block : blocks_) out.append(block.bytes.get() + block.begin, block.end - block.begin);
    return out;
}

std::string DebugLog::tail(size_t limit) const {
    const std::string first = head();
    const size_t total = first.size() + kept_;
    const size_t count = std::min(limit, total);
    std::string out(count, '\0');
    size_t at = count;  // fills out from its end
    for (auto it = blocks_.rbegin(); it != blocks_.rend() && at > 0; ++it) {
        const size_t length = std::min(at, it->end - it->begin);
        at -= length;
        std::memcpy(out.data() + at, it->bytes.get() + it->end - length, length);
    }
    if (at > 0) std::memcpy(out.data(), first.data() + first.size() - at, at);
    return out;
}

size_t DebugLog::Snapshot::size() const {
    size_t total = head.size();
    for (std::string_view piece : pieces) total += piece.size();
    return total;
}

DebugLog::Snapshot DebugLog::snapshot() const {
    Snapshot snapshot;
    snapshot.head = head();
    for (const Block& block : blocks_) {
        if (block.begin == block.end) continue;
        snapshot.pieces.emplace_back(block.bytes.get() + block.begin, block.end - block.begin);
        snapshot.owners.push_back(block.bytes);
    }
    return snapshot;
}
