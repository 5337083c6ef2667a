// The setup values read from and written to the two files by the window's rules.
#include "SetupValues.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Gives each test a folder of its own, named by process and test, so that tests run in parallel do
// not touch each other's files.
class Setup : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("brivano-setup-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed never reached TearDown, and its process number can come round
        // again; its files must not be read as this test's.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Write(const char *name, const std::string &text)
    {
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before its path is handed out. Binary mode keeps the line ends as given.
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    }
    std::string Read(const char *name)
    {
        std::ifstream in(dir / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(Setup, NoFilesGiveTheDefaults)
{
    TSetupValues v;
    v.Command = "typed";
    // The profile comes first and the settings file second. Neither exists here, which Load takes
    // as having no keys rather than as an error.
    v.Load(TIniFile((dir / "none.ald").string()), TIniFile((dir / "none.ini").string()));
    EXPECT_EQ(v.MsgId, "$F4");
    EXPECT_EQ(v.BaseLen, "$56");
    EXPECT_EQ(v.Wait, "10");
    EXPECT_EQ(v.PktSize, "12");
    EXPECT_EQ(v.Command, "typed");   // a command typed before survives
    EXPECT_TRUE(v.Echo);
    EXPECT_TRUE(v.Hex);
    const AldlPortSettings p = v.PortSettings();
    EXPECT_EQ(p.Port + " " + p.Baud + " " + p.Data + " " + p.Parity + " " + p.Stop + " " + p.T1 + " " + p.T2 + " " + p.T3,
              "1 8192 8 None 1 20 10 50");
    EXPECT_TRUE(v.Words.empty());
    EXPECT_TRUE(v.Macros.empty());
}

struct LoadCase {
    const char *name;
    const char *settings;
    // A pointer to member, so that one table can check a different field in each row through
    // v.*c.value.
    std::string TSetupValues::*value;
    const char *expect;
};

TEST_F(Setup, SettingsReadAsTheWindowReadsThem)
{
    // Values picked from a list come back in the list's spelling, or empty when the list lacks
    // them; they do not fall back to the default. Time-outs are free text: an empty one stays
    // empty, and the blanks around 2000 go. Section and key names match in either case.
    const LoadCase cases[] = {
        {"parity spelled as the list", "[PORT]\nparity=none\n", &TSetupValues::Parity, "None"},
        {"data not in the list", "[PORT]\ndata=3\n", &TSetupValues::Data, ""},
        {"baud not in the list", "[PORT]\nbaud=2400\n", &TSetupValues::Baud, ""},
        {"port no number", "[PORT]\nport=abc\n", &TSetupValues::Port, ""},
        {"stop 1 is not 1.5", "[PORT]\nstop=1.5\n", &TSetupValues::Stop, "1.5"},
        {"empty time-out kept", "[PORT]\nt1=\n", &TSetupValues::T1, ""},
        {"time-out as typed", "[port]\nT3 = 2000 \n", &TSetupValues::T3, "2000"},
    };
    for (const LoadCase &c : cases) {
        SCOPED_TRACE(c.name);
        TSetupValues v;
        v.Load(TIniFile((dir / "none.ald").string()), TIniFile(Write("s.ini", c.settings)));
        EXPECT_EQ(v.*c.value, c.expect);
    }
}

TEST_F(Setup, FlagsAreOnOnlyForY)
{
    // An empty value turns the flag off, although a missing key leaves it on, as the test without
    // files shows.
    const std::pair<const char *, bool> cases[] = {{"Y", true}, {"y", true}, {"yes", false}, {"", false}, {"N", false}};
    for (const auto &[text, on] : cases) {
        SCOPED_TRACE(text);
        TSetupValues v;
        v.Load(TIniFile((dir / "none.ald").string()),
               TIniFile(Write("s.ini", std::string("[ALDL]\nEcho=") + text + "\nHex=" + text + "\n")));
        EXPECT_EQ(v.Echo, on);
        EXPECT_EQ(v.Hex, on);
    }
}

TEST_F(Setup, ProfileWithoutACommandGetsTheDefaultCommand)
{
    TSetupValues v;
    v.Command.clear();
    v.Load(TIniFile(Write("p.ald", "[ALDL]\nMessageID=$E4\nBaseLength=$50\n[MACROS]\nB=1\nA=2\n[WORDS]\nX=$01\n")),
           TIniFile((dir / "none.ini").string()));
    EXPECT_EQ(v.MsgId, "$E4");
    EXPECT_EQ(v.Command, "$F4,$56");   // built from the defaults, before the profile is read
    // The order of the file is kept, not sorted: a macro's place in this list is the index
    // FindMacro returns.
    EXPECT_EQ(v.Macros, (Lines{"B=1", "A=2"}));
    EXPECT_EQ(v.MacroNames(), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(v.Words, (Lines{"X=$01"}));
}

TEST_F(Setup, SaveWritesWhatLoadReads)
{
    TSetupValues v;
    v.MsgId = "$E4";
    v.Echo = false;
    // Must be written as an empty value: were the key left out, Load would bring back the default
    // 8192.
    v.Baud = "";
    v.Macros = {"M=GetBus", "a comment", "N=1"};
    TIniFile profile((dir / "p.ald").string());
    TIniFile settings((dir / "s.ini").string());
    v.Save(profile, settings);
    // Save also drops the line without an equals sign from the object itself, so v matches what a
    // later Load gives.
    EXPECT_EQ(v.Macros, (Lines{"M=GetBus", "N=1"}));
    TSetupValues back;
    back.Load(profile, settings);
    EXPECT_EQ(back.MsgId, "$E4");
    EXPECT_FALSE(back.Echo);
    EXPECT_EQ(back.Baud, "");
    EXPECT_EQ(back.Macros, v.Macros);

    fs::create_directories(dir / "ro");
    TIniFile missing((dir / "no" / "such" / "p.ald").string());
    // Caught by hand because the message is checked too: it has to name the file that failed, here
    // the profile and not the settings.
    try {
        v.Save(missing, settings);
        FAIL() << "saved into a missing folder";
    } catch (const std::runtime_error &e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + missing.FileName());
    }
}

// A name as typed wins over an earlier one that differs only in case.
TEST(FindMacroTest, AsTypedFirstThenIgnoringCase)
{
    TSetupValues v;
    v.Macros = {"data_stream=GetBus", "Data_Stream=GetBus,(ALDL,Format_0):*", "Clear=GetBus,ClrMalf", "noname"};
    // Entry 0 matches as well when case is ignored, so a single pass that ignored case would
    // return 0 here.
    EXPECT_EQ(v.FindMacro("Data_Stream"), 1);
    EXPECT_EQ(v.FindMacro("data_stream"), 0);
    EXPECT_EQ(v.FindMacro("CLEAR"), 2);
    // Part of a name is no match.
    EXPECT_EQ(v.FindMacro("Stream"), std::nullopt);
}

// The result is the list's own item, so EVEN gives Even. Neither a longer nor a shorter text
// counts: 1 is not taken for 1.5, and 1.50 matches nothing.
TEST(ChooseItemTest, WholeItemsIgnoringCase)
{
    EXPECT_EQ(ChooseItem(ParityItems, "EVEN"), "Even");
    EXPECT_EQ(ChooseItem(StopItems, "1"), "1");
    EXPECT_EQ(ChooseItem(StopItems, "1.50"), "");
    EXPECT_EQ(ChooseItem(BaudItems, "115200"), "115200");
    EXPECT_EQ(ChooseItem(PortItems, "9"), "");
}

} // namespace
