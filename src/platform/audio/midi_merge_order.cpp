#include "platform/audio/midi_merge_order.h"

#include <bit>

namespace platform {

namespace {

// Up to this many tracks, a visit looks through every track.
constexpr size_t kLookedThroughTracks = 8;
// Up to this many tracks a tick's tracks are put in order by insertion, above it by a radix sort.
constexpr size_t kInsertionSortLimit = 64;

}  // namespace

MidiMergeOrder::MidiMergeOrder(std::size_t count) {
    if (count <= kLookedThroughTracks) {
        lookThrough_ = true;
        waiting_.assign(count, kNone);
        return;
    }
    link_.reset(new uint32_t[count]);
    count_ = count;
    heads_.assign(kWindow, kNone);
    tails_.assign(kWindow, kNone);
    // Every bucket holds a waiting track: no more buckets wait than tracks.
    size_t capacity = 8;
    while (capacity < count) capacity *= 2;
    queue_.reset(new Bucket[capacity]);
    queueMask_ = capacity - 1;
    batch_.reserve(count);
}

void MidiMergeOrder::addFar(uint32_t track, uint32_t tick) {
    const size_t mask = queueMask_;
    ++steps_;
    if (queued_ > 0) {
        Bucket& last = queue_[(queueFront_ + queued_ - 1) & mask];
        if (last.tick == tick) {
            link_[last.tail] = track;
            last.tail = track;
            return;
        }
    }
    if (queued_ == 0 || tick > queue_[(queueFront_ + queued_ - 1) & mask].tick) {
        queue_[(queueFront_ + queued_) & mask] = Bucket{tick, track, track};
        ++queued_;
        return;
    }
    heap_.push_back(Bucket{tick, track, track});
    if (started_) rise(heap_.size() - 1);
}

uint32_t MidiMergeOrder::nextNearTick() {
    // The lists in the order of their ticks start at base_'s and wrap around.
    const uint32_t from = base_ & (kWindow - 1);
    const uint32_t word = from / 64;
    ++steps_;
    uint32_t list = kNone;
    if (const uint64_t bits = words_[word] & (~uint64_t{0} << (from % 64)); bits != 0) {
        list = word * 64 + static_cast<uint32_t>(std::countr_zero(bits));
    } else {
        // The words after this one, else from the first (this one's bits below `from` included).
        const uint64_t after = word == 63 ? 0 : summary_ & (~uint64_t{0} << (word + 1));
        const uint64_t words = after != 0 ? after : summary_;
        if (words == 0) return kNone;
        ++steps_;
        const uint32_t found = static_cast<uint32_t>(std::countr_zero(words));
        list = found * 64 + static_cast<uint32_t>(std::countr_zero(words_[found]));
    }
    return base_ + ((list - from) & (kWindow - 1));
}

uint32_t MidiMergeOrder::earliestFarTick() {
    ++steps_;
    uint32_t earliest = heap_.empty() ? kNone : heap_[0].tick;
    if (queued_ > 0 && queue_[queueFront_].tick < earliest) earliest = queue_[queueFront_].tick;
    return earliest;
}

// Takes the bucket of the earliest tick further on into the batch.
void MidiMergeOrder::takeEarliestFar() {
    if (queued_ > 0 && (heap_.empty() || queue_[queueFront_].tick < heap_[0].tick)) {
        gather(queue_[queueFront_].head);
        queueFront_ = (queueFront_ + 1) & queueMask_;
        --queued_;
        return;
    }
    gather(heap_[0].head);
    heap_[0] = heap_.back();
    heap_.pop_back();
    if (!heap_.empty()) sink(0);
}

void MidiMergeOrder::gather(uint32_t track) {
    for (; track != kNone; track = link_[track]) {
        ++steps_;
        batch_.push_back(track);
    }
}

bool MidiMergeOrder::takeEarliest() {
    if (!started_) {
        started_ = true;
        for (size_t at = heap_.size() / 2; at-- > 0;) sink(at);
    }
    const uint32_t near = nextNearTick();
    uint32_t far = earliestFarTick();
    const uint32_t tick = near < far ? near : far;
    if (tick == kNone) return false;
    base_ = tick;
    batch_.clear();
    at_ = 0;
    if (near == tick) {
        const uint32_t list = tick & (kWindow - 1);
        const uint32_t head = heads_[list];
        heads_[list] = kNone;
        words_[list / 64] &= ~(uint64_t{1} << (list % 64));
        if (words_[list / 64] == 0) summary_ &= ~(uint64_t{1} << (list / 64));
        if (far != tick && (unsorted_[list / 64] & (uint64_t{1} << (list % 64))) == 0) {
            walk_ = head;
            return true;
        }
        gather(head);
    }
    // A far tick has more than one bucket when its tracks came out of order.
    for (; far == tick; far = earliestFarTick()) takeEarliestFar();
    for (size_t i = 1; i < batch_.size(); ++i) {
        ++steps_;
        if (batch_[i] < batch_[i - 1]) {
            sortBatch();
            break;
        }
    }
    return true;
}

void MidiMergeOrder::sink(size_t at) {
    const size_t count = heap_.size();
    const Bucket bucket = heap_[at];
    for (;;) {
        size_t child = at * 2 + 1;
        if (child >= count) break;
        if (child + 1 < count) {
            ++steps_;
            if (heap_[child + 1].tick < heap_[child].tick) ++child;
        }
        ++steps_;
        if (heap_[child].tick >= bucket.tick) break;
        heap_[at] = heap_[child];
        at = child;
    }
    heap_[at] = bucket;
}

void MidiMergeOrder::rise(size_t at) {
    const Bucket bucket = heap_[at];
    while (at > 0) {
        const size_t parent = (at - 1) / 2;
        ++steps_;
        if (heap_[parent].tick <= bucket.tick) break;
        heap_[at] = heap_[parent];
        at = parent;
    }
    heap_[at] = bucket;
}

void MidiMergeOrder::sortBatch() {
    const size_t count = batch_.size();
    if (count <= kInsertionSortLimit) {
        for (size_t i = 1; i < count; ++i) {
            const uint32_t track = batch_[i];
            size_t at = i;
            while (at > 0) {
                ++steps_;
                if (batch_[at - 1] < track) break;
                batch_[at] = batch_[at - 1];
                --at;
            }
            batch_[at] = track;
        }
        return;
    }
    // Least significant byte first, each pass stable: as many passes as the largest track number
    // has bytes.
    scratch_.resize(count);
    const uint32_t largest = static_cast<uint32_t>(count_ - 1);
    for (unsigned shift = 0; shift < 32 && (largest >> shift) != 0; shift += 8) {
        size_t starts[257] = {};
        for (const uint32_t track : batch_) ++starts[((track >> shift) & 0xFF) + 1];
        for (size_t i = 0; i < 256; ++i) starts[i + 1] += starts[i];
        for (const uint32_t track : batch_) scratch_[starts[(track >> shift) & 0xFF]++] = track;
        batch_.swap(scratch_);
        steps_ += 2 * count + 256;
    }
}

}  // namespace platform
