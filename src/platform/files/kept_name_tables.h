#pragma once
// What a folder's names are kept as between lookups (kept_folder_names.cpp): the names themselves, or,
// past a bound in bytes, two hashes of each name with the place where the folder's listing read it.
// Both find the names equal to a wanted one apart from letter case, and take a name in or out, in time
// that does not grow with the number of names kept. Not locked: the owner locks.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files/name_folding.h"

namespace platform {

// Names kept whole: their bytes in one block, each ended by a zero byte, and a table of open
// addressing (linear probing) that places each name by the hash of its folded letters. The bytes of
// names taken out are reused once they are an eighth of the block.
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
    // Keeps the names of the block (each ended by a zero byte) that start at the offsets, in place of
    // any kept before.
    void adopt(std::string&& block, const std::vector<std::uint32_t>& offsets);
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

// The two hashes kept of a name in a folder kept as hashes, of unrelated functions, 64 bits each: a pair
// of names that both match is not found by trying names. The folded hash is what a lookup looks for;
// the other tells which of the names of one folded hash was removed, and checks a name read back.
// (Tests narrow them: narrowKeptNameHashesForTests.)
struct NameHashes {
    std::uint64_t folded;
    std::uint64_t exact;
};
NameHashes hashesOf(std::string_view name);
// Tests keep only so many bits of each of a name's hashes in folders kept as hashes, so that names
// whose hashes match are found by trying (0 gives back the whole hashes), and read the hashes kept of a
// name.
void narrowKeptNameHashesForTests(unsigned bits);
std::pair<std::uint64_t, std::uint64_t> keptNameHashesForTests(std::string_view name);

// What a folder keeps of its names.
struct KeptNames {
    bool hashed = false;
    // Every name; or, past the bound, the names added since the listing.
    NameTable names;
    // Past the bound: the listing's names as hashes, with where the listing read them.
    HashedNames hashes;
    // Names whose presence the events left unknown (told as two moves that may be an exchange, which
    // leaves both names, or two renames, which leave one): a lookup looks for them in the folder, until
    // a change of the name is told. At most 64.
    std::vector<std::string> unsure;

    std::size_t bytes() const { return names.bytes() + hashes.bytes(); }
    bool isUnsure(std::string_view name) const;
    // Enters a name, or takes it out; false when the folder's names are no longer known. In a folder kept
    // as hashes a name added is kept by name, and an entry of its hashes from the listing is taken out,
    // since where the folder holds the name may have changed. A name removed there whose hashes two
    // entries share leaves the names unknown: which one went cannot be told.
    bool change(std::string_view name, bool present);
    // Keeps the name as unsure; false when too many are.
    bool markUnsure(std::string_view name);
};

// What a listing that is to be kept makes of the names as it reads them: the names themselves while
// they stay within the names bound; from the first name past it, the hashes of every name with where
// the listing read it, and no names; nothing once those pass the bound of a folder.
class ListingKept {
  public:
    // The folder's size as the file system tells it, which on most (ext4, XFS, btrfs) is somewhat more
    // than its names take: room is made for them at once, so that a big folder's names are not copied
    // again and again as they grow (memory that is not written is not taken).
    ListingKept(off_t folderSize, std::size_t namesBound, std::size_t folderBound);
    void add(std::string_view name, std::int64_t position);
    std::optional<KeptNames> finish();

  private:
    void toHashes();

    std::size_t namesBound_;
    std::size_t folderBound_;
    bool hashed_ = false;
    bool tooMany_ = false;
    std::string block_;  // the names, each ended by a zero byte
    std::vector<std::uint32_t> offsets_;
    std::vector<std::int64_t> positions_;
    std::vector<HashedNames::Entry> entries_;
};

}  // namespace platform
