#include "ValueOutput.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

TEST(ValueTexts, ExactForFilesRoundedForPeople)
{
    struct Case {
        double value;
        const char *exact;
        const char *shown;
    };
    const Case cases[] = {
        {782, "782", "782"},
        {-40, "-40", "-40"},
        {138 / 10.0, "13.8", "13.8"},
        {15 / 2.55, "5.882352941176471", "5.88"},
        {0.126, "0.126", "0.13"},
        {2.999, "2.999", "3"},
        {-0.001, "-0.001", "0"},
        {0, "0", "0"},
        {65535, "65535", "65535"},
        {1e21, "1e+21", "1000000000000000000000"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ValueText(c.value), c.exact) << c.value;
        EXPECT_EQ(std::strtod(ValueText(c.value).c_str(), nullptr), c.value) << "reads back exactly";
        EXPECT_EQ(ShownValue(c.value), c.shown) << c.value;
    }
    EXPECT_EQ(ValueText(-0.0), "0");
}

TEST(ValueTexts, SecondsWithMilliseconds)
{
    EXPECT_EQ(SecondsText(0), "0.000");
    EXPECT_EQ(SecondsText(7), "0.007");
    EXPECT_EQ(SecondsText(12345), "12.345");
    EXPECT_EQ(SecondsText(3600000), "3600.000");
}

class Defined : public ::testing::Test {
protected:
    TValues values;
    void SetUp() override
    {
        values.Compile({"EngineSpeed=1,1-2,,rpm", "Coolant=1,3,X-40,°C", "Flag=1,4.0", "Odd, \"name\"=2,0,,\"a,b\""});
    }
};

TEST_F(Defined, ValuesLineNamesEachValueTheReplyCarried)
{
    const TValueRow row = {782.0, -40.0, std::nullopt, std::nullopt};
    EXPECT_EQ(ValuesLine(12345, values, row), "12.345\tEngineSpeed=782 rpm\tCoolant=-40 °C");
    EXPECT_EQ(ValuesLine(0, values, {std::nullopt, std::nullopt, 1.0, 15 / 2.55}),
              "0.000\tFlag=1\tOdd, \"name\"=5.882352941176471 a,b");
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
        char name[] = "/tmp/brivano-csv-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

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
    EXPECT_FALSE(csv.Write("x"));
    EXPECT_EQ(csv.Error(), EBADF);
}

TEST_F(CsvFileTest, AFullDiskIsAFailedWrite)
{
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    TCsvFile csv;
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
    EXPECT_EQ(Sparkline(s, 60, 4), "▅ ▁█");
}

TEST(Sparkline, AValueThatDidNotMoveSitsAtHalfHeight)
{
    EXPECT_EQ(Sparkline(Samples({{10, 87}, {30, 87}, {50, 87}}), 60, 3), "▄▄▄");
}

TEST(Sparkline, OnlyTheLastWindowCounts)
{
    // The sample at 10 s is out of the minute before 100 s; the one after "now" too.
    const auto s = Samples({{10, 1000}, {45, 0}, {70, 1}, {101, 500}});
    EXPECT_EQ(Sparkline(s, 100, 2), "▁█");
    EXPECT_EQ(Sparkline(s, 100, 0), "");
    EXPECT_EQ(Sparkline({}, 100, 3), "   ");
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
    EXPECT_EQ(t.Highest(), 50) << "the highest since the start stays";
}

TEST_F(Defined, WatchRowsLineUpUnderTheirHeader)
{
    const TWatchLayout wide = WatchLayout(values, 120);
    EXPECT_EQ(wide.NameWidth, 11);   // "EngineSpeed"
    EXPECT_EQ(wide.UnitWidth, 3);    // "rpm" and "a,b"
    EXPECT_EQ(wide.SparkWidth, 60);
    const TWatchLayout narrow = WatchLayout(values, 60);
    EXPECT_EQ(narrow.SparkWidth, 0) << "no room left for a sparkline";
    EXPECT_EQ(WatchLayout(values, 11 + 3 * 14 + 2 + 8).SparkWidth, 8);

    TValueTrack rpm;
    rpm.Add(1, 800);
    rpm.Add(31, 2150.5);
    const std::string header = WatchHeader(narrow);
    const std::string row = WatchRow(values.Defs()[0], rpm, 31, narrow);
    // Numbers right-aligned under their titles, units after them.
    EXPECT_EQ(header, "Name            Value        Lowest       Highest");
    EXPECT_EQ(row, "EngineSpeed    2150.5 rpm       800 rpm    2150.5 rpm");
    TValueTrack coolant;
    coolant.Add(2, 87);
    EXPECT_EQ(WatchRow(values.Defs()[1], coolant, 2, narrow), "Coolant            87 °C         87 °C         87 °C");
    EXPECT_EQ(WatchRow(values.Defs()[2], TValueTrack(), 2, narrow), "Flag               --            --            --");

    const std::string withSpark = WatchRow(values.Defs()[0], rpm, 31, wide);
    EXPECT_EQ(withSpark, row + "  " + std::string(30, ' ') + "▁" + std::string(28, ' ') + "█");
    EXPECT_TRUE(WatchHeader(wide).ends_with("  Last 60 s"));
}

TEST(WatchLayoutTest, LongNamesAreCut)
{
    TValues v;
    v.Compile({"AVeryLongValueNameThatGoesOnAndOn=1,0"});
    const TWatchLayout l = WatchLayout(v, 80);
    EXPECT_EQ(l.NameWidth, 24);
    EXPECT_TRUE(WatchRow(v.Defs()[0], TValueTrack(), 0, l).starts_with("AVeryLongValueNameThatGo  "));
}

} // namespace
