// A logged drive played back: the clock a recording's CSV gives its rows,
// times typed and shown, and stepping back that gives the same board as
// feeding the rows from the start.
#include "Aldl.h"
#include "Definition.h"
#include "Drive.h"
#include "ReplyLengths.h"
#include "ValueOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// The name carries the process id, so test programs run side by side each get their own folder.
// Tests within one process reuse the same name, which works because the destructor removes the
// folder and its files before the next test makes it again.
struct TempDir {
    fs::path Path = fs::temp_directory_path() / ("drive_test_" + std::to_string(::getpid()));
    TempDir() { fs::create_directories(Path); }
    ~TempDir() { fs::remove_all(Path); }
    std::string operator/(const char *name) const { return (Path / name).string(); }
};

void Write(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

// A trace of mode-1 replies whose first data byte wanders up and down and
// whose second is 0 now and then (its formula then gives no number).
std::string Trace(int replies)
{
    // The request bytes already end in their checksum: 0xF4 + 0x57 + 0x01 + 0x00 is 0x14C, and
    // 0xB4 brings the low byte to zero. The same request goes with each reply.
    TAldl link;
    link.Radix = 16;
    const uint8_t request[] = {0xF4, 0x57, 0x01, 0x00, 0xB4};
    std::copy(std::begin(request), std::end(request), link.ReqBuf);
    link.ReqLen = 5;
    std::string text;
    for (int k = 0; k < replies; ++k) {
        uint8_t reply[AldlBufSize] = {0xF4, 0x56 + 2, 0x01};
        // Stays within a byte: the sine gives 28 to 228 and the remainder adds at most 22, so the
        // top is 250 and the cast does not wrap.
        reply[3] = static_cast<uint8_t>(128 + 100 * std::sin(k / 700.0) + (k * 37) % 23);
        // Zero at multiples of 97 and also of 251, so replies 0, 97, 194 and 251 are among those
        // that leave the second value without a number.
        reply[4] = static_cast<uint8_t>(k % 97 == 0 ? 0 : k % 251);
        const int32_t n = TAldl::AddChecksum(reply, 3 + 2);
        std::copy(reply, reply + n, link.ReplyBuf);
        link.ReplyLen = n;
        text += "Send: " + link.SentText() + "\r\nRecv: " + link.RecvText() + "\r\n";
    }
    return text;
}

TValues Profile()
{
    // The order counts: Speed is value 0 and Inverse value 1, in the tiles, the series and the CSV
    // heading alike. Inverse divides zero by zero on purpose, to have a value that is carried but
    // has no number.
    TValues v;
    v.Compile({"Speed=$01, 0", "Inverse=$01, 1, \"X == 0 ? 0/0 : 1000 / X\""});
    return v;
}

void ExpectSameBoard(const TBoard &got, const TBoard &want, std::size_t row)
{
    // An ASSERT leaves this helper but not the test that called it, so callers look at
    // HasFailure() afterwards. Numbers are compared exactly, with no tolerance, since both boards
    // should come from the same rows in the same order.
    ASSERT_EQ(got.Rows(), want.Rows()) << "row " << row;
    EXPECT_EQ(got.LastAt(), want.LastAt()) << "row " << row;
    for (std::size_t i = 0; i < want.Tiles().size(); ++i) {
        const TValueTrack &g = got.Tiles()[i], &w = want.Tiles()[i];
        EXPECT_EQ(g.Current().has_value(), w.Current().has_value()) << "row " << row << ", value " << i;
        EXPECT_EQ(g.Last(), w.Last()) << "row " << row << ", value " << i;
        EXPECT_EQ(g.Lowest(), w.Lowest()) << "row " << row << ", value " << i;
        EXPECT_EQ(g.Highest(), w.Highest()) << "row " << row << ", value " << i;
        // The sizes must agree before the loop below indexes both lists by the same number.
        ASSERT_EQ(g.Recent().size(), w.Recent().size()) << "row " << row << ", value " << i;
        for (std::size_t s = 0; s < w.Recent().size(); ++s)
            EXPECT_EQ(g.Recent()[s].Seconds, w.Recent()[s].Seconds);
    }
}

// A trace of the LT1 stream A274: its messages 0, 1, 2, 4 (text only, no
// value) and 6 in turn, each of its stated length, bytes moving so that
// words, bits and codes come and go; now and then a reply of mode 0 that
// nothing reads.  Each reply's mode, message and data come back in `sent`.
struct TSent {
    uint8_t Mode;
    uint8_t Message;
    std::vector<uint8_t> Data;
};
// Appends to `sent` without clearing it, so the caller passes an empty vector if entry k is to be
// reply k.
std::string Lt1Trace(int replies, std::vector<TSent> &sent)
{
    static constexpr uint8_t messages[] = {0, 1, 2, 4, 6};
    // Matched to `messages` by position, so the two arrays must be changed together: message 2 has
    // 53 data bytes, message 6 has 38.
    static constexpr std::size_t lengths[] = {60, 46, 53, 45, 38};
    TAldl link;
    link.Radix = 16;
    std::string text;
    for (int k = 0; k < replies; ++k) {
        const std::size_t which = static_cast<std::size_t>(k) % 5;
        // First true at replies 16, 33, 50, 67 and 84. As 17 and 5 share no factor, these fall on
        // messages 1, 4, 0, 2 and 6 in turn, so no message is spared the interruption.
        const bool chatter = k % 17 == 16;
        uint8_t request[5] = {0xF4, 0x57, 0x01, messages[which]};
        TAldl::AddChecksum(request, 4);
        std::copy(std::begin(request), std::end(request), link.ReqBuf);
        link.ReqLen = 5;
        const std::size_t n = chatter ? 3 : lengths[which];
        // The length byte is 0x56 plus the data bytes, the mode byte not counted in n: 60 data
        // bytes give 0x92. The cast is needed because a braced list refuses a narrowing int.
        uint8_t reply[AldlBufSize] = {0xF4, static_cast<uint8_t>(0x56 + n), static_cast<uint8_t>(chatter ? 0 : 1)};
        // Each byte moves at its own pace and wraps at 256. At k = 22, byte 1 is 22 * 2 / 2 + 31 +
        // 0xAA = 223; the 0xAA is there because 22 is a multiple of 11, which makes a sudden jump
        // in the bits.
        for (std::size_t i = 0; i < n; ++i)
            reply[3 + i] = static_cast<uint8_t>((k * (i % 7 + 1)) / (i % 3 + 1) + i * 31 + (k % 11 == 0 ? 0xAA : 0));
        const int32_t length = TAldl::AddChecksum(reply, static_cast<int32_t>(3 + n));
        std::copy(reply, reply + length, link.ReplyBuf);
        link.ReplyLen = length;
        text += "Send: " + link.SentText() + "\r\nRecv: " + link.RecvText() + "\r\n";
        // The message number is taken from the request, as the reply built here has no byte for
        // it. The data leaves out the three header bytes and the checksum.
        sent.push_back({reply[2], messages[which], std::vector<uint8_t>(reply + 3, reply + 3 + n)});
    }
    return text;
}

} // namespace

// Checks the drive against a plain reference: every reply sent is decoded directly with the same
// values and codes, and the drive's rows, its series and a board stepped back must agree with
// that.
TEST(Drive, RowsAndSeriesDecodedOnDemandAreWhatDecodingEachReplyGives)
{
    TempDir dir;
    std::vector<TSent> sent;
    Write(dir / "drive.alt", Lt1Trace(700, sent));
    // Found from this source file's own path, so the test does not depend on the folder it is run
    // in, but it does need the source tree in place.
    const TProfileFile profile((fs::path(__FILE__).parent_path() / "../../streams/A274.ald").string());
    TValues values;
    values.Compile(ReadValueLines(profile.Ini()));
    TCodes codes;
    codes.Compile(ReadCodeLines(profile.Ini()));
    ASSERT_EQ(values.Size(), 233u);
    const TDrive drive(dir / "drive.alt", values, codes, TFraming{0xF4, 0x56}, ReadReplyLengths(profile.Ini()));
    // The streamed text is evaluated only when the assertion fails, so Damage is not dereferenced
    // while it is empty.
    ASSERT_FALSE(drive.Summary().Damage) << drive.Summary().Damage->Text();

    // The rows a reply makes: those with a value or a code, decoded directly.
    struct TWant {
        // The reply's number in the trace, counted from 0. It runs ahead of the row number as soon
        // as a reply makes no row.
        std::size_t Entry;
        TValueRow Values;
        std::vector<bool> Carried;
        bool HasValues, HasCodes;
        std::vector<std::size_t> Set;
    };
    std::vector<TWant> want;
    for (std::size_t k = 0; k < sent.size(); ++k) {
        const TSent &s = sent[k];
        TWant w{k, {}, {}, false, false, {}};
        w.HasValues = values.Decode(s.Mode, s.Message, s.Data, w.Values, &w.Carried);
        w.HasCodes = codes.Decode(s.Mode, s.Message, s.Data, w.Set);
        // A reply with neither values nor codes makes no row but still counts as an exchange, so
        // the entries kept here may have gaps.
        if (w.HasValues || w.HasCodes)
            want.push_back(std::move(w));
    }
    ASSERT_EQ(drive.Rows().size(), want.size());
    // Without at least one code set somewhere, the comparisons of codes below would pass on empty
    // lists and prove nothing.
    ASSERT_TRUE(std::any_of(want.begin(), want.end(), [](const TWant &w) { return w.HasCodes && !w.Set.empty(); }));

    std::size_t k = 0;
    for (const TDecodedRow &row : drive.Rows()) {   // the rows in order, as a range gives them
        const TWant &w = want[k];
        const TSent &s = sent[w.Entry];
        EXPECT_EQ(drive.Entry(k), w.Entry);
        // With no CSV beside the trace, a row's time is its exchange number, gaps included, and
        // not its row number.
        EXPECT_EQ(row.At, static_cast<double>(w.Entry));
        EXPECT_EQ(row.Mode, s.Mode);
        EXPECT_EQ(row.Message, std::optional<uint8_t>(s.Message));
        EXPECT_EQ(row.Data, s.Data) << "row " << k;
        EXPECT_EQ(row.HasValues, w.HasValues) << "row " << k;
        EXPECT_EQ(row.HasCodes, w.HasCodes) << "row " << k;
        EXPECT_EQ(row.Values, w.Values) << "row " << k;
        EXPECT_EQ(row.Carried, w.Carried) << "row " << k;
        std::vector<std::size_t> set;
        EXPECT_EQ(codes.Decode(row.Mode, row.Message, row.Data, set), w.HasCodes);
        EXPECT_EQ(set, w.Set) << "row " << k;
        // Stops at the first row that differs, so that one mistake does not repeat itself over
        // hundreds of rows.
        if (HasFailure())
            return;
        ++k;
    }
    EXPECT_EQ(drive.Rows().at(k - 1).Values, want.back().Values);
    // After the loop k is the number of rows, so this is the first index past the end and the line
    // before it the last good one.
    EXPECT_THROW(drive.Rows().at(k), std::out_of_range);

    // Each value's series: every number it has, at its row, and nothing else.
    for (std::size_t i = 0; i < values.Size(); ++i) {
        std::vector<TPlotPoint> wantPoints, points;
        for (std::size_t r = 0; r < want.size(); ++r)
            if (want[r].Values[i])
                wantPoints.push_back({static_cast<double>(want[r].Entry), *want[r].Values[i]});
        const TSeries &series = drive.Series()[i];
        // The span reaches one past either end so that the first and last rows are inside it, and
        // the count passed is the number of rows, which no series can exceed.
        series.Plot(-1, drive.End() + 1, static_cast<int>(want.size()), points);
        ASSERT_EQ(points.size(), wantPoints.size()) << values.Defs()[i].Name;
        for (std::size_t p = 0; p < points.size(); ++p) {
            EXPECT_EQ(points[p].X, wantPoints[p].X) << values.Defs()[i].Name;
            EXPECT_EQ(points[p].Y, wantPoints[p].Y) << values.Defs()[i].Name;
        }
        EXPECT_EQ(series.ExactCount(), wantPoints.size());
        // The last of these lies past the end on purpose: it must give the newest number of the
        // whole series, hence the std::min in the search below.
        for (const std::size_t row : {std::size_t(0), want.size() / 2, want.size() - 1, want.size() + 5}) {
            std::optional<double> newest;   // the newest number at or before the row
            // Walks down from the row to 0 and stops at the first number found. For row 2, r
            // starts at 3 and the body sees 2, 1 and 0; the test comes before the decrement, so
            // the unsigned r is not used after wrapping.
            for (std::size_t r = std::min(row, want.size() - 1) + 1; r-- > 0 && !newest;)
                newest = want[r].Values[i];
            EXPECT_EQ(series.NewestUpTo(row), newest) << values.Defs()[i].Name << " up to row " << row;
        }
        if (HasFailure())
            return;
    }

    // Stepping back over the kept boards with codes and many messages.
    TBoard board(values.Size(), &codes), fed(values.Size(), &codes);
    // No starting row means the board is still fresh. The next call tells the drive where the
    // board now stands and asks for an earlier row.
    drive.Advance(board, std::nullopt, want.size() - 1);
    drive.Advance(board, want.size() - 1, 200);
    for (std::size_t r = 0; r <= 200; ++r)
        fed.Add(drive.Rows()[r]);
    ExpectSameBoard(board, fed, 200);
    EXPECT_EQ(board.Codes().SetNow(), fed.Codes().SetNow());
}

TEST(Drive, SteppingBackGivesTheBoardOfFeedingEveryRowFromTheStart)
{
    TempDir dir;
    const int replies = 9000;   // past two of the boards kept every 4096 rows
    Write(dir / "drive.alt", Trace(replies));
    const TValues values = Profile();
    const TCodes codes;
    // On the count of exchanges, and on the clock of the trace's own CSV
    // (the boards kept while reading stand on it).
    for (const bool clocked : {false, true}) {
        SCOPED_TRACE(clocked ? "on its CSV's clock" : "on the count of exchanges");
        if (clocked) {
            std::string csv = CsvHeader(values, codes);
            // Steps of an eighth are exact in binary and in the six decimals of std::to_string, so
            // the times survive the text: row 1 is 3.125000. The "1,2" is filler for the two value
            // columns.
            for (int k = 0; k < replies; ++k)
                csv += std::to_string(k * 0.125 + 3) + ",1,2\r\n";
            Write(dir / "drive.csv", csv);
        }
        const TDrive drive(dir / "drive.alt", values, codes, TFraming{});
        ASSERT_EQ(drive.Rows().size(), std::size_t(replies));
        ASSERT_EQ(drive.Timed(), clocked);

        // The reference board, fed anew from row 0 up to and including `row` at every step, with
        // nothing carried over from the step before.
        const auto fed = [&](std::size_t row) {
            TBoard b(values.Size(), &codes);
            for (std::size_t k = 0; k <= row; ++k)
                b.Add(drive.Rows()[k]);
            return b;
        };
        // The cursor's way: to the end, back over the kept boards one row at a
        // time, jumps both ways, and forward again.
        std::vector<std::size_t> way{replies - 1, 0, 8192, 4097, 4096};
        // Goes down one row at a time from just below the board kept at 4096, 66 rows in all. The
        // unsigned r stops far above 0.
        for (std::size_t r = 4095; r >= 4030; --r)
            way.push_back(r);
        for (std::size_t r : {8191u, 8190u, 8193u, 63u, 64u, 65u, 8999u, 1u})
            way.push_back(r);
        TBoard board(values.Size(), &codes);
        // Must follow the board after each move, since Advance works from the row it is told the
        // board stands on.
        std::optional<std::size_t> at;
        for (const std::size_t row : way) {
            drive.Advance(board, at, row);
            at = row;
            ExpectSameBoard(board, fed(row), row);
            if (HasFailure())
                return;
        }
    }
    fs::remove(dir / "drive.csv");
}

TEST(Drive, ItsCsvGivesTheClockOnlyWhenItIsTheTracesOwn)
{
    TempDir dir;
    Write(dir / "drive.alt", Trace(5));
    const TValues values = Profile();
    const TCodes codes;
    std::string heading = CsvHeader(values, codes);
    // Cuts the heading's CR LF, which the lambda below puts back.
    heading.resize(heading.size() - 2);
    // Times are given as text so that a case can hold one that is no number.
    const auto csv = [&](std::vector<const char *> times) {
        std::string text = heading + "\r\n";
        for (const char *t : times)
            text += std::string(t) + ",1,2\r\n";
        return text;
    };
    // The trace has five replies, so a CSV must have five rows to be its own. Equal times in a row
    // are accepted (0.250 twice), a step back to 0.200 is not.
    const struct {
        const char *Case;
        std::string Csv;
        bool Timed;
    } cases[] = {
        {"its own", csv({"0.000", "0.250", "0.250", "1.500", "61.125"}), true},
        {"a row short", csv({"0.000", "0.250", "0.250", "1.500"}), false},
        {"a row more", csv({"0.000", "0.250", "0.250", "1.500", "2.000", "3.000"}), false},
        {"a time going back", csv({"0.000", "0.250", "0.200", "1.500", "2.000"}), false},
        {"a time that is no number", csv({"0.000", "0.250", "x", "1.500", "2.000"}), false},
        {"another heading", "Time (s),Other,Inverse\r\n0,1,2\r\n1,1,2\r\n2,1,2\r\n3,1,2\r\n4,1,2\r\n", false},
        {"empty", "", false},
    };
    for (const auto &c : cases) {
        Write(dir / "drive.csv", c.Csv);
        const TDrive drive(dir / "drive.alt", values, codes, TFraming{});
        EXPECT_EQ(drive.Timed(), c.Timed) << c.Case;
        // A CSV that is turned down costs the drive its clock, not its rows.
        ASSERT_EQ(drive.Rows().size(), 5u) << c.Case;
        if (c.Timed) {
            EXPECT_EQ(drive.Rows()[3].At, 1.5);
            EXPECT_EQ(drive.End(), 61.125);
            // Rows 1 and 2 both stand at 0.250, and the later one is wanted.
            EXPECT_EQ(drive.RowAt(0.25), std::optional<std::size_t>(2)) << "the last row at a time";
            EXPECT_EQ(drive.RowAt(61.1), std::optional<std::size_t>(3));
            EXPECT_EQ(drive.Entry(3), 3u);
            std::vector<TPlotPoint> points;
            drive.Series()[0].Plot(0, 100, 1000, points);
            ASSERT_EQ(points.size(), 5u);
            EXPECT_EQ(points[4].X, 61.125);
        } else {
            // Five exchanges counted from 0 end at 4.
            EXPECT_EQ(drive.End(), 4) << c.Case << ": the time line counts exchanges";
        }
    }
    fs::remove(dir / "drive.csv");
    EXPECT_FALSE(TDrive(dir / "drive.alt", values, codes, TFraming{}).Timed());
}

TEST(Drive, ReadingToldItsProgressStopsWhenAsked)
{
    TempDir dir;
    Write(dir / "drive.alt", Trace(20000));
    const TValues values = Profile();
    const TCodes codes;
    const auto size = fs::file_size(dir / "drive.alt");
    std::vector<uint64_t> told;
    // The callback's answer decides whether reading goes on; true lets it run to the end.
    const TDrive whole(dir / "drive.alt", values, codes, TFraming{}, {}, [&](uint64_t done, uint64_t total) {
        EXPECT_EQ(total, size);
        told.push_back(done);
        return true;
    });
    EXPECT_EQ(whole.Rows().size(), 20000u);
    ASSERT_GE(told.size(), 3u);
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    // Strictly less: the last report comes before the whole file is done, so a progress display
    // cannot wait for done to equal total.
    EXPECT_LT(told.back(), size);

    int calls = 0;
    // Answers true to the first call and false to the second. The count checked afterwards shows
    // that no further call follows the refusal.
    EXPECT_THROW(TDrive(dir / "drive.alt", values, codes, TFraming{}, {}, [&](uint64_t, uint64_t) { return ++calls < 2; }),
                 EDriveCancelled);
    EXPECT_EQ(calls, 2);
}

TEST(Drive, ClockTextsTypedAndShown)
{
    // Parts are worth 60 times the next: 1:02:37 is 3600 + 120 + 37 = 3757. The leading part may
    // pass 59 (90:00 is 5400) but later ones may not, and a fraction is taken only in the last
    // part. Signs, empty parts, a fourth part and "nan" are refused, while spaces around the text
    // are not.
    const struct {
        const char *Text;
        std::optional<double> Seconds;
    } typed[] = {{"2:37", 157},        {"2:37.5", 157.5}, {" 0:05 ", 5},       {"1:02:37", 3757}, {"157", 157},
                 {"12.25", 12.25},     {"90:00", 5400},   {"2:60", std::nullopt}, {"1:60:00", std::nullopt},
                 {"1.5:00", std::nullopt}, {"-1", std::nullopt}, {"+1", std::nullopt}, {"", std::nullopt},
                 {"1::2", std::nullopt},   {"1:2:3:4", std::nullopt}, {"2:3x", std::nullopt}, {"nan", std::nullopt}};
    for (const auto &t : typed)
        EXPECT_EQ(ParseClock(t.Text), t.Seconds) << '"' << t.Text << '"';
    EXPECT_EQ(ClockText(0), "0:00");
    // Cut, not rounded: 157.99 stays at 2:37 instead of becoming 2:38.
    EXPECT_EQ(ClockText(157.99), "2:37");
    EXPECT_EQ(ClockText(157.25, 1), "2:37.2");
    // The double nearest 0.3 lies slightly below it, yet the tenth shown must be 3, not 2.
    EXPECT_EQ(ClockText(0.3, 1), "0:00.3");
    EXPECT_EQ(ClockText(3757), "1:02:37");
    // Times before the start are shown as zero.
    EXPECT_EQ(ClockText(-2), "0:00");
}
