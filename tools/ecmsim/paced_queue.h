// Bytes waiting to go out at the wire rate. Every byte has a slot on an
// absolute schedule (nanoseconds of CLOCK_MONOTONIC): a segment starts when
// the one before it has left the wire, or when it was queued, plus its delay,
// and its bytes follow one byte time apart. Slots never drift with the
// wake-up jitter of the writer; a writer held up for longer than the lag
// limit resumes at the wire rate instead of bursting to catch up.
#pragma once

#include "frame.h"

#include <cstdint>
#include <deque>
#include <limits>
#include <vector>

namespace ecmsim {

using Nanos = std::int64_t;
inline constexpr Nanos Never = std::numeric_limits<Nanos>::max();

class PacedQueue {
public:
    PacedQueue(Nanos byteTime, Nanos maxLag);

    // Queues `bytes` to start no earlier than `delay` after both `now` and the
    // end of everything queued before.
    void push(Bytes bytes, Nanos now, Nanos delay = 0);
    // Copies into `out` the bytes whose slot has come by `now`, oldest first,
    // without taking them off the queue; their slots into `slots` if given.
    void collectDue(Nanos now, Bytes& out, std::vector<Nanos>* slots = nullptr);
    // Takes `count` bytes off the queue: they have been written.
    void consume(std::size_t count);
    void clear();

    bool empty() const { return segments_.empty(); }
    std::size_t size() const { return queued_; }
    // Slot of the next byte, or Never when nothing is queued.
    Nanos nextSlot() const;
    // When the last written byte finished on the wire (0 before any).
    Nanos lastEnd() const { return lastEnd_; }
    // When what is queued now will have left the wire if written on time;
    // lastEnd() when nothing is queued.
    Nanos plannedEnd() const;
    // Bytes ever queued, and ever taken off (written or cleared): a byte
    // queued as the nth has left once left() >= n.
    std::uint64_t entered() const { return entered_; }
    std::uint64_t left() const { return entered_ - queued_; }
    Nanos byteTime() const { return byteTime_; }

private:
    struct Segment {
        Bytes bytes;
        std::size_t sent = 0;
        Nanos queuedAt = 0;
        Nanos delay = 0;
        Nanos start = 0;  // slot of bytes[0]; settled when the segment comes to the head
    };
    Nanos startAfter(const Segment& s, Nanos previousEnd) const;

    Nanos byteTime_;
    Nanos maxLag_;
    std::deque<Segment> segments_;
    std::size_t queued_ = 0;
    std::uint64_t entered_ = 0;
    Nanos lastEnd_ = 0;
};

}  // namespace ecmsim
