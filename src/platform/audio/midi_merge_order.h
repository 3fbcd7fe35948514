#pragma once
// The order in which the merge of a MIDI file's tracks takes them (midi_file_check.cpp): by the tick
// of each track's next event, and at the same tick by track number, as a file's player sends them. A
// visit takes all of one track's events at one tick; the track then waits again with the tick of its
// next event, which is later.
//
// For a few tracks, each visit looks through every track for the earliest tick: a few comparisons,
// fewer than the rest would take. For more, a track that waits for a tick less than kWindow ticks
// after the tick under way joins the list of that tick, one of kWindow lists kept by the tick's low
// bits, and a bitmap of the lists that hold tracks finds the next tick in a few word operations. A
// track that waits for a tick further on waits in a bucket of that tick: the buckets wait in a queue
// while their ticks come in increasing order (the first ticks of tracks that each play after the one
// before), and in a min-heap otherwise. The tracks of the earliest tick are taken together and
// visited in track order: a list whose tracks joined it in their order (as tracks that played at one
// tick and come back at the same later tick do) is walked where it is; otherwise the tracks are
// gathered and sorted (by a radix sort in two passes when they are many). The last track of a tick
// that plays on while no other track waits so soon is visited again at once.
//
// So a visit costs a few steps however many tracks a file has, whether its tracks share their ticks,
// play at different rates, or each play after the one before; only a track that rests for longer
// than the window costs steps of the heap, one or two for each of its levels, as a heap of every
// track's next tick would at every event.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

class MidiMergeOrder {
  public:
    // For the tracks numbered 0 to count - 1.
    explicit MidiMergeOrder(std::size_t count);

    // A track waits for a tick: first each track's first tick, then after each visit the track's next
    // tick, which is later than the visit's. A track waits once at a time.
    void add(uint32_t track, uint32_t tick) {
        ++steps_;
        if (lookThrough_) {
            waiting_[track] = tick;
            return;
        }
        if (walk_ == kNone && at_ == batch_.size() && summary_ == 0 && started_ && tick < earliestFarTick()) {
            // The last track of its tick plays on while no other waits so soon: it is visited next,
            // alone (a file whose tracks each play after the one before goes through here).
            batch_.resize(1);
            batch_[0] = track;
            at_ = 0;
            base_ = tick;
            return;
        }
        link_[track] = kNone;
        if (tick - base_ >= kWindow) {
            addFar(track, tick);
            return;
        }
        const uint32_t list = tick & (kWindow - 1);
        const uint64_t bit = uint64_t{1} << (list % 64);
        if (heads_[list] == kNone) {
            heads_[list] = track;
            words_[list / 64] |= bit;
            summary_ |= uint64_t{1} << (list / 64);
            unsorted_[list / 64] &= ~bit;
        } else {
            if (track < tails_[list]) unsorted_[list / 64] |= bit;
            link_[tails_[list]] = track;
        }
        tails_[list] = track;
    }
    // The next visit in order (the track, and the tick it waits for); false once no track waits.
    bool next(uint32_t& track, uint32_t& tick) {
        if (lookThrough_) return scan(track, tick);
        if (walk_ == kNone && at_ == batch_.size() && !takeEarliest()) return false;
        ++steps_;
        if (walk_ != kNone) {
            // The link is read before the track waits again, which changes it.
            track = walk_;
            walk_ = link_[track];
        } else {
            track = batch_[at_++];
        }
        tick = base_;
        return true;
    }

    // The track `count` visits after the one under way when the batch of its tick holds it already;
    // UINT32_MAX otherwise (a list walked where it lies tells only its next track).
    uint32_t ahead(size_t count) const {
        return walk_ == kNone && at_ + count - 1 < batch_.size() ? batch_[at_ + count - 1] : kNone;
    }

    // Whether the visits go on through a list of the tick under way walked where it lies.
    bool walking() const { return walk_ != kNone; }

    // The steps taken so far: tracks added, gathered and visited, words of the bitmap and ticks of the
    // queue and the heap looked at, tracks compared, and tracks moved while sorting. Tests count them.
    uint64_t steps() const { return steps_; }

  private:
    static constexpr uint32_t kNone = UINT32_MAX;
    static constexpr uint32_t kWindow = 4096;  // 64 words of 64 bits, one bit of each in summary_
    struct Bucket {
        uint32_t tick;
        uint32_t head;  // the first track, whose link_ leads to the others
        uint32_t tail;
    };

    bool scan(uint32_t& track, uint32_t& tick) {
        uint32_t earliest = kNone;
        for (uint32_t i = 0; i < waiting_.size(); ++i) {
            ++steps_;
            if (waiting_[i] < earliest) {
                earliest = waiting_[i];
                track = i;
            }
        }
        if (earliest == kNone) return false;
        waiting_[track] = kNone;
        tick = earliest;
        return true;
    }
    void addFar(uint32_t track, uint32_t tick);
    uint32_t nextNearTick();  // the earliest tick of a list; kNone when every list is empty
    uint32_t earliestFarTick();
    void takeEarliestFar();
    bool takeEarliest();  // the tracks of the earliest tick become the batch; false when none waits
    void gather(uint32_t track);
    void sink(size_t at);
    void rise(size_t at);
    void sortBatch();

    // A file of a few tracks: the tick each waits for (kNone: none), looked through for the earliest.
    bool lookThrough_ = false;
    std::vector<uint32_t> waiting_;
    // Each waiting track's successor in its list or bucket, written when the track waits (the arrays of
    // many tracks are left as they come, not filled: a new page costs a fault at its first write).
    std::unique_ptr<uint32_t[]> link_;
    size_t count_ = 0;
    // The lists of the ticks from base_ to base_ + kWindow - 1, by the tick's low bits.
    std::vector<uint32_t> heads_, tails_;
    uint64_t words_[kWindow / 64] = {};
    uint64_t summary_ = 0;
    uint64_t unsorted_[kWindow / 64] = {};  // the lists whose tracks joined out of their order
    uint32_t base_ = 0;                     // the tick under way
    // The buckets of ticks further on: a ring of them in increasing order of their ticks, and a
    // min-heap of those that came out of order (made a heap by the first next(), since the first
    // ticks come all at once).
    std::unique_ptr<Bucket[]> queue_;
    size_t queueMask_ = 0, queueFront_ = 0, queued_ = 0;
    std::vector<Bucket> heap_;
    bool started_ = false;
    // The tracks of the tick under way: the rest of a list in track order, walked where it is, or
    // else gathered and put in order.
    uint32_t walk_ = kNone;
    std::vector<uint32_t> batch_, scratch_;
    size_t at_ = 0;
    uint64_t steps_ = 0;
};

}  // namespace platform
