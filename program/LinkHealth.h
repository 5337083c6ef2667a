#pragma once
// How live a live view's numbers are, decided once for every front end: the
// state of the link (waiting for a reply, live, lost) and the age of each
// value.  Times are seconds on the view's own time line (the time a reply
// was read, not when a view got round to it); nothing here reads a clock,
// so the rules are tested with made-up times.
//
//   TLinkState link;  link.Opened(t0);   // the port is open
//   link.Passed(t) / link.Failed(t)      // each exchange
//   link.PortLost(t, why) / link.PortBack(t)   // the runner's reconnection
//   TValueAges ages(values);  ages.Came(i, t);  // a reply carried value i
//   if (link.State(now) == TLinkState::TState::Lost || ages.Freshness(i, now) == TFreshness::Stale)
//       ...grey it

#include "Aldl.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// How often a live view's run opens its port again after the port itself
// failed (RunValues::ReconnectMs): soon after an adapter is plugged in
// again, without spinning while it is out.
constexpr int32_t LiveReconnectMs = 500;

// When the reply in the link was read (now, for a link that does not say).
std::chrono::steady_clock::time_point ReplyReadAt(const TAldl &link);

class TLinkState {
public:
    enum class TState {
        Waiting,   // the port is open (again) and no reply has passed since
        Live,      // replies pass
        Lost,      // the port failed, or exchanges keep failing
    };

    // Failed exchanges in a row that make the link lost: one or two are a
    // glitch (noise, a late reply) that the error count shows already.
    static constexpr int LostAfterFailures = 5;
    // Fewer do when none has passed for this long (slow exchanges, each
    // failing on its time-out): the values have stopped coming either way.
    static constexpr int LostAfterSomeFailures = 2;
    static constexpr double LostAfterSeconds = 1.0;

    // The port is open: waiting for the first reply.
    void Opened(double at);
    void Passed(double at);
    void Failed(double at);
    // The port itself failed and is closed (why: the library's words); then
    // open again, waiting for a reply.
    void PortLost(double at, std::string why);
    void PortBack(double at);

    TState State(double now) const;
    // Why the link is lost, in words to show after "connection lost: ";
    // empty unless State is Lost.
    std::string Why(double now) const;
    // The port failed and is not open again yet.
    bool PortDown() const { return Down; }
    int FailedInRow() const { return Failures; }

private:
    bool Down = false;
    bool AnyPassed = false;   // since the port last opened
    int Failures = 0;         // in a row
    double LastPass = 0;      // or when the port last opened
    std::string DownWhy;
};

enum class TFreshness {
    None,    // no reply has carried the value yet
    Live,
    Stale,   // older than a few of its own update periods
};

// When each value last came and how often it comes.  A value of a stream of
// several messages comes only with its own message, every few exchanges, so
// each is judged by its own period: the shortest of its last few intervals,
// so that a gap (a late reply, an outage) does not teach it to wait longer.
class TValueAges {
public:
    // Stale after this many of its own periods...
    static constexpr double StalePeriods = 3;
    // ...and never sooner than this: a fast value is not greyed by one
    // slow exchange.
    static constexpr double StaleFloorSeconds = 0.5;
    // Before a value has come twice its period is not known.
    static constexpr double UnknownPeriodStaleSeconds = 2.0;
    static constexpr std::size_t Intervals = 4;

    explicit TValueAges(std::size_t values = 0);
    void Reset(std::size_t values);
    std::size_t Size() const { return Items.size(); }

    // A reply read at `at` carried value `index` (out of range: ignored).
    void Came(std::size_t index, double at);

    TFreshness Freshness(std::size_t index, double now) const;
    // Seconds since the value last came; none before it came.
    std::optional<double> Age(std::size_t index, double now) const;
    // The shortest of its recent intervals; none before it came twice.
    std::optional<double> Period(std::size_t index) const;
    // How old a value with this period may be before it is stale.
    static double StaleAfter(std::optional<double> period);

private:
    struct TItem {
        std::optional<double> Last;
        std::array<double, Intervals> Gaps{};
        std::size_t GapCount = 0;   // up to Intervals
        std::size_t Next = 0;       // where the next gap goes
    };
    std::vector<TItem> Items;
};
