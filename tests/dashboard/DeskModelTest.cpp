// The desk's model: markers kept beside a log (written, read back, damaged
// files named by line), the markers file's name, and the fuel trim found by
// the names profiles give it.
#include "DeskModel.h"
#include "TextFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

struct TempFolder {
    std::filesystem::path Path = std::filesystem::temp_directory_path() /
                                 ("desk-model-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                  "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TempFolder() { std::filesystem::create_directories(Path); }
    ~TempFolder() { std::filesystem::remove_all(Path); }
    std::string File(const char *name) const { return (Path / name).string(); }
};

TEST(DeskMarkers, WrittenOneByOneAndReadBackAsSet)
{
    TempFolder dir;
    const std::string path = dir.File("drive.markers");
    EXPECT_TRUE(ReadMarkers(path).empty());   // none yet: no file, no error
    const std::vector<TMarker> set = {{0, 0.0, "Marker 1"}, {120, 12.345, "Marker 2"}, {121, std::nullopt, "a\tb"}};
    for (const TMarker &m : set)
        AppendMarker(path, m);
    const std::vector<TMarker> back = ReadMarkers(path);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0], set[0]);
    EXPECT_EQ(back[1], set[1]);
    EXPECT_EQ(back[2].Label, "a b");   // a tab would cut the record
    EXPECT_FALSE(back[2].Seconds);
    // One heading, then a line per marker, as a reader of the file sees it.
    const std::string text = Slurp(path);
    EXPECT_EQ(text.find("# Brivano markers"), 0u);
    EXPECT_NE(text.find("\r\n120\t12.345\tMarker 2\r\n"), std::string::npos);
}

TEST(DeskMarkers, ADamagedLineIsNamedNotSkipped)
{
    TempFolder dir;
    const struct {
        const char *Text;
        const char *Said;
    } cases[] = {
        {"3\t1.5\n", "line 1: a marker is its rows, its seconds and its label"},
        {"# heading\r\n\r\nx\t1\tM\r\n", "line 3: the rows before a marker are a whole number"},
        {"3\tsoon\tM\n", "line 1: the seconds of a marker are a number of seconds or nothing"},
        {"3\t-2\tM\n", "line 1: the seconds"},
        {"-3\t2\tM\n", "line 1: the rows"},
    };
    for (const auto &c : cases) {
        const std::string path = dir.File("bad.markers");
        std::ofstream(path, std::ios::binary) << c.Text;
        try {
            ReadMarkers(path);
            ADD_FAILURE() << c.Text;
        } catch (const EMarkers &e) {
            EXPECT_NE(std::string(e.what()).find(c.Said), std::string::npos) << e.what();
        }
    }
    // A folder where the file should be cannot be written.
    std::filesystem::create_directories(dir.File("folder.markers"));
    EXPECT_THROW(AppendMarker(dir.File("folder.markers"), {1, 1.0, "M"}), EMarkers);
}

TEST(DeskMarkers, TheFileBesideTheLog)
{
    const std::pair<const char *, const char *> cases[] = {
        {"drive.alt", "drive.markers"},          {"/a/b/drive.alb", "/a/b/drive.markers"},
        {"/a/b.c/drive", "/a/b.c/drive.markers"}, {"/a/.hidden", "/a/.hidden.markers"},
    };
    for (const auto &[log, markers] : cases)
        EXPECT_EQ(MarkersPath(log), markers) << log;
}

// The trim by the names profiles give it: the block learn before the
// integrator, the plain or left bank before the right; never a cell number,
// a bit or a value merely holding the letters.
TEST(DeskTrim, FoundByTheNamesProfilesGiveIt)
{
    const struct {
        std::vector<std::string> Lines;
        std::optional<std::size_t> Found;
    } cases[] = {
        {{"EngineSpeed=$01, 1-2, , rpm", "BlmCell=$01, 3", "LeftBlm=$01, 4", "RightBlm=$01, 5", "LeftIntegrator=$01, 6"}, 2},
        {{"RightBlm=$01, 5", "Integrator=$01, 6", "BLM=$01, 7"}, 2},
        {{"Integrator=$01, 6", "BlmCell=$01, 3"}, 0},
        {{"BlmUpdate=$01, 3.1", "Blm=$01, 4.2", "LongTermFuelTrim=$01, 5, X/1.28-100, %"}, 2},
        {{"MyFuelTrim=$01, 5"}, 0},
        {{"BlmCell=$01, 3", "Coolant=$01, 4", "Blmx=$01, 5"}, std::nullopt},
    };
    for (const auto &c : cases) {
        TValues values;
        values.Compile(c.Lines);
        EXPECT_EQ(FindTrim(values), c.Found) << c.Lines.front();
    }
}

} // namespace
