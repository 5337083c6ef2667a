// Faults injected into replies on a fixed rhythm.
#pragma once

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
};
inline constexpr unsigned FaultKindCount = 8;

// The option spelling: "bad-checksum", "short", ...
std::string_view faultName(FaultKind kind);
std::optional<FaultKind> faultKindNamed(std::string_view name);

// KIND:N, N >= 1: every Nth request that gets a reply gets the fault.
struct FaultRule {
    FaultKind kind;
    std::uint32_t every;
    bool operator==(const FaultRule&) const = default;
};

// Reads "KIND:N"; on failure returns nothing and says why in `error`.
std::optional<FaultRule> parseFaultRule(std::string_view text, std::string& error);

// The faults chosen for one request.
class FaultSet {
public:
    void add(FaultKind kind) { bits_ |= 1u << static_cast<unsigned>(kind); }
    bool has(FaultKind kind) const { return (bits_ >> static_cast<unsigned>(kind)) & 1u; }
    bool empty() const { return bits_ == 0; }
    // "short,wrong-id" for the log.
    std::string names() const;
    bool operator==(const FaultSet&) const = default;

private:
    unsigned bits_ = 0;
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

}  // namespace ecmsim
