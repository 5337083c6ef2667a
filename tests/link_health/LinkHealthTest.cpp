// The link's state and the values' ages, driven by made-up times: one row
// per story of a run, the state (or freshness) expected at the end.
#include "LinkHealth.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using TState = TLinkState::TState;

// What happened and when, in the same made-up seconds as the row's Now, so a story can span a
// hundred seconds without any waiting.
struct Event {
    enum Kind { Pass, Fail, Lost, Back } What;
    double At;
};

struct LinkCase {
    const char *Story;
    std::vector<Event> Events;   // after Opened(0)
    double Now;
    TState Expected;
    const char *Why;             // Why(Now)
};

// Feeds the events in list order without sorting them, so a row must list its times in the order
// it means. The link comes back as the last event left it; time after that enters only through the
// Now given to State and Why. PortLost gets one fixed text, which the rows for a lost port expect
// back from Why.
TLinkState Play(const std::vector<Event> &events)
{
    TLinkState link;
    link.Opened(0);
    for (const Event &e : events)
        switch (e.What) {
        case Event::Pass:
            link.Passed(e.At);
            break;
        case Event::Fail:
            link.Failed(e.At);
            break;
        case Event::Lost:
            link.PortLost(e.At, "Error: 20005 read failed");
            break;
        case Event::Back:
            link.PortBack(e.At);
            break;
        }
    return link;
}

// A run of evenly spaced failures: Fails(0.3, 5, 0.05) fails at 0.3, 0.35, 0.4, 0.45 and 0.5.
std::vector<Event> Fails(double from, int count, double step)
{
    std::vector<Event> out;
    for (int i = 0; i < count; ++i)
        out.push_back({Event::Fail, from + i * step});
    return out;
}

// Joins two parts of a story. The left side is taken by value, so the shared live list is copied
// and stays as it was for the next row.
std::vector<Event> operator+(std::vector<Event> a, const std::vector<Event> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

// Why is checked along with State at the same moment: the rows expect a reason when the link is
// Lost and an empty one when it is Waiting or Live.
TEST(LinkHealth, StateAfterEachStoryOfARun)
{
    // The last pass is at 0.2, and the silence in the rows that start with this list is measured
    // from there.
    const std::vector<Event> live{{Event::Pass, 0.1}, {Event::Pass, 0.2}};
    // Two rules are pinned from both sides. By count, the fifth failure at 0.5 loses the link only
    // 0.35 s after the last pass, while four do not. By silence, two failures are enough once a
    // second has gone by: Now 1.2 is 1.0 s after the pass at 0.2, but 1.1 is only 0.9 s. After
    // Back both start afresh: four old failures and one new would make five, yet the link is
    // Waiting.
    const LinkCase cases[] = {
        {"nothing yet", {}, 5.0, TState::Waiting, ""},
        {"one reply passed", live, 0.25, TState::Live, ""},
        {"replies stop coming without failures: the link says nothing, the ages do", live, 30.0, TState::Live, ""},
        {"one failure is a glitch", live + Fails(0.3, 1, 0.1), 9.0, TState::Live, ""},
        {"four quick failures are not yet lost", live + Fails(0.3, 4, 0.05), 0.5, TState::Live, ""},
        {"five in a row are", live + Fails(0.3, 5, 0.05), 0.55, TState::Lost, "5 exchanges failed in a row"},
        {"two in a row with none passed for a second", live + Fails(0.3, 2, 0.5), 1.2, TState::Lost,
         "2 exchanges failed in a row"},
        {"two in a row, the last pass recent", live + Fails(0.3, 2, 0.1), 1.1, TState::Live, ""},
        {"a pass ends the run of failures", live + Fails(0.3, 6, 0.05) + std::vector<Event>{{Event::Pass, 0.7}}, 0.8,
         TState::Live, ""},
        {"failures before the first reply", Fails(0.5, 5, 0.1), 1.0, TState::Lost, "5 exchanges failed in a row"},
        {"the port lost", live + Fails(0.3, 1, 0) + std::vector<Event>{{Event::Lost, 0.3}}, 0.31, TState::Lost,
         "Error: 20005 read failed"},
        {"the port lost stays lost whatever the time", live + std::vector<Event>{{Event::Lost, 0.3}}, 100.0,
         TState::Lost, "Error: 20005 read failed"},
        {"the port open again waits for a reply",
         live + std::vector<Event>{{Event::Lost, 0.3}, {Event::Back, 5.0}}, 5.1, TState::Waiting, ""},
        {"old failures do not count after the port is back",
         live + Fails(0.3, 4, 0.01) + std::vector<Event>{{Event::Lost, 0.4}, {Event::Back, 5.0}} + Fails(5.1, 1, 0),
         5.2, TState::Waiting, ""},
        {"and it is live with the first reply",
         live + std::vector<Event>{{Event::Lost, 0.3}, {Event::Back, 5.0}, {Event::Pass, 5.05}}, 5.1, TState::Live,
         ""},
        {"the silence rule counts from the reopening, not the last pass before",
         live + std::vector<Event>{{Event::Lost, 0.3}, {Event::Back, 5.0}} + Fails(5.1, 2, 0.1), 5.5,
         TState::Waiting, ""},
    };
    for (const LinkCase &c : cases) {
        SCOPED_TRACE(c.Story);
        const TLinkState link = Play(c.Events);
        EXPECT_EQ(link.State(c.Now), c.Expected);
        EXPECT_EQ(link.Why(c.Now), c.Why);
    }
}

// A value of a stream of four messages comes every 0.4 s: stale after three
// of its periods; a value of a fast single message not before half a second.
TEST(LinkHealth, AValueIsStaleAfterAFewOfItsOwnPeriods)
{
    struct AgeCase {
        const char *Story;
        std::vector<double> Came;
        double Now;
        TFreshness Expected;
    };
    // The limit is three periods, here 3 x 0.4 = 1.2 s, so 1.1 s is Live and 1.3 s Stale. At 0.05
    // s three periods are only 0.15 s and the half-second floor decides. In the late-reply row a
    // plain average of the intervals, 1.05 s, would allow 3.15 s and wrongly give Live at 1.3 s.
    // Two arrivals at 1.0 must not count as a period of zero, or the floor would make the value
    // stale at 2.9.
    const AgeCase cases[] = {
        {"never came", {}, 10, TFreshness::None},
        {"came once, period unknown: fresh for two seconds", {1.0}, 2.9, TFreshness::Live},
        {"came once, long ago", {1.0}, 3.1, TFreshness::Stale},
        {"every 0.4 s, 1.1 s after the last", {0, 0.4, 0.8, 1.2}, 2.3, TFreshness::Live},
        {"every 0.4 s, 1.3 s after the last", {0, 0.4, 0.8, 1.2}, 2.5, TFreshness::Stale},
        {"every 0.05 s: the half-second floor, 0.45 s after", {0, 0.05, 0.1}, 0.55, TFreshness::Live},
        {"every 0.05 s: 0.6 s after", {0, 0.05, 0.1}, 0.7, TFreshness::Stale},
        {"one late reply does not teach it to wait longer", {0, 0.4, 0.8, 3.8, 4.2}, 5.5, TFreshness::Stale},
        {"an outage long ago is forgotten after four intervals too", {0, 10, 10.4, 10.8, 11.2, 11.6}, 12.9,
         TFreshness::Stale},
        {"two values of one reply teach no period", {1.0, 1.0}, 2.9, TFreshness::Live},
    };
    for (const AgeCase &c : cases) {
        SCOPED_TRACE(c.Story);
        // A new object for each row, so no period learned in one story leaks into the next.
        TValueAges ages(2);
        for (double t : c.Came)
            ages.Came(1, t);
        EXPECT_EQ(ages.Freshness(1, c.Now), c.Expected);
        EXPECT_EQ(ages.Freshness(0, c.Now), TFreshness::None);   // the other value untouched
    }
}

TEST(LinkHealth, AgesAndPeriodsAsTheViewsShowThem)
{
    TValueAges ages(1);
    // There is no age before the first arrival and no period before the second, so both results
    // are empty here rather than zero.
    EXPECT_FALSE(ages.Age(0, 1));
    EXPECT_FALSE(ages.Period(0));
    ages.Came(0, 2.0);
    ages.Came(0, 2.5);
    ages.Came(0, 2.25);   // out of order: neither the time nor a period
    // Counted from 2.5; had the late 2.25 been taken as the last arrival, this would be 0.75.
    EXPECT_DOUBLE_EQ(*ages.Age(0, 3.0), 0.5);
    EXPECT_DOUBLE_EQ(*ages.Period(0), 0.5);
    EXPECT_DOUBLE_EQ(*ages.Age(0, 1.0), 0.0);   // a clock behind the reply is no negative age
    ages.Came(5, 1.0);                          // a value the view does not have
    // Reset forgets as well as resizes: with its old times value 0 would still be Live at 3.0, 0.5
    // s old against a period of 0.5 s.
    ages.Reset(3);
    EXPECT_EQ(ages.Size(), 3u);
    EXPECT_EQ(ages.Freshness(0, 3.0), TFreshness::None);
}
