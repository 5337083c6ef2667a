// The live runner's steps with a scripted port and a recording view.
#include "AldlRun.h"
#include "FakeHost.h"
#include "FakeSerial.h"
#include "HelpWords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

using B = std::vector<uint8_t>;

// Records what a runner tells its view. The hooks let a test act in the middle of a run: press
// Stop or Skip, start another run, or take the port away.
struct FakeView : IRunView {
    std::vector<std::string> lines;   // "<kind> <text>", what the view holds now
    std::vector<int> errors;
    std::vector<int> pauses;
    int polls = 0;
    int clears = 0;
    // Counts the exchanges handed on as good; failed ones never get here.
    int passed = 0;
    std::function<void()> onPoll;
    std::function<void()> onPause;
    std::vector<std::string> link;   // "lost <why>", "back"
    std::function<void()> onLinkLost;

    // With no default case the compiler can warn when a new LineKind lacks a name.
    static const char *Name(LineKind k)
    {
        switch (k) {
        case LineKind::Request: return "request";
        case LineKind::Send: return "send";
        case LineKind::Recv: return "recv";
        case LineKind::Error: return "error";
        case LineKind::Detail: return "detail";
        case LineKind::Notice: return "notice";
        }
        return "?";
    }
    void Line(LineKind kind, std::string_view text) override
    {
        lines.push_back(std::string(Name(kind)) + " " + std::string(text));
    }
    // Gets the running total, not an increment: a run reports 0 at its start and the new total
    // after a failure.
    void Errors(int count) override { errors.push_back(count); }
    void Poll() override
    {
        // Counted before the hook runs, so inside onPoll the first pass is 1.
        ++polls;
        if (onPoll)
            onPoll();
    }
    void Pause(int ms) override
    {
        // Records the wait without sleeping, which keeps the tests fast and lets them check the
        // exact times.
        pauses.push_back(ms);
        if (onPause)
            onPause();
    }
    void LinkLost(std::string_view why) override
    {
        // The hook runs before the port is opened again, so a test can still make that open fail.
        link.push_back("lost " + std::string(why));
        if (onLinkLost)
            onLinkLost();
    }
    void LinkBack() override { link.push_back("back"); }
    void Clear() override
    {
        ++clears;
        lines.clear();
    }
    void Passed(const TAldl &) override { ++passed; }
};

// A reply of the simulated module: the request echoed, then id, length, mode, data, checksum.
B Reply(uint8_t mode, const B &data)
{
    // The length byte is 0x56 plus the number of data bytes, so two of them give 0x58.
    B r = {0xF4, static_cast<uint8_t>(0x56 + data.size()), mode};
    r.insert(r.end(), data.begin(), data.end());
    // Computed last, over everything before it. For mode 1 and data {1, 2}: F4+58+01+01+02 = 150,
    // so the checksum is B0.
    r.push_back(TAldl::Checksum(r.data(), static_cast<int32_t>(r.size())));
    return r;
}

class Run : public ::testing::Test {
protected:
    FakeHost host;
    TAldl link{&host, &fakeserial::Api()};
    FakeView view;
    TRunControl control;
    RunStats stats;
    RunValues values;   // echo on, 244, 86

    void SetUp() override
    {
        // The fake port's state is shared by all tests; without a reset, queued bytes and scripted
        // failures would leak into the next one.
        fakeserial::Reset();
        link.Radix = 16;
    }
    // The request echoed and answered, as one chunk.
    void Answer(const B &request, const B &reply)
    {
        B all = request;
        all.insert(all.end(), reply.begin(), reply.end());
        fakeserial::Queue(all);
    }
    bool PortClosed() const
    {
        // scDone must be the last call to the library, not just one of them: a call after it would
        // mean the port was touched again. With no calls at all the answer is false.
        const auto &calls = fakeserial::S().calls;
        return !fakeserial::S().open && !calls.empty() && calls.back() == "scDone";
    }
};

TEST_F(Run, CommandShowsRequestAndReply)
{
    Answer({0xF4, 0x56, 0x00, 0xB6}, {0xF4, 0x56, 0x00, 0xB6});
    // Must be gone afterwards: a run empties the view once the port is open.
    view.lines = {"recv left over from the last run"};
    ASSERT_TRUE(RunCommand(link, view, control, values, "$F4,$56,$00,$B6", stats));
    EXPECT_EQ(view.lines, (std::vector<std::string>{"send Send: $F4,$56,$00,$B6", "recv Recv: $F4,$56,$00,$B6"}));
    EXPECT_EQ(view.errors, std::vector<int>{0});
    EXPECT_EQ(view.polls, 0);   // one exchange, no events
    EXPECT_TRUE(view.pauses.empty());
    EXPECT_EQ(view.passed, 1);
    EXPECT_EQ(stats.Exchanges, 1);
    EXPECT_EQ(stats.Errors, 0);
    // The echo counts too: four bytes of it and four of the reply.
    EXPECT_EQ(stats.BytesReceived, 8);
    EXPECT_TRUE(PortClosed());
    EXPECT_FALSE(control.Running());
}

TEST_F(Run, FailedCommandShowsCountsAndLogsTheFailure)
{
    const auto dir = std::filesystem::temp_directory_path() / ("brivano-run-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto log = dir / "trace.alt";
    // A file left by an earlier run would bring up the replace question in OpenLog.
    std::filesystem::remove(log);
    ASSERT_TRUE(link.OpenLog(log.string()));
    // The right checksum is B6, as F4+56+00 = 14A, so B7 fails the exchange.
    Answer({0xF4, 0x56, 0x00, 0xB6}, {0xF4, 0x56, 0x00, 0xB7});
    // A true result means that the run took place, not that the exchange passed; stats.Errors
    // tells that.
    ASSERT_TRUE(RunCommand(link, view, control, values, "$F4,$56,$00,$B6", stats));
    link.CloseLog();
    EXPECT_EQ(view.lines, (std::vector<std::string>{"send Send: $F4,$56,$00,$B6", "error Error: Invalid Checksum",
                                                    "detail Echo: $F4,$56,$00,$B6", "detail Head: $F4,$56,$00",
                                                    "detail Data: ", "detail CSum: $B7"}));
    EXPECT_EQ(view.errors, (std::vector<int>{0, 1}));
    EXPECT_EQ(view.passed, 0);
    EXPECT_EQ(stats.Errors, 1);
    std::ifstream in(log, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "Sent: $F4,$56,$00,$B6\r\nError: Invalid Checksum\r\nEcho: $F4,$56,$00,$B6\r\n"
                          "Head: $F4,$56,$00\r\nData: \r\nCSum: $B7\r\n");
    std::filesystem::remove_all(dir);
}

// A reply the exchange passed but the front end knows to be wrong (a length
// its stream never gives) is a failed exchange: shown, counted and logged as
// one, and never handed on as values.
TEST_F(Run, AReplyTheFrontEndRefusesIsAFailure)
{
    // An empty string accepts the reply; any other text becomes the error shown. ReplyLen leaves
    // out the echo, so it is 4 here although 8 bytes were received.
    values.CheckReply = [](const TAldl &l) {
        return l.ReplyLen == 5 ? std::string() : Format("Reply of %d bytes", l.ReplyLen);
    };
    Answer({0xF4, 0x56, 0x00, 0xB6}, {0xF4, 0x56, 0x00, 0xB6});
    ASSERT_TRUE(RunCommand(link, view, control, values, "$F4,$56,$00,$B6", stats));
    EXPECT_EQ(view.lines, (std::vector<std::string>{"send Send: $F4,$56,$00,$B6", "error Error: Reply of 4 bytes",
                                                    "detail Echo: $F4,$56,$00,$B6", "detail Head: $F4,$56,$00",
                                                    "detail Data: ", "detail CSum: $B6"}));
    EXPECT_EQ(view.passed, 0);
    EXPECT_EQ(stats.Errors, 1);
    EXPECT_EQ(stats.BytesReceived, 8);
}

// With reconnection on, a port that fails is closed and opened again, quietly,
// until it opens; the run then goes on.  Stop ends the waiting.
TEST_F(Run, ThePortIsOpenedAgainAfterItFailed)
{
    values.PacketSize = 4;
    values.ReconnectMs = 250;
    fakeserial::S().errText = "Can't read from COM port.";
    fakeserial::S().failReadNumber = 1;
    fakeserial::Queue({1, 2, 3, 4});
    // The port stays away from the moment it is lost until the second pause restores it. Each try
    // comes after a pause: pause, failed open, pause, good open.
    view.onLinkLost = [] { fakeserial::S().initResult = -1; };
    view.onPause = [this] {
        if (view.pauses.size() == 2)
            fakeserial::S().initResult = 0;
    };
    // Stops the run once the queued packet has come through the reopened port.
    view.onPoll = [this] {
        if (view.passed == 1)
            control.RequestStop();
    };
    ASSERT_TRUE(RunChatter(link, view, control, values, stats));
    EXPECT_EQ(view.link, (std::vector<std::string>{"lost Can't read from COM port.", "back"}));
    EXPECT_EQ(view.pauses.front(), 250);
    const auto &calls = fakeserial::S().calls;
    // With position 0, rfind matches at the front alone, which makes this a prefix test.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string &c) { return c.rfind("scInit", 0) == 0; }),
              3)
        << "the first open, one that failed while the port was away, one that worked";
    EXPECT_TRUE(host.messages.empty()) << "reconnecting shows no boxes";
    EXPECT_EQ(view.passed, 1);
    EXPECT_EQ(stats.Errors, 1);
    EXPECT_TRUE(PortClosed());

    // Stop while the port is away: the run ends without another open.
    fakeserial::Reset();
    // A fresh view also drops the hooks set above, which would otherwise bring the port back.
    view = FakeView{};
    values.ReconnectMs = 250;
    fakeserial::S().failReadNumber = 1;
    view.onLinkLost = [] { fakeserial::S().initResult = -1; };
    // Stop arrives within the first pause, before any try to reopen.
    view.onPause = [this] { control.RequestStop(); };
    ASSERT_TRUE(RunChatter(link, view, control, values, stats));
    // The reset cleared the library's error text, so the reason is empty.
    EXPECT_EQ(view.link, (std::vector<std::string>{"lost "}));
    EXPECT_FALSE(fakeserial::S().open);
}

TEST_F(Run, PortThatDoesNotOpenLeavesTheViewAlone)
{
    fakeserial::S().initResult = -1;
    fakeserial::S().errCode = 20003;
    fakeserial::S().errText = "busy";
    view.lines = {"recv from before"};
    struct Case {
        const char *name;
        std::function<bool()> run;
    };
    // The three runners must treat a failed open alike: return false, show one message box and
    // leave the old lines in place.
    const Case cases[] = {
        {"chatter", [&] { return RunChatter(link, view, control, values, stats); }},
        {"command", [&] { return RunCommand(link, view, control, values, "1,2", stats); }},
        {"macro", [&] { return RunMacro(link, view, control, values, 0, [] { return true; }, stats); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for every case, so that the scDone found below belongs to this runner.
        fakeserial::S().calls.clear();
        EXPECT_FALSE(c.run());
        EXPECT_EQ(view.lines, std::vector<std::string>{"recv from before"});
        EXPECT_TRUE(view.errors.empty());
        EXPECT_EQ(view.clears, 0);
        EXPECT_TRUE(fakeserial::S().written.empty());
        // Closed all the same: the library may have left it open.
        EXPECT_EQ(fakeserial::S().calls.back(), "scDone");
        EXPECT_FALSE(control.Running());
    }
    EXPECT_EQ(host.messages.size(), 3u);
    EXPECT_EQ(host.messages[0], "Error: 20003 busy");
}

TEST_F(Run, TooLongCommandIsNotSentAndThePortIsClosed)
{
    // One value and AldlBufSize more make one byte more than the buffer holds.
    std::string command = "1";
    for (int i = 0; i < AldlBufSize; ++i)
        command += ",1";
    // The exception leaves RunCommand, yet the port is closed and the control let go on the way
    // out.
    EXPECT_THROW(RunCommand(link, view, control, values, command, stats), EByteList);
    EXPECT_TRUE(fakeserial::S().written.empty());
    EXPECT_TRUE(PortClosed());
    EXPECT_FALSE(control.Running());
}

class MacroRun : public Run {
protected:
    void SetUp() override
    {
        // The base fixture goes first, as it resets the fake port and sets the radix.
        Run::SetUp();
        link.Macro->Compile(HelpMacros, HelpWords);
    }
    // The runner's compile step, called once the port is open. It just says yes, because SetUp has
    // filled the table already.
    std::function<bool()> compiled = [] { return true; };
};

TEST_F(MacroRun, EveryStepShownAFailedOneDoesNotStopTheRun)
{
    values.WaitMs = 7;
    const B getBus = {0xF4, 0x56, 0x00, 0xB6};
    // Mode $01 and format $00 with their checksum: F4+57+01+00 = 14C, so B4.
    const B step = {0xF4, 0x57, 0x01, 0x00, 0xB4};
    Answer(getBus, getBus);
    Answer(step, Reply(0x01, {1, 2}));
    Answer(step, {0xF0, 0x56, 0x01});   // another module's header
    Answer(step, Reply(0x01, {3}));
    ASSERT_TRUE(RunMacro(link, view, control, values, 0, compiled, stats));
    EXPECT_EQ(view.lines, (std::vector<std::string>{
                              "request $F4,$56,$00,$B6", "recv Recv: $F4,$56,$00,$B6", "request $F4,$57,$01,$00,$B4",
                              "recv Recv: $F4,$58,$01,$01,$02,$B0", "request $F4,$57,$01,$00,$B4",
                              "error Error: Invalid message ID received: $F0", "detail Echo: $F4,$57,$01,$00,$B4",
                              "detail Head: $F0,$56,$01", "detail Data: ", "detail CSum: ", "request $F4,$57,$01,$00,$B4",
                              "recv Recv: $F4,$57,$01,$03,$B1"}));
    EXPECT_EQ(view.polls, 4);
    // The wait follows every step, also the failed one and the last.
    EXPECT_EQ(view.pauses, (std::vector<int>{7, 7, 7, 7}));
    EXPECT_EQ(view.errors, (std::vector<int>{0, 1}));
    EXPECT_EQ(stats.Exchanges, 4);
    EXPECT_EQ(stats.Errors, 1);
    EXPECT_EQ(link.Macro->CurMacro, -1);   // let go
    EXPECT_TRUE(PortClosed());
}

TEST_F(MacroRun, NegativeWaitPausesNothing)
{
    values.WaitMs = -5;
    control.RequestStop();   // idle: nothing to stop
    fakeserial::Queue({});
    ASSERT_TRUE(RunMacro(link, view, control, values, 1, compiled, stats));
    // Two pauses for the two frames of Clear_Malf_Codes: the earlier Stop did not shorten the run,
    // and the negative wait became 0.
    EXPECT_EQ(view.pauses, (std::vector<int>{0, 0}));
}

TEST_F(MacroRun, CompileFailureSendsNothing)
{
    bool asked = false;
    // The comma expression notes the call and then returns false, as a failed compile would.
    EXPECT_FALSE(RunMacro(link, view, control, values, 0, [&] { return asked = true, false; }, stats));
    EXPECT_TRUE(asked);
    EXPECT_EQ(view.clears, 1);   // emptied when the port opened, as the window does
    EXPECT_TRUE(fakeserial::S().written.empty());
    EXPECT_TRUE(PortClosed());
}

TEST_F(MacroRun, StopIsSeenAtTheNextPass)
{
    // Stop pressed during the second pass: that pass still makes its exchange.
    view.onPoll = [&] {
        if (view.polls == 2)
            control.RequestStop();
    };
    ASSERT_TRUE(RunMacro(link, view, control, values, 0, compiled, stats));
    // ALDL_0 has four frames; the run ends when the third pass would begin.
    EXPECT_EQ(stats.Exchanges, 2);
    EXPECT_TRUE(PortClosed());
}

// A stop that comes at the last step still lets the macro run out of frames;
// one before it does not.
TEST_F(MacroRun, MacroEndedOnlyWhenItRanOutOfFrames)
{
    struct Case {
        int stopAtPoll;   // 0: never
        int exchanges;
        bool ended;
    };
    // The macro has two frames. Stop in pass 1 leaves one unsent, so it has not ended; Stop in
    // pass 2 comes with the last frame, so it has.
    for (const Case c : {Case{1, 1, false}, Case{2, 2, true}, Case{0, 2, true}}) {
        fakeserial::Reset();
        stats = RunStats{};
        stats.MacroEnded = !c.ended;   // preset: a missing assignment shows
        // The view is reused for each case, and the hook compares this count with the pass to stop
        // at.
        view.polls = 0;
        view.onPoll = [&] {
            if (view.polls == c.stopAtPoll)
                control.RequestStop();
        };
        ASSERT_TRUE(RunMacro(link, view, control, values, 1, compiled, stats));   // GetBus, ClrMalf
        EXPECT_EQ(stats.Exchanges, c.exchanges) << c.stopAtPoll;
        EXPECT_EQ(stats.MacroEnded, c.ended) << c.stopAtPoll;
    }
}

TEST_F(MacroRun, SkipEndsAnEndlessItemAfterTheFrameBuilt)
{
    // The count 0 repeats the item without end, so without the skip this run would not finish.
    link.Macro->Compile({"Endless=GetBus,(ALDL,Format_0):0"}, HelpWords);
    view.onPoll = [&] {
        // By the time of this poll the third frame is already built. It is still sent, and the
        // skip then leaves the endless item, the macro's last.
        if (view.polls == 3)
            control.RequestSkip();
    };
    ASSERT_TRUE(RunMacro(link, view, control, values, 0, compiled, stats));
    EXPECT_EQ(stats.Exchanges, 3);   // GetBus, two of the endless item
    EXPECT_FALSE(link.Macro->SkipRequested);
}

TEST_F(Run, SkipOutsideAMacroIsDropped)
{
    view.onPoll = [&] {
        // A skip belongs to a macro item. If chatter left it pending, the next macro run would
        // lose part of an item.
        control.RequestSkip();
        control.RequestStop();
    };
    ASSERT_TRUE(RunChatter(link, view, control, values, stats));
    EXPECT_FALSE(link.Macro->SkipRequested);
    link.Macro->Compile(HelpMacros, HelpWords);
    // The hook would stop the macro run at its first pass.
    view.onPoll = nullptr;
    ASSERT_TRUE(RunMacro(link, view, control, values, 0, [] { return true; }, stats));
    // The count runs on over both runs: one pass of chatter, then GetBus and three iterations.
    EXPECT_EQ(view.polls, 1 + 4);   // every step of ALDL_0
}

TEST_F(MacroRun, OuterStopSurvivesAnInnerRun)
{
    int innerPasses = 0;
    bool stopSeenAfterInner = false;
    bool runningInside = false;
    FakeView inner;
    inner.onPoll = [&] {
        ++innerPasses;
        // The depth counts runs inside one another: the live run is 1 and the dry run inside it 2.
        runningInside = control.Running() && control.Depth() == 2;
    };
    view.onPoll = [&] {
        if (view.polls == 1) {
            control.RequestStop();   // for the live run: its tab was left...
            // The inner run starts with no stop pending and puts the outer one back when it ends.
            // Without that, either the dry run would end at once or the live run would go on.
            DryRun(link, inner, control, values, 1);   // ...and a dry run started
            stopSeenAfterInner = control.StopRequested();
        }
    };
    ASSERT_TRUE(RunMacro(link, view, control, values, 0, compiled, stats));
    // Both frames of macro 1 were shown.
    EXPECT_EQ(innerPasses, 2);   // the dry run was not stopped by the outer Stop
    EXPECT_TRUE(runningInside);
    EXPECT_TRUE(stopSeenAfterInner);
    EXPECT_EQ(stats.Exchanges, 1);   // the outer run ended after its pass
    EXPECT_FALSE(control.Running());
}

TEST_F(MacroRun, DryRunShowsFramesWithoutThePort)
{
    // A request already in the link, which must come through the dry run unchanged although frames
    // are built for other messages meanwhile.
    link.ReqLen = 2;
    link.ReqBuf[0] = 0x11;
    values.WaitMs = 3;
    DryRun(link, view, control, values, 0);
    EXPECT_EQ(view.lines, (std::vector<std::string>{
                              "request Item:1  Iter:1   $F4,$56,$00,$B6", "request Item:2  Iter:1   $F4,$57,$01,$00,$B4",
                              "request Item:2  Iter:2   $F4,$57,$01,$00,$B4",
                              "request Item:2  Iter:3   $F4,$57,$01,$00,$B4"}));
    EXPECT_EQ(view.pauses, (std::vector<int>{3, 3, 3, 3}));
    // A dry run makes no call to the serial library, not even to open or close it.
    EXPECT_TRUE(fakeserial::S().calls.empty());
    EXPECT_EQ(link.ReqLen, 2);
    EXPECT_EQ(link.ReqBuf[0], 0x11);
    EXPECT_EQ(link.Macro->CurMacro, -1);
}

TEST_F(MacroRun, DryRunEmptiesTheViewBeyondTheLimitWithoutANotice)
{
    link.Macro->Compile({"Endless=GetBus:0"}, HelpWords);
    view.onPoll = [&] {
        if (view.polls == LineLimit + 3)
            control.RequestStop();
    };
    DryRun(link, view, control, values, 0);
    ASSERT_EQ(view.lines.size(), 2u);   // emptied after line 1025, then two more
    // The iteration is padded to three places; 1026 is wider and pushes the frame to the right.
    EXPECT_EQ(view.lines[0], "request Item:1  Iter:1026 $F4,$56,$00,$B6");
}

TEST_F(Run, ChatterShowsPacketsAndFailedReads)
{
    // The four queued bytes come as a packet of three and one of a single byte; the third read is
    // the one set to fail.
    values.PacketSize = 3;
    fakeserial::Queue({1, 2, 3, 4});
    fakeserial::S().failReadNumber = 3;
    fakeserial::S().errText = "gone";
    view.onPoll = [&] {
        if (view.polls == 4)
            control.RequestStop();
        if (view.polls == 4)
            values.PacketSize = 0;   // read anew at every pass
    };
    ASSERT_TRUE(RunChatter(link, view, control, values, stats));
    EXPECT_EQ(view.lines, (std::vector<std::string>{"recv Recv: $01,$02,$03", "recv Recv: $04", "error Error: gone"}));
    EXPECT_EQ(view.pauses, (std::vector<int>{IdlePassMs, IdlePassMs}));
    // The fourth pass finds a size of 0 and makes no read.
    EXPECT_EQ(fakeserial::S().readSizes, (std::vector<int>{3, 3, 3}));
    // The failed read counts as an exchange as well as an error.
    EXPECT_EQ(stats.Exchanges, 3);
    EXPECT_EQ(stats.Errors, 1);
    EXPECT_EQ(stats.BytesReceived, 4);
    EXPECT_EQ(view.passed, 2);
}

TEST_F(Run, ChatterLineLimitLeavesTheNotice)
{
    values.PacketSize = 1;
    // The cast wraps at 256. The 1025th line empties the view and leaves the notice, and the
    // 1026th packet, with i = 1025 = 4 * 256 + 1, shows as $01.
    for (int i = 0; i < LineLimit + 2; ++i)
        fakeserial::Queue({static_cast<uint8_t>(i)});
    view.onPoll = [&] {
        if (view.polls == LineLimit + 2)
            control.RequestStop();
    };
    ASSERT_TRUE(RunChatter(link, view, control, values, stats));
    EXPECT_EQ(view.lines, (std::vector<std::string>{"notice Info: 1024 lines reached, cleared display log",
                                                    "recv Recv: $01"}));
}

TEST(RunValuesTest, FieldsReadByTheRunnersFallbacks)
{
    // The fields are echo, message id, base length, packet size and wait. Text that is no number,
    // or none at all, gives each field its own fallback.
    const RunValues v = ReadRunValues(false, "abc", "", "x", "-");
    EXPECT_FALSE(v.Echo);
    EXPECT_EQ(v.MessageId, 244);
    EXPECT_EQ(v.BaseLength, 86);
    EXPECT_EQ(v.PacketSize, 1);
    EXPECT_EQ(v.WaitMs, 0);
    // The default setup has its own packet size and wait, 12 and 10, which differ from the
    // fallbacks 1 and 0. This shows that its fields are really read.
    const RunValues w = ReadRunValues(TSetupValues{});
    EXPECT_EQ(w.MessageId, 0xF4);
    EXPECT_EQ(w.BaseLength, 0x56);
    EXPECT_EQ(w.PacketSize, 12);
    EXPECT_EQ(w.WaitMs, 10);
}

} // namespace
