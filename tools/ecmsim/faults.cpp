/*
 * Turns fault options into rules and picks the faults for each counted request by divisibility.
 * Noise and stray bytes are derived from the request number rather than at random, so the same
 * rules and requests give the same faults again. The numeric value of a FaultKind is both its
 * index in the name table and its bit in a FaultSet.
 */
#include "faults.h"

#include <array>
#include <charconv>
#include <cstdint>

namespace ecmsim {

namespace {

// The order must follow FaultKind, because names are looked up by the enum's value.
constexpr std::array<std::string_view, FaultKindCount> Names = {
    "bad-checksum", "short", "wrong-id", "wrong-mode", "no-echo", "silence", "bad-length", "echo-diff",
    "late",         "noise", "stray",
};

// A whole number from 1 to `max`, all of `text`.
std::optional<std::uint32_t> countIn(std::string_view text, std::uint32_t max)
{
    std::uint32_t value = 0;
    // from_chars takes no leading space or sign here and reports overflow through `ec`. Comparing
    // `end` rejects trailing text such as "5x".
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value == 0 || value > max)
        return std::nullopt;
    return value;
}

}  // namespace

std::string_view faultName(FaultKind kind)
{
    return Names[static_cast<unsigned>(kind)];
}

std::optional<FaultKind> faultKindNamed(std::string_view name)
{
    for (unsigned i = 0; i < FaultKindCount; ++i)
        if (Names[i] == name)
            return static_cast<FaultKind>(i);
    return std::nullopt;
}

std::optional<FaultRule> parseFaultRule(std::string_view text, std::string& error)
{
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) {
        error = "fault \"" + std::string(text) + "\" is not KIND:N";
        return std::nullopt;
    }
    const std::string_view name = text.substr(0, colon);
    std::string_view count = text.substr(colon + 1);
    const auto kind = faultKindNamed(name);
    if (!kind) {
        error = "unknown fault kind \"" + std::string(name) + "\"";
        return std::nullopt;
    }
    std::string_view hold;
    // Only late splits at a second colon. For another kind, "short:3:5" leaves "3:5" as the count,
    // which countIn refuses.
    const auto second = count.find(':');
    if (*kind == FaultKind::Late) {
        if (second == std::string_view::npos) {
            error = "fault \"" + std::string(text) + "\" needs the hold in milliseconds: late:N:MS";
            return std::nullopt;
        }
        // Taken before `count` is shortened: "3:200" gives the hold "200" and then the count "3".
        hold = count.substr(second + 1);
        count = count.substr(0, second);
    }
    const auto every = countIn(count, UINT32_MAX);
    if (!every) {
        error = "fault \"" + std::string(text) + "\" needs a count N of 1 or more";
        return std::nullopt;
    }
    FaultRule rule{*kind, *every};
    if (*kind == FaultKind::Late) {
        const auto ms = countIn(hold, MaxHoldMs);
        if (!ms) {
            error = "fault \"" + std::string(text) + "\" needs a hold MS from 1 to " + std::to_string(MaxHoldMs);
            return std::nullopt;
        }
        rule.holdMs = *ms;
    }
    return rule;
}

std::string FaultSet::names() const
{
    std::string text;
    // Names come out in enum order, whatever the order of the rules.
    for (unsigned i = 0; i < FaultKindCount; ++i) {
        if (!has(static_cast<FaultKind>(i)))
            continue;
        if (!text.empty())
            text += ',';
        text += Names[i];
    }
    return text;
}

FaultSet FaultScheduler::next()
{
    // Counting comes before the test, so the first request is number 1. With rules for every 2nd
    // and every 3rd request, number 6 gets both faults. `every` must not be 0, which
    // parseFaultRule ensures.
    ++counted_;
    FaultSet faults;
    for (const FaultRule& rule : rules_)
        if (counted_ % rule.every == 0) {
            if (rule.kind == FaultKind::Late)
                faults.addLate(rule.holdMs);
            else
                faults.add(rule.kind);
        }
    return faults;
}

void addNoise(Bytes& reply, std::uint64_t number)
{
    if (reply.size() < 3)
        return;
    // For a 10-byte reply and number 9, the byte hit is 3 + 9 % 7 = 5.
    const std::size_t at = reply.size() > 3 ? 3 + number % (reply.size() - 3) : 2;
    // A flip that makes the sum zero is undone and the next bit tried. Each bit changes the sum by
    // a different amount, so at most one of the eight can do that and the second try succeeds.
    for (unsigned k = 0; k < 8; ++k) {
        const auto bit = static_cast<std::uint8_t>(1u << ((number + k) % 8));
        reply[at] ^= bit;
        if (!sumsToZero(reply))
            return;
        reply[at] ^= bit;
    }
}

std::uint8_t strayByte(std::uint64_t number)
{
    // Number 3 shifts $FF to $7F8, and the cast keeps $F8.
    return static_cast<std::uint8_t>(0xFF << (number % 8));
}

}  // namespace ecmsim
