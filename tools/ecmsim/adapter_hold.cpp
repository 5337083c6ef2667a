/*
 * Keeps bytes in one queue of two parts: the first handedOn_ bytes have gone to the program and
 * wait for consume, the rest are still gathering. collectReady moves the boundary forward packet
 * by packet, and consume removes bytes from the front.
 */
#include "adapter_hold.h"

#include <algorithm>

namespace ecmsim {

AdapterHold::AdapterHold(Nanos latency) : latency_(std::max<Nanos>(latency, 0)) {}

void AdapterHold::arrive(const Bytes& bytes, const std::vector<Nanos>& at)
{
    for (std::size_t i = 0; i < bytes.size() && i < at.size(); ++i)
        held_.push_back({bytes[i], at[i]});
}

Nanos AdapterHold::packetDue(std::size_t first) const
{
    if (first >= held_.size())
        return Never;
    // With latency 16 and a first byte at 100, the packet goes at 116, or at 110 if the 62nd byte
    // came then.
    Nanos due = held_[first].at + latency_;
    if (first + PacketBytes - 1 < held_.size())
        due = std::min(due, held_[first + PacketBytes - 1].at);
    return due;
}

void AdapterHold::collectReady(Nanos now, Bytes& out)
{
    // Packets go one after another: each starts with the first byte the one
    // before left behind.
    for (Nanos due = packetDue(handedOn_); due <= now; due = packetDue(handedOn_)) {
        // Bytes are compared with `due`, not `now`, so a late call still forms the same packets.
        std::size_t n = 0;
        while (n < PacketBytes && handedOn_ + n < held_.size() && held_[handedOn_ + n].at <= due)
            ++n;
        handedOn_ += n;
    }
    for (std::size_t i = 0; i < handedOn_; ++i)
        out.push_back(held_[i].byte);
}

void AdapterHold::consume(std::size_t count)
{
    // The limit keeps bytes that are still gathering in the queue.
    count = std::min(count, handedOn_);
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(count));
    handedOn_ -= count;
}

Nanos AdapterHold::readyAt() const
{
    if (handedOn_ > 0)
        return held_.front().at;
    return packetDue(0);
}

void AdapterHold::clear()
{
    held_.clear();
    handedOn_ = 0;
}

}  // namespace ecmsim
