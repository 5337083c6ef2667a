// The shipped example profile loads and compiles as the window would load it,
// and the frames the user guide lists are the frames the program builds.
#include "Aldl.h"
#include "FakeHost.h"
#include "IniFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace {

struct Profile {
    Lines words;
    Lines macros;
    std::string messageId;
    std::string baseLength;
};

Profile loadExampleProfile()
{
    const TIniFile ini(EXAMPLE_PROFILE);
    Profile p;
    ReadSectionIntoLines(ini, "WORDS", p.words);
    ReadSectionIntoLines(ini, "MACROS", p.macros);
    p.messageId = ini.ReadString("ALDL", "MessageID", "");
    p.baseLength = ini.ReadString("ALDL", "BaseLength", "");
    return p;
}

struct Frame {
    int item;  // 1-based, as the Debug tab prints it
    int iter;
    std::string bytes;
    bool operator==(const Frame&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Frame& f)
{
    return os << "Item:" << f.item << " Iter:" << f.iter << " " << f.bytes;
}

// Every frame of one macro slot, in hexadecimal with its checksum.
std::vector<Frame> framesOf(TAldl& link, int slot)
{
    std::vector<Frame> frames;
    uint8_t buf[AldlBufSize];
    link.SelectMacro(slot);
    for (int32_t n = link.FirstFrame(buf); n > 0; n = link.NextFrame(buf)) {
        n = TAldl::AddChecksum(buf, n);
        frames.push_back({link.Macro->CurItem + 1, link.Macro->CurIter + 1, link.BytesToText(buf, n)});
    }
    link.EndMacro();
    return frames;
}

int slotOf(const Lines& macros, const std::string& name)
{
    for (std::size_t i = 0; i < macros.size(); ++i)
        if (SameText(LineName(macros[i]), name))
            return static_cast<int>(i);
    return -1;
}

class ExampleProfile : public ::testing::Test {
protected:
    Profile profile = loadExampleProfile();
    FakeHost host;
    TAldl link{&host};

    void SetUp() override
    {
        host.msgId = profile.messageId;
        host.baseLen = profile.baseLength;
        link.Radix = 16;
        ASSERT_NO_THROW(link.Macro->Compile(profile.macros, profile.words));
    }
};

TEST_F(ExampleProfile, LoadsTheHelpTabsIdentifiersAndMacros)
{
    EXPECT_EQ(profile.messageId, "$F4");
    EXPECT_EQ(profile.baseLength, "$56");
    for (const char* name : {"ALDL_0", "Clear_Malf_Codes", "Get_64_Bytes", "Dump_Bytes", "Read_32K"})
        EXPECT_GE(slotOf(profile.macros, name), 0) << name;
}

// The EPROM recipe of the guide: 512 blocks of 64 bytes from $8000 to $FFFF.
TEST_F(ExampleProfile, Read32KAsksForEveryBlockFrom8000Up)
{
    const auto frames = framesOf(link, slotOf(profile.macros, "Read_32K"));
    ASSERT_EQ(frames.size(), 1u + 512u);
    EXPECT_EQ(frames[0].bytes, "$F4,$56,$00,$B6");
    EXPECT_EQ(frames[1].bytes.substr(0, 20), "$F4,$58,$02,$80,$00,");
    EXPECT_EQ(frames.back().bytes.substr(0, 20), "$F4,$58,$02,$FF,$C0,");
}

// The worked examples as the guide prints them: "Macro: Name=text" and then
// one "Item:i  Iter:j   bytes" line per frame.
struct GuideExample {
    std::string macroLine;
    std::vector<Frame> frames;
};

std::vector<GuideExample> guideExamples()
{
    std::ifstream guide(USER_GUIDE);
    const std::regex macroRe(R"(Macro: (\S+=\S+)\s*$)");
    const std::regex frameRe(R"(Item:(\d+)\s+Iter:(\d+)\s+(\S+)\s*$)");
    std::vector<GuideExample> examples;
    std::string line;
    std::smatch m;
    while (std::getline(guide, line)) {
        if (std::regex_search(line, m, macroRe))
            examples.push_back({m[1], {}});
        else if (std::regex_search(line, m, frameRe) && !examples.empty())
            examples.back().frames.push_back({std::stoi(m[1]), std::stoi(m[2]), m[3]});
    }
    return examples;
}

TEST_F(ExampleProfile, GuideListsTheFramesTheProgramBuilds)
{
    const auto examples = guideExamples();
    ASSERT_EQ(examples.size(), 4u) << "the guide's worked examples were not found";
    for (const auto& example : examples) {
        SCOPED_TRACE(example.macroLine);
        // The guide's macros are the example profile's, word for word.
        const int slot = slotOf(profile.macros, LineName(example.macroLine));
        ASSERT_GE(slot, 0);
        EXPECT_EQ(profile.macros[static_cast<std::size_t>(slot)], example.macroLine);
        EXPECT_EQ(framesOf(link, slot), example.frames);
    }
}

// The manual's --watch examples run a macro that does not end at once: the
// view is for watching bytes move.  The macro is the example profile's, or
// one the manual itself gives as Name=items.
TEST_F(ExampleProfile, ManualsWatchExamplesRunWithoutEnd)
{
    std::ifstream manual(RUN_MANUAL);
    ASSERT_TRUE(manual) << RUN_MANUAL;
    const std::string text((std::istreambuf_iterator<char>(manual)), std::istreambuf_iterator<char>());
    const std::regex watchRe(R"(brivano\\-run .*\\-\\-macro (\w+).*\\-\\-watch)");
    Lines macros = profile.macros;
    std::vector<std::string> watched;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), watchRe); it != std::sregex_iterator(); ++it) {
        const std::string name = (*it)[1];
        watched.push_back(name);
        std::smatch m;
        if (slotOf(macros, name) < 0 && std::regex_search(text, m, std::regex("\\b" + name + R"(=\S+)")))
            macros.push_back(m[0]);
    }
    ASSERT_FALSE(watched.empty()) << "no --watch example found";
    ASSERT_NO_THROW(link.Macro->Compile(macros, profile.words));
    for (const std::string &name : watched) {
        const int slot = slotOf(macros, name);
        ASSERT_GE(slot, 0) << name;
        uint8_t buf[AldlBufSize];
        link.SelectMacro(slot);
        int frames = 0;
        for (int32_t n = link.FirstFrame(buf); n > 0 && frames < 1000; n = link.NextFrame(buf))
            ++frames;
        link.EndMacro();
        EXPECT_EQ(frames, 1000) << name << " ends after " << frames << " frames";
    }
}

}  // namespace
