#include "platform/files/kept_name_tables.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace platform {

namespace {

// How many bits of each hash are kept (tests narrow them, so that pairs are found).
std::atomic<unsigned> g_hashBits{64};

constexpr std::size_t kUnsureNamesLimit = 64;

// The block is packed once an eighth of it is unused (so that what it takes stays near what its names
// need, and each byte a name freed is copied some eight times at most), but never for fewer unused
// bytes than this, so that a small table is not packed again and again.
constexpr std::size_t kPackAfterBytes = 4096;

// A table of at most so many bits' slots is never made smaller (256 slots, 2 KiB).
constexpr unsigned kSmallTableBits = 8;

}  // namespace

std::uint32_t NameTable::tagOf(std::string_view name) {
    // The folded hash (FNV-1a) spreads its low bits poorly: its high half is folded in and the whole
    // multiplied, so that the tag's bits, which place the name, all depend on every letter.
    std::uint64_t hash = foldedNameHash(name);
    hash ^= hash >> 32;
    hash *= 0xD6E8FEB86659FD93ull;
    return static_cast<std::uint32_t>(hash >> 32);
}

// The table's size in bits for so many names: at most three quarters of its slots are taken, and there
// are at least eight.
unsigned NameTable::bitsFor(std::size_t names) {
    unsigned bits = 3;
    while ((std::size_t{1} << bits) * 3 < names * 4 + 4) ++bits;
    return bits;
}

std::size_t NameTable::bytesFor(std::size_t names, std::size_t blockBytes) {
    return blockBytes + (std::size_t{1} << bitsFor(names)) * sizeof(Slot);
}

std::size_t NameTable::find(std::string_view name, std::uint32_t tag) const {
    if (slots_.empty()) return 0;
    for (std::size_t at = home(tag); slots_[at].offset != kEmpty; at = next(at)) {
        if (slots_[at].tag == tag && nameAt(slots_[at].offset) == name) return at;
    }
    return slots_.size();
}

void NameTable::place(Slot slot) {
    std::size_t at = home(slot.tag);
    while (slots_[at].offset != kEmpty) at = next(at);
    slots_[at] = slot;
}

void NameTable::resize(unsigned bits) {
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(std::size_t{1} << bits, Slot{kEmpty, 0}));
    bits_ = bits;
    for (const Slot& slot : old) {
        if (slot.offset != kEmpty) place(slot);
    }
}

void NameTable::adopt(std::string&& block, const std::vector<std::uint32_t>& offsets) {
    block_ = std::move(block);
    slots_.clear();
    bits_ = 0;
    count_ = 0;
    unusedBytes_ = 0;
    resize(bitsFor(offsets.size()));
    for (const std::uint32_t offset : offsets) {
        const std::string_view name = nameAt(offset);
        const std::uint32_t tag = tagOf(name);
        if (find(name, tag) < slots_.size()) {
            // Listed twice (the folder changed while it was read): kept once.
            unusedBytes_ += name.size() + 1;
            continue;
        }
        place(Slot{offset, tag});
        ++count_;
    }
}

bool NameTable::add(std::string_view name) {
    const std::uint32_t tag = tagOf(name);
    if (find(name, tag) < slots_.size()) return false;
    if ((count_ + 1) * 4 > slots_.size() * 3) resize(std::max(bitsFor(count_ + 1), bits_ + 1));
    // The owner bounds what a folder keeps far below 4 GiB, so that every offset fits.
    const std::uint32_t offset = static_cast<std::uint32_t>(block_.size());
    block_.append(name).push_back('\0');
    place(Slot{offset, tag});
    ++count_;
    return true;
}

bool NameTable::remove(std::string_view name) {
    std::size_t hole = find(name, tagOf(name));
    if (hole >= slots_.size()) return false;
    // The names after it in its run that may stand in its place move back, so that a search never
    // stops at a free slot before the name it looks for.
    for (std::size_t at = next(hole); slots_[at].offset != kEmpty; at = next(at)) {
        const std::size_t wanted = home(slots_[at].tag);
        const bool homeAfterHole = hole <= at ? hole < wanted && wanted <= at : hole < wanted || wanted <= at;
        if (!homeAfterHole) {
            slots_[hole] = slots_[at];
            hole = at;
        }
    }
    slots_[hole].offset = kEmpty;
    --count_;
    unusedBytes_ += name.size() + 1;
    if (unusedBytes_ > kPackAfterBytes && unusedBytes_ * 8 > block_.size()) pack();
    // A table that once held many more names gives its slots back once four times as many as its
    // names need stand free, so that a folder emptied by a storm of changes does not hold the table of
    // its most names; the slack left keeps a table that shrinks from growing again at once, and a
    // small table (what it takes is a few KiB) is left as it is, so that a few names made and removed
    // again and again never resize it.
    if (bits_ > kSmallTableBits && count_ * 4 < slots_.size() && bitsFor(count_) + 2 <= bits_)
        resize(std::max(bitsFor(count_), kSmallTableBits));
    return true;
}

void NameTable::pack() {
    std::string packed;
    packed.reserve(block_.size() - unusedBytes_);
    for (Slot& slot : slots_) {
        if (slot.offset == kEmpty) continue;
        const std::string_view kept = nameAt(slot.offset);
        slot.offset = static_cast<std::uint32_t>(packed.size());
        packed.append(kept).push_back('\0');
    }
    block_ = std::move(packed);
    unusedBytes_ = 0;
}

// The index's size in bits for so many entries: four to eight entries a range.
unsigned HashedNames::bitsFor(std::size_t names) {
    unsigned bits = 0;
    while ((std::size_t{4} << (bits + 1)) <= names && bits < 32) ++bits;
    return bits;
}

std::size_t HashedNames::bytesFor(std::size_t names) {
    return names * sizeof(Entry) + ((std::size_t{1} << bitsFor(names)) + 1) * sizeof(std::uint32_t);
}

void HashedNames::assign(std::vector<Entry>&& entries) {
    entries_ = std::move(entries);
    std::sort(entries_.begin(), entries_.end(),
              [](const Entry& a, const Entry& b) { return a.folded < b.folded; });
    bits_ = bitsFor(entries_.size());
    const std::size_t ranges = std::size_t{1} << bits_;
    starts_.assign(ranges + 1, 0);
    std::size_t at = 0;
    for (std::size_t range = 0; range < ranges; ++range) {
        starts_[range] = static_cast<std::uint32_t>(at);
        while (at < entries_.size() && rangeOf(entries_[at].folded) == range) ++at;
    }
    starts_[ranges] = static_cast<std::uint32_t>(entries_.size());
}

HashedNames::Removal HashedNames::remove(std::uint64_t folded, std::uint64_t exact) {
    if (entries_.empty()) return Removal::None;
    const std::size_t range = rangeOf(folded);
    std::size_t found = entries_.size();
    for (std::size_t i = starts_[range]; i < starts_[range + 1]; ++i) {
        const Entry& entry = entries_[i];
        if (entry.folded != folded || entry.exact != exact || entry.position == kRemoved) continue;
        if (found < entries_.size()) return Removal::Ambiguous;
        found = i;
    }
    if (found == entries_.size()) return Removal::None;
    entries_[found].position = kRemoved;
    return Removal::Removed;
}

NameHashes hashesOf(std::string_view name) {
    const unsigned bits = g_hashBits.load(std::memory_order_relaxed);
    const std::uint64_t mask = bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
    return {foldedNameHash(name) & mask, nameMixHash(name) & mask};
}

void narrowKeptNameHashesForTests(unsigned bits) {
    g_hashBits.store(bits == 0 || bits > 64 ? 64 : bits, std::memory_order_relaxed);
}

std::pair<std::uint64_t, std::uint64_t> keptNameHashesForTests(std::string_view name) {
    const NameHashes hashes = hashesOf(name);
    return {hashes.folded, hashes.exact};
}

bool KeptNames::isUnsure(std::string_view name) const {
    return std::find(unsure.begin(), unsure.end(), name) != unsure.end();
}

bool KeptNames::change(std::string_view name, bool present) {
    if (!unsure.empty()) std::erase(unsure, name);
    if (!hashed) {
        if (present) {
            names.add(name);
        } else {
            names.remove(name);
        }
        return true;
    }
    const NameHashes nameHashes = hashesOf(name);
    const HashedNames::Removal removal = hashes.remove(nameHashes.folded, nameHashes.exact);
    if (present) {
        names.add(name);
        return true;
    }
    names.remove(name);
    return removal != HashedNames::Removal::Ambiguous;
}

bool KeptNames::markUnsure(std::string_view name) {
    if (isUnsure(name)) return true;
    if (unsure.size() >= kUnsureNamesLimit) return false;
    unsure.emplace_back(name);
    return true;
}

ListingKept::ListingKept(off_t folderSize, std::size_t namesBound, std::size_t folderBound)
    : namesBound_(namesBound), folderBound_(folderBound) {
    const std::size_t room = std::min(static_cast<std::size_t>(std::max<off_t>(folderSize, 0)), namesBound);
    block_.reserve(room);
    offsets_.reserve(room / 32);
    positions_.reserve(room / 32);
}

void ListingKept::add(std::string_view name, std::int64_t position) {
    if (tooMany_) return;
    if (!hashed_) {
        offsets_.push_back(static_cast<std::uint32_t>(block_.size()));
        positions_.push_back(position);
        block_.append(name).push_back('\0');
        if (NameTable::bytesFor(offsets_.size(), block_.size()) > namesBound_) toHashes();
        return;
    }
    const NameHashes hashes = hashesOf(name);
    entries_.push_back({position, hashes.folded, hashes.exact});
    if (HashedNames::bytesFor(entries_.size()) > folderBound_) {
        tooMany_ = true;
        std::vector<HashedNames::Entry>().swap(entries_);
    }
}

void ListingKept::toHashes() {
    hashed_ = true;
    entries_.reserve(offsets_.size() * 2);
    for (std::size_t i = 0; i < offsets_.size(); ++i) {
        const NameHashes hashes = hashesOf(std::string_view(block_.c_str() + offsets_[i]));
        entries_.push_back({positions_[i], hashes.folded, hashes.exact});
    }
    std::string().swap(block_);
    std::vector<std::uint32_t>().swap(offsets_);
    std::vector<std::int64_t>().swap(positions_);
}

std::optional<KeptNames> ListingKept::finish() {
    if (tooMany_) return std::nullopt;
    std::optional<KeptNames> kept(std::in_place);
    kept->hashed = hashed_;
    if (hashed_) {
        kept->hashes.assign(std::move(entries_));
    } else {
        if (block_.capacity() > 2 * block_.size() + 4096) block_.shrink_to_fit();
        kept->names.adopt(std::move(block_), offsets_);
    }
    return kept;
}

}  // namespace platform
