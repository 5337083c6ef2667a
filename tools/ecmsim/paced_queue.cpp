/*
 * Paces bytes against a computed timetable; it neither sleeps nor writes itself. push() appends a
 * segment, the writer asks nextSlot() when to wake, collectDue() copies what is due, and consume()
 * removes what was really written. Only the head segment has a settled start: later starts are
 * worked out from it when needed, because a late head moves them too.
 */
#include "paced_queue.h"

#include <algorithm>
#include <utility>

namespace ecmsim {

PacedQueue::PacedQueue(Nanos byteTime, Nanos maxLag) : byteTime_(std::max<Nanos>(byteTime, 1)), maxLag_(maxLag) {}

Nanos PacedQueue::startAfter(const Segment& s, Nanos previousEnd) const
{
    return std::max(s.queuedAt, previousEnd) + s.delay;
}

void PacedQueue::push(Bytes bytes, Nanos now, Nanos delay)
{
    if (bytes.empty())
        return;
    queued_ += bytes.size();
    entered_ += bytes.size();
    Segment s{std::move(bytes), 0, now, std::max<Nanos>(delay, 0), 0};
    // Behind other segments the start stays open; consume() settles it once the predecessor's end
    // is known.
    if (segments_.empty())
        s.start = startAfter(s, lastEnd_);
    segments_.push_back(std::move(s));
}

Nanos PacedQueue::nextSlot() const
{
    if (segments_.empty())
        return Never;
    const Segment& head = segments_.front();
    return head.start + static_cast<Nanos>(head.sent) * byteTime_;
}

Nanos PacedQueue::plannedEnd() const
{
    if (segments_.empty())
        return lastEnd_;
    Nanos start = segments_.front().start;
    for (std::size_t i = 1; i < segments_.size(); ++i)
        start = startAfter(segments_[i], start + static_cast<Nanos>(segments_[i - 1].bytes.size()) * byteTime_);
    return start + static_cast<Nanos>(segments_.back().bytes.size()) * byteTime_;
}

void PacedQueue::collectDue(Nanos now, Bytes& out, std::vector<Nanos>* slots)
{
    if (segments_.empty())
        return;
    Segment& head = segments_.front();
    // Lateness is measured at the next unsent byte. With byte time 100, head start 1000, 3 bytes
    // sent and a limit of 500, now = 2000 gives 2000 - 1300 = 700, so the start moves to 1700 and
    // byte 3 falls exactly on 2000. Up to the limit the start stays and overdue bytes go out
    // together.
    const Nanos late = now - nextSlot();
    if (late > maxLag_)
        head.start += late;  // the wire cannot carry what the writer missed

    Nanos segmentStart = head.start;
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        const Segment& s = segments_[i];
        if (i > 0) {
            const Segment& before = segments_[i - 1];
            segmentStart = startAfter(s, segmentStart + static_cast<Nanos>(before.bytes.size()) * byteTime_);
        }
        for (std::size_t k = s.sent; k < s.bytes.size(); ++k) {
            const Nanos slot = segmentStart + static_cast<Nanos>(k) * byteTime_;
            if (slot > now)
                return;
            out.push_back(s.bytes[k]);
            if (slots)
                slots->push_back(slot);
        }
    }
}

void PacedQueue::consume(std::size_t count)
{
    while (count > 0 && !segments_.empty()) {
        Segment& head = segments_.front();
        const std::size_t take = std::min(count, head.bytes.size() - head.sent);
        head.sent += take;
        count -= take;
        queued_ -= take;
        // The end of the last written byte, not its slot; the next segment's start below depends
        // on it.
        lastEnd_ = head.start + static_cast<Nanos>(head.sent) * byteTime_;
        if (head.sent == head.bytes.size()) {
            segments_.pop_front();
            if (!segments_.empty())
                segments_.front().start = startAfter(segments_.front(), lastEnd_);
        }
    }
}

// lastEnd_ and entered_ survive, so a later push still waits for bytes already on the wire and
// left() counts the cleared ones as gone.
void PacedQueue::clear()
{
    segments_.clear();
    queued_ = 0;
}

}  // namespace ecmsim
