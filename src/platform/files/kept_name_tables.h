#pragma once
// The two forms in which a folder's names are kept between lookups (kept_folder_names.cpp): the names
// themselves, or, past a bound in bytes, two hashes of each name with the place where the folder's
// listing read it. Both find the names equal to a wanted one apart from letter case, and take a name in
// or out, in time that does not grow with the number of names kept. Not locked: the owner locks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/name_folding.h"

namespace platform {

// Names kept whole: their bytes in one block, each ended by a zero byte, and a table of open
// addressing (linear probing) that places each name by the hash of its folded letters. The bytes of
// names taken out are reused once they are half the block.
class NameTable {
  public:
    // Adds the name; false when it is kept already.
    bool add(std::string_view name);
    // Takes the name out; false when it was not kept.
    bool remove(std::string_view name);
    // Calls found(name) for each kept name equal to the wanted one apart from letter case.
    template <typename Found>
    void forEachMatch(std::string_view wanted, Found&& found) const {
        if (slots_.empty()) return;
        const std::uint32_t tag = tagOf(wanted);
        for (std::size_t at = home(tag); slots_[at].offset != kEmpty; at = next(at)) {
            const std::string_view kept = nameAt(slots_[at].offset);
            if (slots_[at].tag == tag && sameFoldedName(kept, wanted)) found(kept);
        }
    }
    // Makes room for so many names, of so many bytes with their zero bytes.
    void reserve(std::size_t names, std::size_t blockBytes);
    std::size_t size() const { return count_; }
    // What the names and the table take, in bytes.
    std::size_t bytes() const { return block_.size() + slots_.size() * sizeof(Slot); }
    // What a table of so many names, of so many bytes with their zero bytes, would take.
    static std::size_t bytesFor(std::size_t names, std::size_t blockBytes);

  private:
    struct Slot {
        std::uint32_t offset;  // of the name in the block; kEmpty for a free slot
        std::uint32_t tag;     // the high half of the folded letters' hash, mixed
    };
    static constexpr std::uint32_t kEmpty = UINT32_MAX;

    static std::uint32_t tagOf(std::string_view name);
    static unsigned bitsFor(std::size_t names);
    std::size_t home(std::uint32_t tag) const { return tag >> (32 - bits_); }
    std::size_t next(std::size_t at) const { return (at + 1) & (slots_.size() - 1); }
    std::string_view nameAt(std::uint32_t offset) const { return std::string_view(block_.c_str() + offset); }
    // The slot that holds the name, or one past the table's end.
    std::size_t find(std::string_view name, std::uint32_t tag) const;
    void place(Slot slot);
    void resize(unsigned bits);
    void pack();

    std::string block_;
    std::vector<Slot> slots_;
    unsigned bits_ = 0;
    std::size_t count_ = 0;
    std::size_t unusedBytes_ = 0;
};

// A folder's names past the bound, as its listing found them: the hash of each name's folded letters,
// a hash of its bytes by an unrelated function, and where a listing of the folder reads it (seekdir),
// ordered by the folded hash with an index of where each range of hashes starts, so that a name's
// entries are found in one short look. A name taken out leaves its entry, marked.
class HashedNames {
  public:
    struct Entry {
        std::int64_t position;
        std::uint64_t folded;
        std::uint64_t exact;
    };
    // Keeps the entries (in any order).
    void assign(std::vector<Entry>&& entries);
    // Calls found(entry) for each entry kept with the folded hash.
    template <typename Found>
    void forEachWithFolded(std::uint64_t folded, Found&& found) const {
        if (entries_.empty()) return;
        const std::size_t range = rangeOf(folded);
        for (std::size_t i = starts_[range]; i < starts_[range + 1]; ++i) {
            if (entries_[i].folded == folded && entries_[i].position != kRemoved) found(entries_[i]);
        }
    }
    enum class Removal { None, Removed, Ambiguous };
    // Takes out the entry with both hashes: None when there is none, Ambiguous (nothing taken out) when
    // two entries have both, and which one went cannot be told.
    Removal remove(std::uint64_t folded, std::uint64_t exact);
    std::size_t bytes() const {
        return entries_.size() * sizeof(Entry) + starts_.size() * sizeof(std::uint32_t);
    }
    // What the entries of so many names and their index take, in bytes.
    static std::size_t bytesFor(std::size_t names);

  private:
    static constexpr std::int64_t kRemoved = INT64_MIN;
    static unsigned bitsFor(std::size_t names);
    std::size_t rangeOf(std::uint64_t folded) const { return bits_ == 0 ? 0 : folded >> (64 - bits_); }

    std::vector<Entry> entries_;
    // Where the entries of each range of folded hashes (their first bits_ bits) start, and the end.
    std::vector<std::uint32_t> starts_;
    unsigned bits_ = 0;
};

}  // namespace platform
