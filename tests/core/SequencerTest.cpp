/*
 * Drives the macro sequencer without a port: a few macro lines are compiled into the link's table,
 * a slot is selected, and FirstFrame and then NextFrame build request frames into a caller's
 * buffer until they return -1. The position lives in link.Macro as zero-based CurItem and CurIter,
 * so a test can read it, or set it, between two calls. SkipRequested is a flag raised from outside
 * that the next NextFrame acts on and clears. Compile must come before SelectMacro, and
 * SelectMacro before the first frame. Frames are compared as text, whose form depends on
 * link.Radix.
 */
#include "Aldl.h"
#include "FakeHost.h"
#include "HelpWords.h"

#include <gtest/gtest.h>

namespace {

// Runs a macro the way the runners do and prints each frame with its checksum.
struct Run {
    std::vector<std::string> frames;   // "item,iter frame"
};

// Returns the frames of one macro as text. The limit maxFrames is what ends a macro with an
// endless item or a repeat, since NextFrame never returns -1 for those.
Run RunMacro(TAldl &link, int slot, int maxFrames = 100)
{
    Run r;
    uint8_t buf[256];
    link.SelectMacro(slot);
    int32_t n = link.FirstFrame(buf);
    while (n > 0 && static_cast<int>(r.frames.size()) < maxFrames) {
        // The sequencer leaves the checksum out of its count, so it is appended here and n becomes
        // the full length that the text needs.
        n = TAldl::AddChecksum(buf, n);
        r.frames.push_back(std::to_string(link.Macro->CurItem + 1) + "," + std::to_string(link.Macro->CurIter + 1) +
                           " " + link.BytesToText(buf, n));
        // The next frame is built before the loop looks at the limit, so a run cut off by
        // maxFrames has stepped one frame beyond the last one kept.
        n = link.NextFrame(buf);
    }
    link.EndMacro();
    return r;
}

class Sequencer : public ::testing::Test {
protected:
    FakeHost host;
    // Declared after host, whose address it takes, so the host is built first and outlives the
    // link.
    TAldl link{&host};
    void SetUp() override { link.Radix = 16; }
    void Compile(const Lines &macros) { link.Macro->Compile(macros, HelpWords); }
};

TEST_F(Sequencer, WorkedExamplesByteForByte)
{
    Compile(HelpMacros);
    // The second byte is $55 plus the number of data bytes: $56 for one, $62 for the thirteen of
    // the last macro. The last byte brings the sum to 0 modulo 256: $F4+$56+$00+$B6 = $200.
    const std::vector<std::vector<std::string>> expected = {
        {"1,1 $F4,$56,$00,$B6", "2,1 $F4,$57,$01,$00,$B4", "2,2 $F4,$57,$01,$00,$B4", "2,3 $F4,$57,$01,$00,$B4"},
        {"1,1 $F4,$56,$00,$B6", "2,1 $F4,$56,$0A,$AC"},
        {"1,1 $F4,$56,$00,$B6", "2,1 $F4,$58,$02,$C0,$00,$F2", "2,2 $F4,$58,$02,$C0,$40,$B2",
         "2,3 $F4,$58,$02,$C0,$80,$72"},
        {"1,1 $F4,$56,$00,$B6", "2,1 $F4,$62,$03,$00,$00,$00,$01,$00,$02,$00,$03,$00,$04,$00,$05,$98",
         "2,2 $F4,$62,$03,$00,$06,$00,$07,$00,$08,$00,$09,$00,$0A,$00,$0B,$74",
         "2,3 $F4,$62,$03,$00,$0C,$00,$0D,$00,$0E,$00,$0F,$00,$10,$00,$11,$50"},
    };
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ(RunMacro(link, slot).frames, expected[slot]) << HelpMacros[slot];

    // The radix changes only how bytes are printed. The macros are not compiled again, and
    // 244,86,10,172 are the same bytes as $F4,$56,$0A,$AC.
    link.Radix = 10;
    EXPECT_EQ(RunMacro(link, 1).frames, (std::vector<std::string>{"1,1 244,86,0,182", "2,1 244,86,10,172"}));
}

TEST_F(Sequencer, CountsReturnedAreFrameLengthLessOne)
{
    Compile(HelpMacros);
    uint8_t buf[256];
    link.SelectMacro(3);
    EXPECT_EQ(link.FirstFrame(buf), 3);
    // ID, length and thirteen data bytes make 15; the checksum would be the sixteenth.
    EXPECT_EQ(link.NextFrame(buf), 15);
    EXPECT_EQ(link.NextFrame(buf), 15);
    EXPECT_EQ(link.NextFrame(buf), 15);
    EXPECT_EQ(link.NextFrame(buf), -1);
}

TEST_F(Sequencer, SkipLeavesTheCurrentItem)
{
    Compile(HelpMacros);
    uint8_t buf[256];
    link.SelectMacro(2);
    link.FirstFrame(buf);
    link.NextFrame(buf);   // item 2, iteration 1
    link.Macro->SkipRequested = true;
    EXPECT_EQ(link.NextFrame(buf), -1) << "there is no item 3";
    EXPECT_FALSE(link.Macro->SkipRequested);

    Compile({"M=GetBus,($01):*,ClrMalf"});
    link.SelectMacro(0);
    link.FirstFrame(buf);
    // An endless item gives the same bytes each time while CurIter counts 0 to 4, so only the skip
    // below can reach ClrMalf.
    for (int iter = 0; iter < 5; ++iter) {
        ASSERT_EQ(link.NextFrame(buf), 3);
        EXPECT_EQ(link.BytesToText(buf, 3), "$F4,$56,$01");
        EXPECT_EQ(link.Macro->CurIter, iter);
    }
    link.Macro->SkipRequested = true;
    ASSERT_EQ(link.NextFrame(buf), 3);
    EXPECT_EQ(link.BytesToText(buf, 3), "$F4,$56,$0A");
    EXPECT_EQ(link.Macro->CurItem, 2);
    EXPECT_EQ(link.Macro->CurIter, 0);
    EXPECT_EQ(link.NextFrame(buf), -1);
}

TEST_F(Sequencer, WordsWrapWithinTheirWidth)
{
    uint8_t buf[256];
    // One byte wide: $FF+1 becomes $00 and carries nothing into a neighbouring byte, as the
    // unchanged length $56 shows.
    Compile({"M=($FF+1):2"});
    auto r = RunMacro(link, 0);
    EXPECT_EQ(r.frames, (std::vector<std::string>{"1,1 $F4,$56,$FF,$B7", "1,2 $F4,$56,$00,$B6"}));

    Compile({"M=($C000+$40):*"});
    link.SelectMacro(0);
    link.FirstFrame(buf);
    EXPECT_EQ(link.BytesToText(buf + 2, 2), "$C0,$00");
    link.NextFrame(buf);
    EXPECT_EQ(link.BytesToText(buf + 2, 2), "$C0,$40");
    link.NextFrame(buf);
    EXPECT_EQ(link.BytesToText(buf + 2, 2), "$C0,$80");
    // Iterations 0 to 2 are done, so this ends at 1024, where 1024 x $40 = 65536 has gone once
    // round.
    for (int i = 3; i <= 1024; ++i)
        link.NextFrame(buf);
    EXPECT_EQ(link.Macro->CurIter, 1024);
    EXPECT_EQ(link.BytesToText(buf + 2, 2), "$C0,$00") << "a two-byte word counts modulo 65536";

    // Large offsets wrap in 32 bits without undefined behaviour.
    Compile({"M=($FFFF+$FFFF):*"});
    link.SelectMacro(0);
    link.FirstFrame(buf);
    for (int i = 0; i < 70000; ++i)
        link.NextFrame(buf);
    EXPECT_EQ(link.Macro->CurIter, 70000);
    // Worked out in unsigned arithmetic, where wrapping is defined; the product 4,587,450,000 does
    // not fit in 32 bits. What remains is 292,548,239, whose low two bytes are $EE,$8F.
    const uint32_t v = 0xFFFFu * 70000u + 0xFFFFu;
    const int32_t sv = static_cast<int32_t>(v);
    EXPECT_EQ(buf[2], static_cast<uint8_t>(sv / 256));
    EXPECT_EQ(buf[3], static_cast<uint8_t>(sv));
}

TEST_F(Sequencer, FramesWithoutWordsOrNumbers)
{
    uint8_t buf[256];
    Compile({"M=()", "One=$01"});
    link.SelectMacro(0);
    ASSERT_EQ(link.FirstFrame(buf), 2);
    EXPECT_EQ(link.BytesToText(buf, 2), "$F4,$55") << "message ID and base length less 1";

    host.msgId = "abc";
    host.baseLen = "";
    link.SelectMacro(1);
    ASSERT_EQ(link.FirstFrame(buf), 3);
    // Host texts that hold no number count as 0: the ID is $00, and the length is 0 plus one data
    // byte less 1.
    EXPECT_EQ(link.BytesToText(buf, 3), "$00,$00,$01");
}

TEST_F(Sequencer, NoFrameWithoutAMacro)
{
    uint8_t buf[256];
    Compile({"Empty=", "A=1"});
    // Slot 0 holds a macro without items, 5 and 31 are not filled by this compile, and -1 is what
    // CurMacro holds when nothing is selected.
    for (int slot : {-1, 0, 5, 31, 32, 1000}) {
        link.SelectMacro(slot);
        EXPECT_EQ(link.FirstFrame(buf), -1) << slot;
        EXPECT_EQ(link.NextFrame(buf), -1) << slot;
    }
    link.SelectMacro(1);
    link.EndMacro();
    EXPECT_EQ(link.NextFrame(buf), -1);
    EXPECT_EQ(link.Macro->CurMacro, -1);
    EXPECT_EQ(link.Macro->CurItem, -1);
    EXPECT_EQ(link.Macro->CurIter, -1);
}

TEST_F(Sequencer, AMacroOf32ItemsEndsAfterItsLastItem)
{
    std::string line = "M=";
    for (int i = 0; i < 32; ++i)
        line += std::to_string(i) + (i == 31 ? ":2" : ",");
    // A macro after it, whose first item must never follow as a 33rd item.
    Compile({line, "N=$77"});
    auto r = RunMacro(link, 0);
    // 31 items sent once and the last one twice.
    ASSERT_EQ(r.frames.size(), 33u);
    EXPECT_EQ(r.frames.back().substr(0, 5), "32,2 ");

    // Stepping on after the end stays at the end.
    uint8_t buf[256];
    link.SelectMacro(0);
    // More calls than the macro has frames, so the position has been pushed against the end
    // several times.
    for (int i = 0; i < 40; ++i)
        link.NextFrame(buf);
    EXPECT_EQ(link.NextFrame(buf), -1);
    link.Macro->SkipRequested = true;
    EXPECT_EQ(link.NextFrame(buf), -1);
}

TEST_F(Sequencer, EndlessIterationCountWrapsWithoutOverflow)
{
    uint8_t buf[256];
    Compile({"M=($C000+$40):*"});
    link.SelectMacro(0);
    link.FirstFrame(buf);
    // Set by hand, as counting there would take 2^31 calls.
    link.Macro->CurIter = INT32_MAX;
    ASSERT_EQ(link.NextFrame(buf), 4);
    EXPECT_EQ(link.Macro->CurIter, INT32_MIN);
    // $40 x 2^31 is 0 modulo 65536: the word is back at its start value.
    EXPECT_EQ(link.BytesToText(buf + 2, 2), "$C0,$00");
}

TEST_F(Sequencer, ARepeatStartsTheMacroAgainUntilStopped)
{
    // A star after a colon repeats one item without end; a star standing alone as the last item
    // repeats the whole macro.
    Compile({"Cycle=GetBus,(ALDL,$00),(ALDL,$02):2,*", "Once=GetBus,(ALDL,$00)", "Skip=($01):*,$0A,*"});
    const std::vector<std::string> cycle = {"1,1 $F4,$56,$00,$B6", "2,1 $F4,$57,$01,$00,$B4", "3,1 $F4,$57,$01,$02,$B2",
                                            "3,2 $F4,$57,$01,$02,$B2"};
    std::vector<std::string> three;
    for (int i = 0; i < 3; ++i)
        three.insert(three.end(), cycle.begin(), cycle.end());
    // One round is four frames, so a limit of 12 gives exactly three rounds.
    EXPECT_EQ(RunMacro(link, 0, 12).frames, three);
    EXPECT_TRUE(link.Macro->Repeats[0]);
    EXPECT_FALSE(link.Macro->Repeats[1]);
    EXPECT_EQ(RunMacro(link, 1).frames.size(), 2u) << "no repeat: the macro ends";

    // Skip leaves an endless item; the repeat brings it back.
    uint8_t buf[256];
    link.SelectMacro(2);
    link.FirstFrame(buf);
    link.Macro->SkipRequested = true;
    ASSERT_EQ(link.NextFrame(buf), 3);
    EXPECT_EQ(buf[2], 0x0A);
    ASSERT_EQ(link.NextFrame(buf), 3);
    EXPECT_EQ(link.Macro->CurItem, 0);
    EXPECT_EQ(link.Macro->CurIter, 0);

    // A compile that drops the repeat leaves none behind.
    Compile({"Cycle=GetBus"});
    EXPECT_FALSE(link.Macro->Repeats[0]);
    EXPECT_EQ(RunMacro(link, 0).frames.size(), 1u);
}

// A new table starts with item and iteration 0 but no macro, unlike the state after EndMacro,
// where all three are -1. Select and Deselect leave a pending skip alone.
TEST(SequencerState, NewTableAndSelectKeepSkip)
{
    TMacro m;
    EXPECT_EQ(m.CurMacro, -1);
    EXPECT_EQ(m.CurItem, 0);
    EXPECT_EQ(m.CurIter, 0);
    EXPECT_FALSE(m.SkipRequested);
    m.SkipRequested = true;
    m.Select(3);
    EXPECT_TRUE(m.SkipRequested);
    m.Deselect();
    EXPECT_TRUE(m.SkipRequested);
}

} // namespace
