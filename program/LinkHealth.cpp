/*
 * Reduces timed link events to a few stored facts and works out each verdict from them when asked.
 * The link tracker holds a failure run, the last good time and a port flag; its state and reason
 * are computed from these against the caller's `now`. The age tracker holds a small ring of
 * arrival gaps per value, and the shortest gap sets that value's staleness limit. Queries change
 * nothing, so the answers depend on the events reported before them.
 */
#include "LinkHealth.h"

#include <algorithm>

std::chrono::steady_clock::time_point ReplyReadAt(const TAldl &link)
{
    return link.ReplyTime == std::chrono::steady_clock::time_point{} ? std::chrono::steady_clock::now()
                                                                       : link.ReplyTime;
}

void TLinkState::Opened(double at)
{
    Down = false;
    AnyPassed = false;
    Failures = 0;
    LastPass = at;
    DownWhy.clear();
}

void TLinkState::Passed(double at)
{
    AnyPassed = true;
    Failures = 0;
    // A pass reported late must not move the time back, or the link would seem silent for longer
    // than it was.
    LastPass = std::max(LastPass, at);
}

void TLinkState::Failed(double) { ++Failures; }

void TLinkState::PortLost(double, std::string why)
{
    Down = true;
    DownWhy = std::move(why);
}

void TLinkState::PortBack(double at) { Opened(at); }

TLinkState::TState TLinkState::State(double now) const
{
    // Five failures are enough at any time. Two with the last pass at 10.0 make the link lost from
    // 11.0 on, not at 10.9.
    if (Down || Failures >= LostAfterFailures ||
        (Failures >= LostAfterSomeFailures && now - LastPass >= LostAfterSeconds))
        return TState::Lost;
    return AnyPassed ? TState::Live : TState::Waiting;
}

std::string TLinkState::Why(double now) const
{
    if (State(now) != TState::Lost)
        return {};
    if (Down)
        return DownWhy.empty() ? std::string("the port failed") : DownWhy;
    return std::to_string(Failures) + " exchanges failed in a row";
}

TValueAges::TValueAges(std::size_t values) : Items(values) {}

void TValueAges::Reset(std::size_t values) { Items.assign(values, TItem{}); }

void TValueAges::Came(std::size_t index, double at)
{
    if (index >= Items.size())
        return;
    TItem &item = Items[index];
    // Two values of one reply, or replies out of order, teach no period.
    if (item.Last && at > *item.Last) {
        item.Gaps[item.Next] = at - *item.Last;
        item.Next = (item.Next + 1) % Intervals;
        item.GapCount = std::min(item.GapCount + 1, Intervals);
    }
    if (!item.Last || at > *item.Last)
        item.Last = at;
}

std::optional<double> TValueAges::Age(std::size_t index, double now) const
{
    if (index >= Items.size() || !Items[index].Last)
        return std::nullopt;
    return std::max(0.0, now - *Items[index].Last);
}

std::optional<double> TValueAges::Period(std::size_t index) const
{
    if (index >= Items.size() || Items[index].GapCount == 0)
        return std::nullopt;
    const TItem &item = Items[index];
    // Slots not yet filled hold 0 and would win the minimum, so the search ends at GapCount.
    return *std::min_element(item.Gaps.begin(), item.Gaps.begin() + static_cast<std::ptrdiff_t>(item.GapCount));
}

double TValueAges::StaleAfter(std::optional<double> period)
{
    if (!period)
        return UnknownPeriodStaleSeconds;
    // A period of 0.1 gives 0.3, raised to the floor of 0.5; a period of 1 gives 3.
    return std::max(StalePeriods * *period, StaleFloorSeconds);
}

TFreshness TValueAges::Freshness(std::size_t index, double now) const
{
    const std::optional<double> age = Age(index, now);
    if (!age)
        return TFreshness::None;
    return *age > StaleAfter(Period(index)) ? TFreshness::Stale : TFreshness::Live;
}
