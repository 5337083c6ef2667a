// A live run started from a dry run's pass (the window processes its events
// there) takes the one sequencer over; the dry run's line for the frame it
// had built must still carry that frame's item and iteration.
#include "AldlRun.h"
#include "FakeHost.h"
#include "FakeSerial.h"
#include "HelpWords.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

struct LinesView : IRunView {
    std::vector<std::string> Lines;
    int Polls = 0;
    std::function<void()> OnPoll;

    void Line(LineKind, std::string_view text) override { Lines.emplace_back(text); }
    void Errors(int) override {}
    void Poll() override
    {
        ++Polls;
        if (OnPoll)
            OnPoll();
    }
    void Pause(int) override {}
    void Clear() override { Lines.clear(); }
};

TEST(RunNesting, DryLineKeepsItsFrameNumbersAcrossALiveRun)
{
    fakeserial::Reset();
    FakeHost host;
    TAldl link{&host, &fakeserial::Api()};
    link.Radix = 16;
    link.Macro->Compile({"EndlessLast=GetBus,($00+1):*", "ALDL_0=GetBus,(ALDL,Format_0):3"}, HelpWords);
    TRunControl control;
    RunValues values;
    values.Echo = false;

    LinesView dry;
    LinesView live;
    RunStats stats;
    bool innerRan = false;
    dry.OnPoll = [&] {
        if (dry.Polls != 3)
            return;
        control.RequestStop();   // the Debug tab was left...
        innerRan = RunMacro(link, live, control, values, 1, [] { return true; }, stats);   // ...and Run pressed
        EXPECT_TRUE(control.StopRequested());
    };
    DryRun(link, dry, control, values, 0);

    ASSERT_TRUE(innerRan);
    EXPECT_EQ(stats.Exchanges, 4);   // the live run ran whole
    EXPECT_EQ(dry.Lines, (std::vector<std::string>{"Item:1  Iter:1   $F4,$56,$00,$B6",
                                                   "Item:2  Iter:1   $F4,$56,$00,$B6",
                                                   "Item:2  Iter:2   $F4,$56,$01,$B5"}));
    EXPECT_FALSE(control.Running());
    EXPECT_EQ(link.Macro->CurMacro, -1);
}

} // namespace
