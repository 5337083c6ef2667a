// Trouble codes: the lines, which codes a reply sets, and the tracker of a
// live view.
#include "Codes.h"
#include "IniFile.h"
#include "MemoryIniStorage.h"

#include <gtest/gtest.h>

namespace {

TEST(CodeLines, GoodLinesAndWhatTheyMean)
{
    TCodes codes;
    codes.Compile({"14=$01/0, 19.7, \"COOLANT SENSOR HIGH TEMPERATURE\"", "$15=1,$13.0,Low", "99=$0A,0.3,\"A, B\""});
    ASSERT_EQ(codes.Size(), 3u);
    const struct {
        int number, mode;
        std::optional<int> message;
        int offset, bit;
        const char *text;
    } want[] = {
        {14, 1, 0, 19, 7, "COOLANT SENSOR HIGH TEMPERATURE"},
        {0x15, 1, std::nullopt, 19, 0, "Low"},
        {99, 10, std::nullopt, 0, 3, "A, B"},
    };
    for (std::size_t i = 0; i < codes.Size(); ++i) {
        const TCodeDef &d = codes.Defs()[i];
        EXPECT_EQ(d.Number, want[i].number) << i;
        EXPECT_EQ(d.Mode, want[i].mode) << i;
        EXPECT_EQ(d.Message, want[i].message) << i;
        EXPECT_EQ(d.Offset, want[i].offset) << i;
        EXPECT_EQ(d.Bit, want[i].bit) << i;
        EXPECT_EQ(d.Text, want[i].text) << i;
    }
}

TEST(CodeLines, BadLinesAreReportedAsTheCompilerReportsAMacro)
{
    const std::string Form = "Not a valid code.\r\rEach code must be of the form: Number=Mode,Byte.Bit,Description.";
    const std::string OneBit =
        "A code is one bit: N.B, the data byte N (0 is the first after the mode) and its bit B";
    const struct {
        Lines lines;
        std::string message;
    } cases[] = {
        {{"14"}, "Line 0 - Code: 14\rError: " + Form},
        {{"Coolant=1,0.1,Hot"}, "Line 0 - Code: Coolant\rError: The code must be a number from 0 to 9999."},
        {{"10000=1,0.1,Hot"}, "Line 0 - Code: 10000\rError: The code must be a number from 0 to 9999."},
        {{"-1=1,0.1,Hot"}, "Line 0 - Code: -1\rError: The code must be a number from 0 to 9999."},
        {{"14=1,0.1"}, "Line 0 - Code: 14\rError: " + Form},
        {{"14="}, "Line 0 - Code: 14\rError: " + Form},
        {{"14=1,0.1,A", "$0E=1,0.2,B"}, "Line 1 - Code: $0E\rError: The code is taken by line 0."},
        {{"14=1,0.1,COOLANT HIGH"},
         "Line 0 - Code: 14\rError: Too many items: a description that holds blanks or commas goes in double "
         "quotes\rIn item: HIGH."},
        {{"14=1/x,0.1,Hot"},
         "Line 0 - Code: 14\rError: The message after the \"/\" must be a number from 0 to 255\rIn item: 1/x."},
        {{"14=300,0.1,Hot"}, "Line 0 - Code: 14\rError: The mode must be a number from 0 to 255\rIn item: 300."},
        {{"14=1,19,Hot"}, "Line 0 - Code: 14\rError: " + OneBit + "\rIn item: 19."},
        {{"14=1,19-20,Hot"}, "Line 0 - Code: 14\rError: " + OneBit + "\rIn item: 19-20."},
        {{"14=1,256.0,Hot"}, "Line 0 - Code: 14\rError: " + OneBit + "\rIn item: 256.0."},
        {{"14=1,19.8,Hot"}, "Line 0 - Code: 14\rError: The bit must be a number from 0 (the lowest) to 7\rIn item: 19.8."},
        {{"14=1,19.7,\"\""}, "Line 0 - Code: 14\rError: A code needs a description\rIn item: ."},
    };
    for (const auto &c : cases) {
        TCodes codes;
        codes.Compile({"13=1,0.0,Earlier"});
        try {
            codes.Compile(c.lines);
            ADD_FAILURE() << "no error for " << c.lines.back();
        } catch (const ECode &e) {
            EXPECT_EQ(e.what(), c.message);
        }
        EXPECT_TRUE(codes.Empty()) << "nothing kept after a failure: " << c.lines.back();
    }
}

// Codes 13 and 14 in message 0's byte 1, code 21 in message 2's byte 0,
// code 51 in any mode-1 reply's byte 2.
TCodes SomeCodes()
{
    TCodes codes;
    codes.Compile({"13=$01/0, 1.0, \"OXYGEN SENSOR\"", "14=$01/0, 1.7, \"COOLANT HIGH\"",
                   "21=$01/2, 0.3, \"TPS HIGH\"", "51=$01, 2.6, PROM"});
    return codes;
}

TEST(CodeDecoding, TheSetBitsOfTheRepliesMessage)
{
    const TCodes codes = SomeCodes();
    const struct {
        uint8_t mode;
        std::optional<uint8_t> message;
        std::vector<uint8_t> data;
        bool carried;
        std::vector<std::size_t> set;
    } cases[] = {
        {1, 0, {0x00, 0x81, 0x40}, true, {0, 1, 3}},
        {1, 0, {0x08, 0x00, 0x00}, true, {}},
        {1, 2, {0x08, 0x81, 0x40}, true, {2, 3}},
        {1, 2, {0x08}, true, {2}},            // too short for code 51
        {1, 4, {0xFF, 0xFF}, false, {}},      // code 51's byte not there
        {1, 4, {0xFF, 0xFF, 0xFF}, true, {3}},
        {1, std::nullopt, {0xFF, 0xFF, 0xFF}, true, {3}},
        {2, 0, {0xFF, 0xFF, 0xFF}, false, {}},
        {1, 0, {}, false, {}},
    };
    for (const auto &c : cases) {
        std::vector<std::size_t> set = {7};   // replaced whole
        EXPECT_EQ(codes.Decode(c.mode, c.message, c.data, set), c.carried) << ::testing::PrintToString(c.data);
        EXPECT_EQ(set, c.set) << ::testing::PrintToString(c.data);
    }
}

TEST(CodeTrack, EachMessageKeepsItsOwnCodesAndTheFirstSightingStays)
{
    const TCodes codes = SomeCodes();
    TCodeTrack track;
    track.Reset(codes);
    using S = std::vector<std::size_t>;
    EXPECT_TRUE(track.Observe(codes, 1, 0, std::vector<uint8_t>{0x00, 0x80, 0x00}, 1.0));
    EXPECT_EQ(track.SetNow(), (S{1}));
    // Message 2 carries neither 13 nor 14: code 14 stays set.
    EXPECT_TRUE(track.Observe(codes, 1, 2, std::vector<uint8_t>{0x08, 0x00, 0x00}, 2.0));
    EXPECT_EQ(track.SetNow(), (S{1, 2}));
    // Another mode changes nothing.
    EXPECT_FALSE(track.Observe(codes, 2, 0, std::vector<uint8_t>{0, 0, 0}, 3.0));
    EXPECT_EQ(track.SetNow(), (S{1, 2}));
    // Message 0 again: 14 clears, 13 sets.
    EXPECT_TRUE(track.Observe(codes, 1, 0, std::vector<uint8_t>{0x00, 0x01, 0x00}, 4.0));
    EXPECT_EQ(track.SetNow(), (S{0, 2}));
    // 14 back: first seen at 1 s still.
    EXPECT_TRUE(track.Observe(codes, 1, 0, std::vector<uint8_t>{0x00, 0x81, 0x00}, 5.0));
    const auto &states = track.States();
    EXPECT_EQ(states[0].FirstSeen, 4.0);
    EXPECT_EQ(states[1].FirstSeen, 1.0);
    EXPECT_EQ(states[2].FirstSeen, 2.0);
    EXPECT_EQ(states[3].FirstSeen, std::nullopt);
    EXPECT_FALSE(states[3].Set);
    track.Reset(codes);
    EXPECT_TRUE(track.SetNow().empty());
    EXPECT_EQ(track.States()[1].FirstSeen, std::nullopt);
}

// Numbers as keys: the store keeps them like any other name.
TEST(CodeLines, NumberKeysFromAProfile)
{
    MemoryIniStorage storage;
    storage.Files["/p/vs.ald"] = "[VALUES]\n14=$01,1\n[CODES]\n 14 = $01/0, 19.7, \"COOLANT SENSOR HIGH TEMPERATURE\"\n"
                                 "15=\n013=$01/0,19.6,\"THIRTEEN\"\n[MACROS]\n21=x\n";
    const TIniFile profile("/p/vs.ald", storage);
    const Lines lines = ReadCodeLines(profile);
    EXPECT_EQ(lines, (Lines{"14=$01/0, 19.7, \"COOLANT SENSOR HIGH TEMPERATURE\"", "013=$01/0,19.6,\"THIRTEEN\""}));
    TCodes codes;
    codes.Compile(lines);
    ASSERT_EQ(codes.Size(), 2u);
    EXPECT_EQ(codes.Defs()[1].Number, 13);
}

} // namespace
