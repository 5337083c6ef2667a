// A USB serial adapter between the wire and the program, as FTDI chips do it:
// bytes that have crossed the wire gather in the adapter and go on to the
// program in one packet when 62 have gathered, or when its latency timer has
// run out since the first of them.
#pragma once

#include "frame.h"
#include "paced_queue.h"

#include <cstddef>
#include <deque>
#include <vector>

namespace ecmsim {

class AdapterHold {
public:
    // Data bytes in one USB packet (64 less two status bytes).
    static constexpr std::size_t PacketBytes = 62;
    // What the adapter can hold while the program does not read.
    static constexpr std::size_t Capacity = 256;

    explicit AdapterHold(Nanos latency);

    // Bytes off the wire, each at its time (`at`, ascending, one per byte).
    void arrive(const Bytes& bytes, const std::vector<Nanos>& at);
    // Copies into `out` the bytes handed on to the program by `now`, oldest
    // first, without taking them.
    void collectReady(Nanos now, Bytes& out);
    // Takes `count` handed-on bytes: they have been written.
    void consume(std::size_t count);
    // When the next packet goes: Never when nothing is held; a time not after
    // now when bytes are waiting to be written.
    Nanos readyAt() const;
    void clear();

    bool empty() const { return held_.empty(); }
    std::size_t size() const { return held_.size(); }
    bool full() const { return held_.size() >= Capacity; }

private:
    struct Held {
        std::uint8_t byte;
        Nanos at;
    };
    // When the packet starting at held_[first] goes, Never when not yet known.
    Nanos packetDue(std::size_t first) const;

    Nanos latency_;
    std::deque<Held> held_;
    std::size_t handedOn_ = 0;  // the first handedOn_ bytes have gone to the program
};

}  // namespace ecmsim
