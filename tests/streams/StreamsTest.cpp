// Finding the stream profiles: the folders a program searches, listing
// them with what they are for (side and cars), one by name, and the cars of
// all of them grouped by engine and year.
#include "Streams.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Gives a test an empty folder tree of its own on disk. SetUp clears the tree as well as TearDown,
// so what a crashed run left behind cannot turn up in a listing.
class StreamFiles : public ::testing::Test {
protected:
    // The process ID keeps test programs that run side by side out of each other's folders.
    fs::path root = fs::temp_directory_path() / ("brivano-streams-" + std::to_string(::getpid()));
    void SetUp() override
    {
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path Folder(const std::string &name)
    {
        fs::create_directories(root / name);
        return root / name;
    }
    static void Write(const fs::path &file, const std::string &text) { std::ofstream(file) << text; }
    // The text ends inside [STREAM] with a line break, so a caller can append further keys, such
    // as Side= and Car1=, to the same section.
    static std::string Stream(const std::string &name, const std::string &engines, const std::string &years)
    {
        return "[ALDL]\nMessageID=$F4\n[STREAM]\nName=" + name + "\nEngines=" + engines + "\nYears=" + years + "\n";
    }
};

TEST_F(StreamFiles, ListedByNameAnEarlierFolderHidesTheSameName)
{
    const fs::path first = Folder("first"), second = Folder("second");
    Write(first / "A274.ald", Stream("A274", "5.7 L LT1", "1994-95"));
    // Same Name in a later folder, with the file name in another letter case: this copy must be
    // dropped, and the engines text checked below tells the two apart.
    Write(second / "a274.ald", Stream("A274", "older copy", "1990"));
    Write(second / "A100.ALD", Stream("A100", "5.0 L LB9", "1990-91"));
    Write(second / "Plain.ald", "[ALDL]\nMessageID=$F4\n");   // no [STREAM]: named by its file
    Write(second / "notes.txt", Stream("Notes", "", ""));
    fs::create_directories(second / "Folder.ald");
    const auto list = ListStreams({first.string(), second.string(), (root / "missing").string()});
    // Three of the six entries remain: the second A274, notes.txt and the folder called Folder.ald
    // drop out, and the missing folder adds nothing rather than failing. The order is by name
    // across folders, so A100 from the second one precedes A274 from the first.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].Name, "A100");
    EXPECT_EQ(list[0].Engines, "5.0 L LB9");
    EXPECT_EQ(list[0].Years, "1990-91");
    EXPECT_EQ(list[0].Path, (second / "A100.ALD").string());
    EXPECT_EQ(list[1].Name, "A274");
    EXPECT_EQ(list[1].Engines, "5.7 L LT1");
    EXPECT_EQ(list[2].Name, "Plain");
    EXPECT_EQ(list[2].Engines, "");
}

TEST_F(StreamFiles, FoundByNameOrFileLetterCaseIgnored)
{
    const fs::path first = Folder("first"), second = Folder("second");
    // The file is called lt1 but names itself A274, so both lookups must lead here. The second
    // folder has a file called A274.ald, yet the order of the folders decides.
    Write(first / "lt1.ald", Stream("A274", "5.7 L LT1", "1994-95"));
    Write(second / "A274.ald", Stream("A274", "older copy", "1990"));
    Write(second / "A217.ald", Stream("A217", "4.3 L", "1994-95"));
    const std::vector<std::string> folders = {first.string(), second.string()};
    // The last name would reach an existing file if it were joined to the first folder as it
    // stands, so a name that holds a path must find nothing.
    const struct {
        const char *name;
        const char *engines;   // nullptr: not found
    } cases[] = {
        {"A274", "5.7 L LT1"}, {"a274", "5.7 L LT1"}, {"LT1", "5.7 L LT1"}, {"a217", "4.3 L"},
        {"A218", nullptr},     {"", nullptr},         {"../second/A217", nullptr},
    };
    for (const auto &c : cases) {
        const auto found = FindStream(c.name, folders);
        if (!c.engines) {
            EXPECT_FALSE(found) << c.name;
            continue;
        }
        ASSERT_TRUE(found) << c.name;
        EXPECT_EQ(found->Engines, c.engines) << c.name;
    }
}

TEST_F(StreamFiles, AProgramInTheBuildTreeUsesItsCopyAnInstalledOneItsShareFolder)
{
    const fs::path prefix = Folder("usr");
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share/brivano/streams");
    // The folder is worked out from the program's path: up from usr/bin to usr, then down to
    // share/brivano/streams. The program itself need not exist, but the folder must: the elsewhere
    // case gives an empty list.
    EXPECT_EQ(StreamFolders((prefix / "bin/brivano-run").string()),
              (std::vector<std::string>{(prefix / "share/brivano/streams").string()}));
    EXPECT_TRUE(StreamFolders((root / "elsewhere/bin/brivano-run").string()).empty());

    const std::string built = (fs::path(BUILD_TREE) / "share/brivano/streams").string();
    const auto inTree = StreamFolders((fs::path(BUILD_TREE) / "tools/run/brivano-run").string());
    ASSERT_FALSE(inTree.empty());
    EXPECT_EQ(inTree[0], built);
    // This very test runs from the build tree.
    const auto own = StreamFolders();
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(own[0], built);
}


TEST(StreamCars, CarLinesReadAsGmPrintsTheirFields)
{
    const struct {
        const char *line;
        TCar car;
    } cases[] = {
        {"LB4; 4.3 L TBI; Z; 1994-95; C,K,G,M,L,S,T", {"LB4", "4.3 L TBI", "Z", "1994-95", "C,K,G,M,L,S,T"}},
        {"LT1; 5.7 L SFI; P; 1994-95; ", {"LT1", "5.7 L SFI", "P", "1994-95", ""}},
        {"  L98 ;5.7 L PFI;8;1990-92;Y  ", {"L98", "5.7 L PFI", "8", "1990-92", "Y"}},
        // A note after the bodies stays with them; missing fields are empty.
        {"LB4; 4.3 L TBI; Z; 1994; C,K; MANUAL TRANS.", {"LB4", "4.3 L TBI", "Z", "1994", "C,K; MANUAL TRANS."}},
        {"LN2; 2.2 L MFI", {"LN2", "2.2 L MFI", "", "", ""}},
    };
    // The first four semicolons cut the line and the rest is kept whole, so "C,K; MANUAL TRANS."
    // stays one field.
    for (const auto &c : cases)
        EXPECT_EQ(ReadCar(c.line), c.car) << c.line;
    EXPECT_EQ(FirstYear("1994-95"), 1994);
    // A two-digit year counts as 19xx, and the first of a list is taken; without a year the result
    // is 0.
    EXPECT_EQ(FirstYear("90, 91,92"), 1990);
    EXPECT_EQ(FirstYear(""), 0);
    EXPECT_EQ(ReadStreamSide(" Engine"), TStreamSide::Engine);
    EXPECT_EQ(ReadStreamSide("TRANSMISSION"), TStreamSide::Transmission);
    EXPECT_EQ(ReadStreamSide("gearbox"), TStreamSide::Unstated);
}

TEST_F(StreamFiles, SideAndCarsInTheOrderOfTheirNumbers)
{
    const fs::path folder = Folder("streams");
    // The keys stand in the order 10, 2, 1. Sorting them as text would put Car10 before Car2, and
    // file order would put LN2 first. The empty Car3 and the unnumbered CarX give no car, which
    // leaves three.
    Write(folder / "A218.ald",
          Stream("A218", "4L60E", "1994-95") +
              "Side=transmission\nCar10=LN2; 2.2 L MFI; 4; 1994; S\nCar2=L05; 5.7 L TBI; K; 1994-95; C,K,G\n"
              "Car1=L03; 5.0 L TBI; H; 1994-95; C,K,G\nCar3=\nCarX=not a car\n");
    const auto found = FindStream("A218", {folder.string()});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Side, TStreamSide::Transmission);
    ASSERT_EQ(found->Cars.size(), 3u);
    EXPECT_EQ(found->Cars[0].Code, "L03");
    EXPECT_EQ(found->Cars[1].Code, "L05");
    EXPECT_EQ(found->Cars[2].Code, "LN2");
}

TEST(StreamCars, RowsGroupedByEngineThenYearTheEngineSideFirst)
{
    TStreamProfile a217{"A217", "", "", "", TStreamSide::Engine,
                        {ReadCar("L05; 5.7 L TBI; K; 1994-95; C,K,G"), ReadCar("LB4; 4.3 L TBI; Z; 1994-95; C,K")}};
    TStreamProfile a218{"A218", "", "", "", TStreamSide::Transmission,
                        {ReadCar("LB4; 4.3 L TBI; Z; 1994-95; C,K"), ReadCar("LN2; 2.2 L MFI; 4; 1994; S")}};
    TStreamProfile a201{"A201", "", "", "", TStreamSide::Engine, {ReadCar("LB4; 4.3 L TBI; Z; 1993; C,K")}};
    TStreamProfile a274{"A274", "", "", "", TStreamSide::Engine, {ReadCar("LT1; 5.7 L SFI; P; 1994-95; F")}};
    TStreamProfile plain{"Mine", "", "", "", TStreamSide::Unstated, {}};
    const std::vector<TStreamProfile> streams{a217, a218, a201, a274, plain};
    std::vector<std::string> rows;
    for (const TCarRow &r : CarRows(streams))
        rows.push_back(r.Car->Code + " " + r.Car->Years + " " + r.Stream->Name);
    // LN2 (2.2 L) leads, then LB4 (4.3 L), then the 5.7 L engines with L05 before LT1; neither the
    // codes alone nor the engine texts alone sort this way. Within LB4, 1993 precedes 1994-95, and
    // for equal years the engine side's A217 precedes the transmission's A218.
    EXPECT_EQ(rows, (std::vector<std::string>{"LN2 1994 A218", "LB4 1993 A201", "LB4 1994-95 A217", "LB4 1994-95 A218",
                                              "L05 1994-95 A217", "LT1 1994-95 A274"}));
    const auto without = StreamsWithoutCars(streams);
    ASSERT_EQ(without.size(), 1u);
    EXPECT_EQ(without[0]->Name, "Mine");
}

} // namespace
