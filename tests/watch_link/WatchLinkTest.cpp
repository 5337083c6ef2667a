// The --watch status line and the rows below the grid when the link is not
// live: what is said at each width, what is drawn as an error, what dimmed.
#include "watch_layout.h"

#include "ValueOutput.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace brivano_run;

bool Marked(const WatchFrame &f, int row, int col, Mark mark)
{
    for (const Span &s : f.spans)
        if (s.row == row && s.col <= col && col < s.col + s.length && s.mark == mark)
            return true;
    return false;
}

WatchModel Running()
{
    WatchModel m;
    m.title = "brivano-run  macro Data_Stream";
    const std::uint8_t data[] = {1, 2, 3};
    m.reply(data, 3);
    m.exchanges = 41;
    m.errors = 1;
    m.perSecond = 9;
    m.lastError = "Reply had a bad checksum";
    return m;
}

}  // namespace

TEST(WatchLink, TheStatusLineSaysHowTheLinkStands)
{
    struct Case {
        const char *story;
        std::string link;
        bool lost;
        int cols;
        std::string status;   // the last row
        std::string marked;   // what of it is drawn as an error ("": nothing)
    };
    const std::string lost = "connection lost: Can't read from port 1; reopening the port";
    const Case cases[] = {
        {"live: the last error", "", false, 80,
         "9.0 exchanges/s  41 exchanges  errors 1  last: Reply had a …   q quit  m min/max",
         "last: Reply had a …"},
        {"waiting: said plainly in the error's place", "waiting for a reply", false, 80,
         "9.0 exchanges/s  41 exchanges  errors 1  waiting for a reply   q quit  m min/max", ""},
        {"lost: said as an error, the counts short", lost, true, 80,
         "9.0/s 41 ex 1 err  connection lost: Can't read from port 1;…   q quit  m min/max",
         "connection lost: Can't read from port 1;…"},
        {"lost at 40 columns: in place of the counts", lost, true, 40,
         "connection lost: Ca…   q quit  m min/max", "connection lost: Ca…"},
        {"lost at 30 columns: in place of the keys too", lost, true, 30, "connection lost: Can't read f…",
         "connection lost: Can't read f…"},
        {"waiting at 40 columns gives way to the counts", "waiting for a reply", false, 40,
         "9.0/s 41 ex 1 err   q quit  m min/max", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.story);
        WatchModel m = Running();
        m.link = c.link;
        m.linkLost = c.lost;
        const WatchFrame f = renderWatch(m, 8, c.cols);
        ASSERT_EQ(f.lines.size(), 8u);
        EXPECT_EQ(f.lines[7], c.status);
        EXPECT_LE(TextWidth(f.lines[7]), static_cast<std::size_t>(c.cols));
        std::string red;
        for (const Span &s : f.spans)
            if (s.row == 7 && s.mark == Mark::Error)
                red = CutToWidth(f.lines[7], static_cast<std::size_t>(s.col + s.length))
                          .substr(CutToWidth(f.lines[7], static_cast<std::size_t>(s.col)).size());
        EXPECT_EQ(red, c.marked);
    }
}

// A value that is not live is dimmed; a lost link dims every row below the grid.
TEST(WatchLink, RowsBelowTheGridDimmedWhenNotLive)
{
    const ExtraRows rows = [](const WatchModel &, int) {
        return std::vector<std::string>{"Name  Value", "Coolant  85 °C", std::string(1, DimRow) + "O2  452 mV"};
    };
    for (const bool lost : {false, true}) {
        SCOPED_TRACE(lost ? "lost" : "live");
        WatchModel m = Running();
        m.linkLost = lost;
        m.link = lost ? "connection lost: 5 exchanges failed in a row" : "";
        const WatchFrame f = renderWatch(m, 12, 80, rows);
        // title, heading, one grid row, a blank, then the rows
        ASSERT_EQ(f.lines[6], "O2  452 mV");   // the mark is not shown
        EXPECT_TRUE(Marked(f, 6, 0, Mark::Heading));
        EXPECT_EQ(Marked(f, 5, 0, Mark::Heading), lost);
        EXPECT_EQ(Marked(f, 4, 0, Mark::Heading), lost);
        EXPECT_FALSE(Marked(f, 2, 0, Mark::Heading));   // the grid's bytes are the last reply's, as said
    }
}
