// Faults injected into replies on a fixed rhythm.
#pragma once

#include "frame.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ecmsim {

enum class FaultKind : unsigned {
    BadChecksum,  // checksum byte + 1
    Short,        // header and the first half of the data only, no checksum
    WrongId,      // message ID + 1
    WrongMode,    // mode + 1
    NoEcho,       // the request is not echoed
    Silence,      // neither echo nor reply; the module did not hear the request
    BadLength,    // length byte = base - 1
    EchoDiff,     // echo with its mode byte inverted
    Late,         // the reply is held back: the module is busy
    Noise,        // one bit of the reply flipped on the wire
    Stray,        // a stray byte on the line after the reply
};
inline constexpr unsigned FaultKindCount = 11;

// The option spelling: "bad-checksum", "short", ...
std::string_view faultName(FaultKind kind);
std::optional<FaultKind> faultKindNamed(std::string_view name);

// KIND:N, N >= 1: every Nth request that gets a reply gets the fault;
// late:N:MS holds those replies MS milliseconds.
struct FaultRule {
    FaultKind kind;
    std::uint32_t every;
    std::uint32_t holdMs = 0;  // late only
    bool operator==(const FaultRule&) const = default;
};

// The longest hold late:N:MS takes (ten minutes).
inline constexpr std::uint32_t MaxHoldMs = 600000;

// Reads "KIND:N" or "late:N:MS"; on failure returns nothing and says why in `error`.
std::optional<FaultRule> parseFaultRule(std::string_view text, std::string& error);

// The faults chosen for one request.
class FaultSet {
public:
    void add(FaultKind kind) { bits_ |= 1u << static_cast<unsigned>(kind); }
    // Late, held `ms`; of several holds on one reply the longest counts.
    void addLate(std::uint32_t ms)
    {
        add(FaultKind::Late);
        holdMs_ = std::max(holdMs_, ms);
    }
    std::uint32_t holdMs() const { return holdMs_; }
    bool has(FaultKind kind) const { return (bits_ >> static_cast<unsigned>(kind)) & 1u; }
    bool empty() const { return bits_ == 0; }
    // "short,wrong-id" for the log.
    std::string names() const;
    bool operator==(const FaultSet&) const = default;

private:
    unsigned bits_ = 0;
    std::uint32_t holdMs_ = 0;
};

// Counts the requests that would get a reply (1, 2, 3, ...) and gives each
// the faults whose N divides its number. Requests that get no reply (other
// IDs, bad checksums, unknown modes) are not counted.
class FaultScheduler {
public:
    FaultScheduler() = default;
    explicit FaultScheduler(std::vector<FaultRule> rules) : rules_(std::move(rules)) {}

    FaultSet next();
    std::uint64_t counted() const { return counted_; }

private:
    std::vector<FaultRule> rules_;
    std::uint64_t counted_ = 0;
};

// Noise on the reply to the request numbered `number` (as counted above):
// one bit flipped, bit number % 8 of the byte 3 + number % (size - 3), a
// data byte or the checksum (of a reply cut to its header, the mode byte).
// The length byte is never hit, so a reader always takes the reply at its
// size, and a whole frame never checks afterwards: a single bit always
// changes the sum, and where another fault had already spoiled the checksum
// and the two would cancel, the next bit up is flipped instead.
void addNoise(Bytes& reply, std::uint64_t number);

// The stray byte after the reply numbered `number`: a short low pulse on the
// idle line as a UART reads it, a start bit and then ones: $FF, $FE, $FC, ...,
// $80, by number % 8.
std::uint8_t strayByte(std::uint64_t number);

}  // namespace ecmsim
