/*
 * Checks how decoded values are turned into text: exact numbers for files, short ones for people,
 * tab-separated lines, CSV and the rows of a live view with sparklines. The plain text functions
 * are tested against tables of input and expected output. Tests on the Defined fixture share four
 * compiled values, and their rows and widths follow from the order, names and units of those four.
 * CsvFileTest gives each test a fresh folder and checks the file's bytes after each step, failed
 * writes included. The sparkline and track tests pass their own times in seconds, so none of them
 * waits for a clock.
 */
#include "ValueOutput.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

namespace {

TEST(ValueTexts, ExactForFilesRoundedForPeople)
{
    struct Case {
        double value;
        const char *exact;
        const char *shown;
    };
    // The exact text has as many digits as it takes to read the same double back. The shown one
    // has at most two decimals and eight characters: 123456.78 would need nine and loses a
    // decimal, -99999999 has nine and becomes -1e8. 0.004 would round to 0.00 and so takes an
    // exponent, while 0.005 still shows as 0.01.
    const Case cases[] = {
        {782, "782", "782"},
        {-40, "-40", "-40"},
        {138 / 10.0, "13.8", "13.8"},
        {15 / 2.55, "5.882352941176471", "5.88"},
        {0.126, "0.126", "0.13"},
        {2.999, "2.999", "3"},
        {0, "0", "0"},
        {65535, "65535", "65535"},
        {12345.678, "12345.678", "12345.68"},
        {-1234.567, "-1234.567", "-1234.57"},
        // Too large or too small for two decimals in eight characters.
        {123456.78, "123456.78", "123456.8"},
        {-99999999, "-99999999", "-1e8"},
        {123456789, "123456789", "1.23e8"},
        {1e21, "1e+21", "1e21"},
        {1e300, "1e+300", "1e300"},
        {-1.5e300, "-1.5e+300", "-1.5e300"},
        {-0.001, "-0.001", "-1e-3"},
        {0.004, "0.004", "4e-3"},
        {0.005, "0.005", "0.01"},
        {1.2345e-7, "1.2345e-07", "1.23e-7"},
        {-4.9e-324, "-5e-324", "-5e-324"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ValueText(c.value), c.exact) << c.value;
        EXPECT_EQ(std::strtod(ValueText(c.value).c_str(), nullptr), c.value) << "reads back exactly";
        EXPECT_EQ(ShownValue(c.value), c.shown) << c.value;
    }
    // Checked by its text, because -0.0 == 0.0 and a comparison of the numbers would not notice a
    // kept sign.
    EXPECT_EQ(ValueText(-0.0), "0");
}

TEST(ValueTexts, ShownValuesFitTheirWidth)
{
    struct Case {
        double value;
        std::size_t width;
        const char *shown;
    };
    // Decimals go first, then the number turns to an exponent: 12345.678 is 12345.7 in seven
    // characters, 12346 in five and 1e4 in four. The width is not a hard limit, as the case with
    // width 3 returns five characters.
    const Case cases[] = {
        {12345.678, 7, "12345.7"},
        {12345.678, 5, "12346"},
        {12345.678, 4, "1e4"},
        {-1.2345e-7, 7, "-1.2e-7"},
        {-1.2345e-7, 6, "-1e-7"},
        {-1.2345e-7, 3, "-1e-7"},   // no form fits: the shortest
        {3.14159, 3, "3.1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ShownValue(c.value, c.width), c.shown) << c.value << " in " << c.width;
}

TEST(ValueTexts, ControlCharactersAreShownEscaped)
{
    struct Case {
        const char *text;
        const char *shown;
    };
    // Well-formed UTF-8 stays, a byte that is not part of it is taken as Latin-1, and a backslash
    // is doubled so that it cannot be mistaken for an escape. Some literals are split because \x
    // takes all hex digits that follow: "\xB0C" would be one number.
    const Case cases[] = {
        {"rpm", "rpm"},
        {"°C", "°C"},
        {"回転数", "回転数"},
        {"a\tb", "a\\tb"},
        {"two\r\nlines", "two\\r\\nlines"},
        {"\x1B[2Jgone", "\\x1B[2Jgone"},
        {"bell\a", "bell\\x07"},
        {"del\x7F", "del\\x7F"},
        {"c1 \xC2\x9B" "31m", "c1 \\x9B31m"},          // U+009B, a one-character CSI
        {"latin \xB0" "C", "latin °C"},              // a Latin-1 byte, as the window shows it
        {"stray \x9B" "31m", "stray \\x9B31m"},       // a Latin-1 control character
        {"back\\slash", "back\\\\slash"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ShownText(c.text), c.shown) << c.text;
}

TEST(ValueTexts, ScreenColumnsAsATerminalCountsThem)
{
    EXPECT_EQ(TextWidth("rpm"), 3u);
    EXPECT_EQ(TextWidth("°C"), 2u);
    EXPECT_EQ(TextWidth("回転数"), 6u);
    EXPECT_EQ(TextWidth("e\u0301"), 1u);   // e and a combining acute accent
    EXPECT_EQ(TextWidth("▁█"), 2u);
    // A character that takes two columns is not split, so the result may be narrower than asked:
    // here four columns out of five.
    EXPECT_EQ(CutToWidth("回転数", 5), "回転");
    EXPECT_EQ(CutToWidth("回転数", 6), "回転数");
    EXPECT_EQ(CutToWidth("e\u0301x", 1), "e\u0301");
    EXPECT_EQ(FitToWidth("回転数", 6), "回転数");
    EXPECT_EQ(FitToWidth("回転数", 5), "回転…");
    // The ellipsis needs a column of its own. Two characters and the ellipsis would take five, so
    // only one character stays and the text is three columns wide.
    EXPECT_EQ(FitToWidth("回転数", 4), "回…");
    EXPECT_EQ(FitToWidth("Manifold", 5), "Mani…");
    EXPECT_EQ(FitToWidth("Manifold", 0), "");
}

TEST(ValueTexts, SecondsWithMilliseconds)
{
    EXPECT_EQ(SecondsText(0), "0.000");
    EXPECT_EQ(SecondsText(7), "0.007");
    EXPECT_EQ(SecondsText(12345), "12.345");
    EXPECT_EQ(SecondsText(3600000), "3600.000");
}

// Four values whose index in a row is their place in this list. The last has a comma and quotes in
// its name and a comma in its unit, to try the quoting; the longest name (11) and unit (3) set the
// column widths in the live view tests.
class Defined : public ::testing::Test {
protected:
    TValues values;
    void SetUp() override
    {
        values.Compile({"EngineSpeed=1,1-2,,rpm", "Coolant=1,3,X-40,°C", "Flag=1,4.0", "Odd, \"name\"=2,0,,\"a,b\""});
    }
};

TEST_F(Defined, ValuesLineHasAFieldForEveryValue)
{
    // A value the reply did not carry keeps its field, empty, so that the
    // later ones stay where they are.
    const TValueRow row = {782.0, -40.0, std::nullopt, std::nullopt};
    // A tab stands before each value, present or not: the two missing at the end leave two tabs,
    // and the line has four tabs in all.
    EXPECT_EQ(ValuesLine(12345, values, row), "12.345\tEngineSpeed=782 rpm\tCoolant=-40 °C\t\t");
    EXPECT_EQ(ValuesLine(0, values, {std::nullopt, std::nullopt, 1.0, 15 / 2.55}),
              "0.000\t\t\tFlag=1\tOdd, \"name\"=5.882352941176471 a,b");
    EXPECT_EQ(ValuesLine(0, values, TValueRow(4)), "0.000\t\t\t\t");
}

TEST(ValuesLineTest, TabsAndControlCharactersInNamesAndUnitsDoNotSplitFields)
{
    TValues values;
    values.Compile({"Tab\tName=1,0,,\"a\tb\"", "Esc\x1B[2J=1,1,,\"\x1B]0;x\a\"", "Last=1,2"});
    const std::string line = ValuesLine(0, values, {1.0, 2.0, 3.0});
    EXPECT_EQ(line, "0.000\tTab\\tName=1 a\\tb\tEsc\\x1B[2J=2 \\x1B]0;x\\x07\tLast=3");
    // One tab per value; an unescaped tab from the first name or unit would raise the count.
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 3);
}

TEST(Csv, FieldsAreQuotedOnlyWhereTheyMustBe)
{
    EXPECT_EQ(CsvField("rpm"), "rpm");
    EXPECT_EQ(CsvField(""), "");
    EXPECT_EQ(CsvField("a b"), "a b");
    EXPECT_EQ(CsvField("a,b"), "\"a,b\"");
    EXPECT_EQ(CsvField("in \"Hg\""), "\"in \"\"Hg\"\"\"");
    EXPECT_EQ(CsvField("two\r\nlines"), "\"two\r\nlines\"");
    EXPECT_EQ(CsvField("lf\n"), "\"lf\n\"");
    EXPECT_EQ(CsvField("cr\ralone"), "\"cr\ralone\"");
}

TEST(Csv, HeadingCellsAreNeverFormulas)
{
    struct Case {
        const char *text;
        const char *field;
    };
    // Spreadsheets may take a cell that begins with one of these characters as a formula. An
    // apostrophe in front prevents that, and the cell is then quoted even if it holds no comma, as
    // +1 shows. Inner quotes are still doubled.
    const Case cases[] = {
        {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
        {"=1+2", "\"'=1+2\""},
        {"+1", "\"'+1\""},
        {"-2 (V)", "\"'-2 (V)\""},
        {"@SUM(A1)", "\"'@SUM(A1)\""},
        {"\tTab", "\"'\tTab\""},
        {"\rCr", "\"'\rCr\""},
        // Only the first character counts; the rest as CsvField has it.
        {"Rpm=1+1", "Rpm=1+1"},
        {"a,b", "\"a,b\""},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CsvTextField(c.text), c.field) << c.text;

    // A name holds no "=", but may begin with the others.
    TValues values;
    values.Compile({"+cmd|' /C calc'!A0=1,0,,V", "@SUM(1+1)*cmd|' /C calc'!A0=1,1", "-Offset=1,2", "Safe=1,3"});
    EXPECT_EQ(CsvHeader(values),
              "Time (s),\"'+cmd|' /C calc'!A0 (V)\",\"'@SUM(1+1)*cmd|' /C calc'!A0\",\"'-Offset\",Safe\r\n");
}

TEST_F(Defined, CsvHeaderAndRows)
{
    EXPECT_EQ(CsvHeader(values),
              "Time (s),EngineSpeed (rpm),Coolant (°C),Flag,\"Odd, \"\"name\"\" (a,b)\"\r\n");
    EXPECT_EQ(CsvRow(1500, {782.0, 15 / 2.55, std::nullopt, 0.0}), "1.500,782,5.882352941176471,,0\r\n");
    EXPECT_EQ(CsvRow(0, TValueRow(4)), "0.000,,,,\r\n");
}

class CsvFileTest : public ::testing::Test {
protected:
    std::filesystem::path dir;
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so the name must be a writable array and not a string
        // literal.
        char name[] = "/tmp/brivano-csv-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Gives "" for a file that cannot be opened as well as for an empty one, so an empty result
    // alone does not show that the file exists.
    static std::string Read(const std::filesystem::path &p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

TEST_F(CsvFileTest, EachRowIsInTheFileOnceWritten)
{
    const auto path = (dir / "run.csv").string();
    TCsvFile csv;
    ASSERT_EQ(csv.Open(path, false), TCsvOpen::Ok);
    ASSERT_TRUE(csv.Write("a,b\r\n"));
    // The file is still open here, so Write must have handed its bytes to the system before
    // returning; a row held in a buffer would be missing.
    EXPECT_EQ(Read(path), "a,b\r\n");   // before any close
    ASSERT_TRUE(csv.Write("1,2\r\n"));
    EXPECT_EQ(Read(path), "a,b\r\n1,2\r\n");
    EXPECT_TRUE(csv.Close());
    EXPECT_FALSE(csv.IsOpen());
}

TEST_F(CsvFileTest, AnExistingFileIsEmptiedOnlyWhenAskedTo)
{
    const auto path = (dir / "old.csv").string();
    std::ofstream(path) << "keep me";
    TCsvFile csv;
    EXPECT_EQ(csv.Open(path, false), TCsvOpen::Exists);
    EXPECT_FALSE(csv.IsOpen());
    EXPECT_EQ(Read(path), "keep me");
    ASSERT_EQ(csv.Open(path, true), TCsvOpen::Ok);
    EXPECT_EQ(Read(path), "");
    ASSERT_TRUE(csv.Write("new\r\n"));
    EXPECT_EQ(Read(path), "new\r\n");
}

TEST_F(CsvFileTest, AFileThatCannotBeMadeSaysWhy)
{
    TCsvFile csv;
    EXPECT_EQ(csv.Open((dir / "no" / "such.csv").string(), false), TCsvOpen::Failed);
    EXPECT_EQ(csv.Error(), ENOENT);
    EXPECT_EQ(csv.Open((dir / "no" / "such.csv").string(), true), TCsvOpen::Failed);
    // No file is open after the failed Open, so Write fails with EBADF, which replaces the earlier
    // ENOENT.
    EXPECT_FALSE(csv.Write("x"));
    EXPECT_EQ(csv.Error(), EBADF);
}

// A file that cannot grow (the file size limit stands in for a full disk):
// the row that did not fit is taken back whole, not left in part.
TEST_F(CsvFileTest, AFailedWriteLeavesTheFileAtTheLastWholeRow)
{
    const auto path = (dir / "full.csv").string();
    TCsvFile csv;
    ASSERT_EQ(csv.Open(path, false), TCsvOpen::Ok);
    ASSERT_TRUE(csv.Write("Time (s),A\r\n"));
    ASSERT_TRUE(csv.Write("0.100,1\r\n"));

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. Once it is ignored, a write past the limit fails with
    // EFBIG instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // The two rows take 12 + 9 = 21 bytes and the next one 23, so 9 of its bytes fit below 30.
    // Only the soft limit is lowered, which lets it be raised again afterwards.
    limited.rlim_cur = 30;   // the next row fits in part
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The results are kept and checked after the limit and the handler are restored: a failed
    // ASSERT here would return and leave both changed for the rest of the run.
    const bool wrote = csv.Write("0.200,123456789012345\r\n");
    const int error = csv.Error();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(wrote);
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(Read(path), "Time (s),A\r\n0.100,1\r\n");
    // Later rows follow the last whole one.
    ASSERT_TRUE(csv.Write("0.300,3\r\n"));
    EXPECT_EQ(Read(path), "Time (s),A\r\n0.100,1\r\n0.300,3\r\n");
}

TEST_F(CsvFileTest, AFullDiskIsAFailedWrite)
{
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    TCsvFile csv;
    // The device already exists, so Open must be told to overwrite or it would answer Exists.
    ASSERT_EQ(csv.Open("/dev/full", true), TCsvOpen::Ok);
    EXPECT_FALSE(csv.Write("row\r\n"));
    EXPECT_EQ(csv.Error(), ENOSPC);
}

// ---- Live view --------------------------------------------------------

std::deque<TValueSample> Samples(std::initializer_list<TValueSample> list)
{
    return std::deque<TValueSample>(list);
}

TEST(Sparkline, BlocksFromLowestToHighestColumn)
{
    std::deque<TValueSample> ramp;
    // The half second puts each sample in the middle of a one-second column, away from the edges,
    // so that 60 columns get one sample each.
    for (int s = 0; s < 60; ++s)
        ramp.push_back({s + 0.5, static_cast<double>(s)});
    EXPECT_EQ(Sparkline(ramp, 60, 8), "▁▂▃▄▅▆▇█");
    // One column per second: the first and last columns are the ends.
    const std::string wide = Sparkline(ramp, 60, 60);
    EXPECT_EQ(TextWidth(wide), 60u);
    EXPECT_TRUE(wide.starts_with("▁")) << wide;
    EXPECT_TRUE(wide.ends_with("█")) << wide;
}

TEST(Sparkline, ColumnsShowTheirMeanAndGapsStayBlank)
{
    // 4 columns of 15 s: two samples averaging 10, none, 0, 20.
    const auto s = Samples({{1, 5}, {2, 15}, {31, 0}, {59, 20}});
    // The first column's mean is 10, halfway from 0 to 20, which gives the fifth of the eight
    // blocks. The second has no sample and stays blank, unlike the third, whose 0 is the lowest
    // block.
    EXPECT_EQ(Sparkline(s, 60, 4), "▅ ▁█");
}

TEST(Sparkline, AValueThatDidNotMoveSitsAtHalfHeight)
{
    // Lowest and highest are equal here, so there is no range to scale by.
    EXPECT_EQ(Sparkline(Samples({{10, 87}, {30, 87}, {50, 87}}), 60, 3), "▄▄▄");
}

TEST(Sparkline, OnlyTheLastWindowCounts)
{
    // The sample at 10 s is out of the minute before 100 s; the one after "now" too.
    const auto s = Samples({{10, 1000}, {45, 0}, {70, 1}, {101, 500}});
    // The window runs from 40 to 100 s in two columns of 30 s. The sample at 70 s lies on the
    // border and counts for the later column; in the earlier one it would leave the second blank.
    EXPECT_EQ(Sparkline(s, 100, 2), "▁█");
    EXPECT_EQ(Sparkline(s, 100, 0), "");
    EXPECT_EQ(Sparkline({}, 100, 3), "   ");
}

TEST(Sparkline, RepliesWithoutANumberLeaveAGap)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 4 columns of 15 s: numbers, only misses, a miss beside a number, numbers.
    const auto s = Samples({{1, 0}, {20, nan}, {25, nan}, {35, nan}, {40, 10}, {50, 20}});
    // A NaN is left out of its column's mean, which it would otherwise turn into NaN: the third
    // column shows the 10 alone. A column with nothing but misses is blank.
    EXPECT_EQ(Sparkline(s, 60, 4), "▁ ▅█");
}

TEST(ValueTrackTest, AReplyWithoutANumberMakesTheValueUnknown)
{
    TValueTrack t;
    t.Add(0, std::nullopt);
    EXPECT_FALSE(t.Seen());
    EXPECT_EQ(t.Current(), std::nullopt);
    t.Add(1, 50);
    t.Add(2, 10);
    EXPECT_EQ(t.Current(), 10.0);
    t.Add(3, std::nullopt);
    EXPECT_EQ(t.Current(), std::nullopt) << "not the last number";
    EXPECT_EQ(t.Lowest(), 10);
    EXPECT_EQ(t.Highest(), 50);
    // The last argument sets a window of 4 s, so each column is one second: the miss at 0 s, 50,
    // 10 and the miss at 3 s.
    EXPECT_EQ(Sparkline(t.Recent(), 4, 4, 4), " █▁ ");
    t.Add(4, 30);
    EXPECT_EQ(t.Current(), 30.0);
}

TEST(ValueTrackTest, LowestHighestAndTheLastMinute)
{
    TValueTrack t;
    EXPECT_FALSE(t.Seen());
    t.Add(0, 50);
    t.Add(30, -5);
    t.Add(59, 20);
    EXPECT_TRUE(t.Seen());
    EXPECT_EQ(t.Last(), 20);
    EXPECT_EQ(t.Lowest(), -5);
    EXPECT_EQ(t.Highest(), 50);
    EXPECT_EQ(t.Recent().size(), 3u);
    t.Add(61, 30);
    ASSERT_EQ(t.Recent().size(), 3u) << "the sample at 0 s is older than a minute";
    EXPECT_EQ(t.Recent().front().Seconds, 30);
    // The 50 came from the sample at 0 s, which Recent() has just dropped, so the extremes cannot
    // be worked out from Recent().
    EXPECT_EQ(t.Highest(), 50) << "the highest since the start stays";
}

TEST_F(Defined, WatchRowsLineUpUnderTheirHeader)
{
    const TWatchLayout wide = WatchLayout(values, 120);
    EXPECT_EQ(wide.NameWidth, 11);   // "EngineSpeed"
    EXPECT_EQ(wide.UnitWidth, 3);    // "rpm" and "a,b"
    EXPECT_TRUE(wide.RangeUnits);
    EXPECT_EQ(wide.SparkWidth, 60);
    // Just room for the shortest sparkline with a unit after every number;
    // a column less and the lowest and highest lose their units.
    const TWatchLayout full = WatchLayout(values, 11 + 3 * 14 + 2 + 9);
    EXPECT_TRUE(full.RangeUnits);
    EXPECT_EQ(full.SparkWidth, 9);
    const TWatchLayout narrow = WatchLayout(values, 63);
    EXPECT_FALSE(narrow.RangeUnits);
    EXPECT_EQ(narrow.SparkWidth, 16);

    TValueTrack rpm;
    rpm.Add(1, 800);
    rpm.Add(31, 2150.5);
    // Numbers right-aligned under their titles, units after them.
    EXPECT_EQ(WatchHeader(full), "Name            Value        Lowest       Highest      Last 60 s");
    // The window ends at 31 s, so the sample at 1 s lies halfway and falls in the fifth of nine
    // columns, and the newest in the last.
    EXPECT_EQ(WatchRow(values.Defs()[0], rpm, 31, full),
              "EngineSpeed    2150.5 rpm       800 rpm    2150.5 rpm      ▁   █");
    EXPECT_EQ(WatchHeader(narrow), "Name            Value        Lowest   Highest  Last 60 s");
    EXPECT_EQ(WatchRow(values.Defs()[0], rpm, 31, narrow),
              "EngineSpeed    2150.5 rpm       800    2150.5          ▁      █");
    TValueTrack coolant;
    coolant.Add(2, 87);
    // The unit is padded to three columns by screen width, not by bytes: "°C" takes two columns
    // but three bytes in UTF-8.
    EXPECT_EQ(WatchRow(values.Defs()[1], coolant, 2, full), "Coolant            87 °C         87 °C         87 °C           ▄");
    EXPECT_EQ(WatchRow(values.Defs()[2], TValueTrack(), 2, full), "Flag               --            --            --");

    const std::string withSpark = WatchRow(values.Defs()[0], rpm, 31, wide);
    EXPECT_EQ(withSpark, "EngineSpeed    2150.5 rpm       800 rpm    2150.5 rpm  " + std::string(30, ' ') + "▁" +
                             std::string(28, ' ') + "█");
    EXPECT_TRUE(WatchHeader(wide).ends_with("  Last 60 s"));
}

// A reply that gives no number for a value: "--" where its value was, the
// lowest and highest stay, and a gap in the sparkline.
TEST_F(Defined, AValueWithoutANumberShowsAsUnknown)
{
    const TWatchLayout layout = WatchLayout(values, 80);
    TValueTrack rpm;
    rpm.Add(1, 800);
    rpm.Add(2, 900);
    const std::string before = WatchRow(values.Defs()[0], rpm, 2, layout);
    rpm.Add(58, std::nullopt);
    rpm.Add(59, std::nullopt);
    const std::string after = WatchRow(values.Defs()[0], rpm, 59, layout);
    EXPECT_NE(before.find("   900 rpm"), std::string::npos) << before;
    // The columns of the last seconds are blank (and trimmed).
    EXPECT_EQ(after, "EngineSpeed        --           800 rpm       900 rpm  ▁█");
}

// Columns fitted by screen width: every row fits, the numbers of a column
// end where its title ends, long and wide texts end in an ellipsis.
TEST(WatchLayoutTest, EveryWidthFitsAndLinesUp)
{
    TValues v;
    // Names and units picked to strain the layout: double-width characters, texts too long for
    // their columns, an escape character, and scales that give very large and very small numbers.
    v.Compile({"回転数=1,0,,rpm", "ManifoldAbsolutePressureSensorVoltage=1,1,X*1e298,\"millivolts per kelvin\"",
               "Esc\x1B[2J=1,2,X/1e9,°C", "Tiny=1,3,X*1e-9"});
    std::vector<TValueTrack> tracks(v.Size());
    // Raw 255 first and raw 1 last, so each value shows its lowest as the current one and has a
    // different highest.
    for (std::size_t i = 0; i < v.Size(); ++i) {
        tracks[i].Add(1, v.Scale(i, 255));
        tracks[i].Add(2, v.Scale(i, 1));
    }
    // Includes both sides of each step checked below: 46 and 45 for the sparkline, 36 and 35 for
    // the lowest and highest.
    for (const int columns : {200, 120, 100, 80, 72, 60, 50, 46, 45, 40, 36, 35, 25, 20}) {
        const TWatchLayout l = WatchLayout(v, columns);
        std::vector<std::string> lines = {WatchHeader(l)};
        for (std::size_t i = 0; i < v.Size(); ++i)
            lines.push_back(WatchRow(v.Defs()[i], tracks[i], 2, l));
        const std::size_t valueEnd = static_cast<std::size_t>(l.NameWidth + l.Gap + l.NumberWidth);
        for (const std::string &line : lines) {
            SCOPED_TRACE(std::to_string(columns) + " columns: " + line);
            EXPECT_LE(TextWidth(line), static_cast<std::size_t>(columns));
            EXPECT_EQ(line.find('\x1B'), std::string::npos);
            // The value's last character ends at the column where "Value" ends.
            const std::string head = CutToWidth(line, valueEnd);
            // The exact width together with a last character that is not blank shows that the
            // numbers are right-aligned under their title.
            EXPECT_EQ(TextWidth(head), valueEnd);
            EXPECT_NE(head.back(), ' ');
            EXPECT_EQ(line.find("00000"), std::string::npos) << "no long runs of digits";
        }
        EXPECT_EQ(lines[0].find("Highest") != std::string::npos, columns >= 36) << columns;
        EXPECT_EQ(l.SparkWidth > 0, columns >= 46) << columns;
        // At 40 columns the name gets 10, the gap 1 and a number 7. 2.55e300 has eight characters
        // and loses a digit, while 2.55e-7 just fits.
        if (columns == 40) {
            EXPECT_EQ(lines[0], "Name         Value       Lowest Highest");
            EXPECT_EQ(lines[1], "回転数           1 rpm        1     255");
            EXPECT_EQ(lines[2], "ManifoldA…   1e298 mil…   1e298 2.5e300");
            EXPECT_EQ(lines[3], "Esc\\x1B[2J    1e-9 °C      1e-9 2.55e-7");
        }
    }
}

} // namespace
