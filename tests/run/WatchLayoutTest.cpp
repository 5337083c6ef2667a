// The --watch screen rendered as text.
#include "watch_layout.h"

#include "ValueOutput.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

using namespace brivano_run;

// The fixture most of these tests share. The first reply sets each byte to its own offset, so a
// printed byte shows at once whether it stands in the right place. The second differs only at
// offset 17, from 0x11 to 0xAB. The exchange count is set by hand because the tests keep it apart
// from reply().
WatchModel TwoReplies()
{
    WatchModel m;
    m.title = "brivano-run  chatter";
    std::vector<std::uint8_t> a(20);
    std::iota(a.begin(), a.end(), 0);
    m.reply(a.data(), 20);
    a[17] = 0xAB;   // the byte that moves
    m.reply(a.data(), 20);
    m.exchanges = 2;
    return m;
}

// True when a span of this kind covers the cell. A span is half open: col 9 with length 2 covers
// columns 9 and 10, not 11.
bool Marked(const WatchFrame &f, int row, int col, Mark mark)
{
    for (const Span &s : f.spans)
        if (s.row == row && s.col <= col && col < s.col + s.length && s.mark == mark)
            return true;
    return false;
}

TEST(WatchLayout, GridOfSixteenWithOffsetsAndTheChangedByte)
{
    const WatchModel m = TwoReplies();
    const WatchFrame f = renderWatch(m, 10, 80);
    ASSERT_EQ(f.lines.size(), 10u);
    EXPECT_EQ(f.lines[0], "brivano-run  chatter");
    EXPECT_EQ(f.lines[1], "      00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F ");
    EXPECT_EQ(f.lines[2], "0000  00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F ");
    EXPECT_EQ(f.lines[3], "0010  10 AB 12 13 ");
    // Only the byte that changed stands out.
    EXPECT_TRUE(Marked(f, 3, 9, Mark::Changed));
    // Six columns of label and blanks come first, then three per byte, so the byte at 0x11 takes
    // columns 9 and 10 of the second grid row. Column 6 is its unchanged neighbour, and row 2
    // holds the same column sixteen bytes earlier.
    EXPECT_TRUE(Marked(f, 3, 10, Mark::Changed));
    EXPECT_FALSE(Marked(f, 3, 6, Mark::Changed));
    EXPECT_FALSE(Marked(f, 2, 9, Mark::Changed));
    EXPECT_EQ(f.lines[9].substr(0, 33), "0.0 exchanges/s  2 exchanges  err");
}

// A narrow console (40 columns) gets rows of 8 bytes, not rows of 16 cut
// after the eleventh: every byte is shown, at the offset its label says.
TEST(WatchLayout, TheGridWrapsOnANarrowScreen)
{
    WatchModel m = TwoReplies();
    m.showRange = true;
    struct Case {
        int radix, cols;
        std::vector<std::string> grid;   // the heading, then the rows (min and max after each)
    };
    // A hex row of n bytes takes 6 + 3n columns and a decimal one 6 + 4n. At 40 columns, 16 hex
    // bytes would need 54, so 8 are used (30); 8 decimal ones take 38. At 20 columns only 4 hex
    // bytes fit (18). The 53-column case still keeps 16, as what is lost is a blank.
    const Case cases[] = {
        // Just wide enough for 16: only the blank after the last is cut.
        {16, 53, {"      00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F",
                  "0000  00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F"}},
        {16, 40, {"      00 01 02 03 04 05 06 07 ", "0000  00 01 02 03 04 05 06 07 ", "  min 00 01 02 03 04 05 06 07 ",
                  "  max 00 01 02 03 04 05 06 07 ", "0008  08 09 0A 0B 0C 0D 0E 0F ", "  min 08 09 0A 0B 0C 0D 0E 0F ",
                  "  max 08 09 0A 0B 0C 0D 0E 0F ", "0010  10 AB 12 13 ", "  min 10 11 12 13 ",
                  "  max 10 AB 12 13 "}},
        {10, 40, {"        0   1   2   3   4   5   6   7 ", "   0    0   1   2   3   4   5   6   7 "}},
        {16, 20, {"      00 01 02 03 ", "0000  00 01 02 03 "}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.radix) + " at " + std::to_string(c.cols));
        m.radix = c.radix;
        const WatchFrame f = renderWatch(m, 20, c.cols);
        for (std::size_t i = 0; i < c.grid.size(); ++i)
            EXPECT_EQ(f.lines[i + 1], c.grid[i]);
        for (const std::string &line : f.lines)
            EXPECT_LE(TextWidth(line), static_cast<std::size_t>(c.cols));
        // With min and max below each row, the row labelled 0010 is the third group of three after
        // title and heading: 2 + 2 * 3 = 8.
        if (c.radix == 16 && c.cols == 40) {
            EXPECT_TRUE(Marked(f, 8, 9, Mark::Changed)) << "the byte that moved, at 0011";
            EXPECT_FALSE(Marked(f, 8, 6, Mark::Changed));
        }
    }
}

TEST(WatchLayout, DecimalRangeRowsAndTheLastError)
{
    WatchModel m = TwoReplies();
    m.radix = 10;
    m.showRange = true;
    m.errors = 1;
    m.lastError = "Invalid Checksum";
    const WatchFrame f = renderWatch(m, 12, 100);
    EXPECT_EQ(f.lines[1].substr(0, 14), "        0   1 ");
    // 0xAB is 171 in decimal. The minimum below it stays 17, from the first reply, while the
    // maximum follows the second.
    EXPECT_EQ(f.lines[5], "  16   16 171  18  19 ");
    EXPECT_EQ(f.lines[6], "  min  16  17  18  19 ");
    EXPECT_EQ(f.lines[7], "  max  16 171  18  19 ");
    const std::string &status = f.lines[11];
    const auto at = status.find("last: Invalid Checksum");
    // Must stop the test here, since the position is used as a column next. A byte offset serves
    // as one because the text before it is plain ASCII.
    ASSERT_NE(at, std::string::npos);
    EXPECT_TRUE(Marked(f, 11, static_cast<int>(at), Mark::Error));
}

TEST(WatchLayout, FollowsTheTerminalsSize)
{
    const WatchModel m = TwoReplies();
    const WatchFrame f = renderWatch(m, 4, 20);
    ASSERT_EQ(f.lines.size(), 4u);   // the grid is cut, the status line stays
    for (const std::string &line : f.lines)
        EXPECT_LE(TextWidth(line), 20u) << line;
    EXPECT_EQ(f.lines[3].substr(0, 3), "0.0");
    for (const Span &s : f.spans)
        EXPECT_LE(s.col + s.length, 20);
    // A screen of no size yields no lines at all, not even a status line, so callers must not
    // index the result unchecked.
    EXPECT_TRUE(renderWatch(m, 0, 0).lines.empty());
}

TEST(WatchLayout, RepliesWithoutData)
{
    WatchModel m;
    EXPECT_EQ(renderWatch(m, 5, 80).lines[2], "  (no reply yet)");
    // A null pointer with length 0 counts as a reply without data, which has its own text,
    // distinct from no reply at all.
    m.reply(nullptr, 0);
    m.exchanges = 1;
    EXPECT_EQ(renderWatch(m, 5, 80).lines[2], "  (the latest reply has no data bytes)");
}

TEST(WatchLayout, ExtraRowsGoBelowTheGrid)
{
    const WatchModel m = TwoReplies();
    const WatchFrame f = renderWatch(m, 10, 80, [](const WatchModel &model, int) {
        // The callback sees the latest reply: byte 1 is 1, so 1 * 25 gives 25.
        return std::vector<std::string>{"RPM " + std::to_string(model.bytes[1] * 25)};
    });
    EXPECT_EQ(f.lines[4], "");
    EXPECT_EQ(f.lines[5], "RPM 25");
}

// More rows than the screen has: the last row left says how many are not
// shown, and the status line stays.
TEST(WatchLayout, RowsThatDoNotFitAreCounted)
{
    const WatchModel m = TwoReplies();
    const auto many = [](const WatchModel &, int) {
        std::vector<std::string> rows;
        for (int i = 0; i < 200; ++i)
            rows.push_back("Value" + std::to_string(i));
        return rows;
    };
    // Title, heading, two grid rows, a blank line, then the 200 rows: 205 above the status line.
    const WatchFrame f = renderWatch(m, 40, 80, many);
    ASSERT_EQ(f.lines.size(), 40u);
    // Of 39 lines above the status line the last is the hint, leaving 38: five fixed ones and
    // Value0 to Value32. Hidden are 205 - 38 = 167.
    EXPECT_EQ(f.lines[37], "Value32");
    EXPECT_EQ(f.lines[38], "… 167 more rows not shown");
    EXPECT_TRUE(f.lines[39].starts_with("0.0 exchanges/s"));
    // The count covers grid rows and the blank line too: three lines are shown, so 205 - 3 = 202
    // are hidden.
    EXPECT_EQ(renderWatch(m, 5, 80, many).lines[3], "… 202 more rows not shown");
    // Just enough rows: no hint.
    const WatchFrame exact = renderWatch(m, 206, 80, many);
    EXPECT_EQ(exact.lines[204], "Value199");
}

TEST(WatchLayout, TheStatusLineKeepsItsKeysOnANarrowScreen)
{
    WatchModel m = TwoReplies();
    m.perSecond = 10.4;
    m.exchanges = 1234;
    m.errors = 3;
    m.lastError = "Invalid Checksum\r\non the line";
    struct Case {
        int cols;
        const char *status;
    };
    // As the screen narrows, the error text is shortened first, then the counters take their short
    // form, then the error goes, and only then is the line cut at its end. At 60 columns the long
    // counters and keys alone would need 42 + 3 + 17 = 62. The carriage return and line feed each
    // become a blank, keeping the status on one line.
    const Case cases[] = {
        {120, "10.4 exchanges/s  1234 exchanges  errors 3  last: Invalid Checksum  on the line   q quit  m min/max"},
        {80, "10.4 exchanges/s  1234 exchanges  errors 3  last: Invalid C…   q quit  m min/max"},
        {60, "10.4/s 1234 ex 3 err  last: Invalid Che…   q quit  m min/max"},
        {40, "10.4/s 1234 ex 3 err   q quit  m min/max"},
        {30, "10.4/s 1234 ex 3 err   q quit…"},
        {12, "10.4/s 1234…"},
    };
    for (const Case &c : cases) {
        const WatchFrame f = renderWatch(m, 10, c.cols);
        EXPECT_EQ(f.lines[9], c.status) << c.cols;
        // Width is counted in characters: the ellipsis takes three bytes but one column.
        EXPECT_LE(TextWidth(f.lines[9]), static_cast<std::size_t>(c.cols));
        for (const Span &s : f.spans)
            EXPECT_LE(s.col + s.length, c.cols) << c.cols;
        const auto at = f.lines[9].find("last: ");
        // Holds when the error is either absent or marked; the && keeps npos from being cast to a
        // column.
        EXPECT_EQ(at != std::string::npos && Marked(f, 9, static_cast<int>(at), Mark::Error), at != std::string::npos);
    }
}

// A macro's run offers the skip key where it fits; chatter has nothing to skip.
TEST(WatchLayout, TheSkipKeyForAMacro)
{
    WatchModel m = TwoReplies();
    m.perSecond = 10.4;
    m.exchanges = 1234;
    struct Case {
        bool macro;
        int cols;
        const char *status;
    };
    // The long form with the skip key takes 70 columns. At 40 the short form with the other two
    // keys fills the line exactly, so skip is left out.
    const Case cases[] = {
        {true, 80, "10.4 exchanges/s  1234 exchanges  errors 0   q quit  s skip  m min/max"},
        {false, 80, "10.4 exchanges/s  1234 exchanges  errors 0   q quit  m min/max"},
        {true, 40, "10.4/s 1234 ex 0 err   q quit  m min/max"},
    };
    for (const Case &c : cases) {
        m.canSkip = c.macro;
        EXPECT_EQ(renderWatch(m, 10, c.cols).lines[9], c.status) << c.cols;
    }
}

TEST(WatchLayout, RangeSinceTheStartAndRate)
{
    WatchModel m;
    const std::uint8_t a[] = {5, 5}, b[] = {9, 1}, c[] = {7, 3, 4};
    m.reply(a, 2);
    m.reply(b, 2);
    m.reply(c, 3);
    // Byte 0 ran 5, 9, 7 and byte 1 ran 5, 1, 3. Byte 2 arrived only with the third reply, so its
    // range starts there, at 4 for both ends.
    EXPECT_EQ(m.low, (std::vector<std::uint8_t>{5, 1, 4}));
    EXPECT_EQ(m.high, (std::vector<std::uint8_t>{9, 5, 4}));
    EXPECT_TRUE(m.changed(0));
    EXPECT_FALSE(m.changed(2));   // new bytes have nothing to change from

    // update() takes the running total and the time, so the test needs no waiting. The last call
    // gives 40 / 2 s = 20; measured from the middle call it would be 30 / 1.5 s, also 20, so this
    // does not pin down the starting point.
    RateMeter r;
    const auto t = RateMeter::Clock::now();
    EXPECT_EQ(r.update(0, t), 0);
    EXPECT_EQ(r.update(10, t + std::chrono::milliseconds(500)), 0);   // less than a second: as it was
    EXPECT_DOUBLE_EQ(r.update(40, t + std::chrono::seconds(2)), 20.0);
}

}  // namespace
