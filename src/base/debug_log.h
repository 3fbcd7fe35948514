#pragma once
// The test-play debug log: text appended at its end, read back as its tail, whole, or in pieces by a
// save on another thread.
//
// The text lives in blocks that are filled once and never moved, so an append copies only the new
// text, however long the log has grown. The log has a bound: once it would pass it, the oldest blocks
// are let go until it holds about seven eighths of the bound, cut at the start of a line when one
// begins in the first block kept, and the log then begins with one line saying how many bytes of older
// text were dropped. What a reader gets (text, tail, pieces) is that line and the kept text, never more
// than the bound.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class DebugLog {
  public:
    // The bound of the program's log.
    static constexpr size_t DefaultBound = size_t{64} << 20;

    explicit DebugLog(size_t bound = DefaultBound);

    DebugLog& operator+=(std::string_view text);
    // The log replaced by the text (as if emptied and the text appended).
    DebugLog& operator=(std::string_view text);
    // Empties the log and gives its memory back; the count of dropped bytes starts again.
    void clear();

    // The bytes a reader gets: the dropped-text line, when there is one, and the kept text.
    size_t size() const;
    bool empty() const { return size() == 0; }
    std::string text() const;
    // The last `limit` bytes of text().
    std::string tail(size_t limit) const;
    // The bytes of older text dropped since the log was last emptied.
    uint64_t droppedBytes() const { return dropped_; }
    // The memory the blocks hold.
    size_t reservedBytes() const;

    size_t bound() const { return bound_; }
    // A new bound (tests use small ones); the log is cut down to it at once.
    void setBound(size_t bound);

    // The text as it stands, for a reader on another thread: the pieces stay valid and unchanged while
    // the snapshot lives, whatever is appended, dropped or emptied meanwhile.
    struct Snapshot {
        std::string head;  // the dropped-text line, or empty
        std::vector<std::string_view> pieces;
        std::vector<std::shared_ptr<const char[]>> owners;
        size_t size() const;
    };
    Snapshot snapshot() const;

  private:
    struct Block {
        std::shared_ptr<char[]> bytes;
        size_t capacity = 0;
        size_t begin = 0;  // the first byte still kept
        size_t end = 0;    // the end of the text written
    };
    std::string head() const;
    void trim();

    std::deque<Block> blocks_;
    size_t kept_ = 0;
    uint64_t dropped_ = 0;
    size_t bound_;
};
