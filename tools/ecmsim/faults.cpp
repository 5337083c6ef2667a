#include "faults.h"

#include <array>
#include <charconv>

namespace ecmsim {

namespace {

constexpr std::array<std::string_view, FaultKindCount> Names = {
    "bad-checksum", "short", "wrong-id", "wrong-mode", "no-echo", "silence", "bad-length", "echo-diff",
};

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
    const std::string_view count = text.substr(colon + 1);
    const auto kind = faultKindNamed(name);
    if (!kind) {
        error = "unknown fault kind \"" + std::string(name) + "\"";
        return std::nullopt;
    }
    std::uint32_t every = 0;
    const auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), every);
    if (ec != std::errc() || end != count.data() + count.size() || every == 0) {
        error = "fault \"" + std::string(text) + "\" needs a count N of 1 or more";
        return std::nullopt;
    }
    return FaultRule{*kind, every};
}

std::string FaultSet::names() const
{
    std::string text;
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
    ++counted_;
    FaultSet faults;
    for (const FaultRule& rule : rules_)
        if (counted_ % rule.every == 0)
            faults.add(rule.kind);
    return faults;
}

}  // namespace ecmsim
