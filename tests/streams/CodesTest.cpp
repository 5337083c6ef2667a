// Trouble codes: the lines, which codes a reply sets, and the tracker of a
// live view.
#include "Codes.h"
#include "IniFile.h"
#include "MemoryIniStorage.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The code, mode and byte may each be decimal or hex with a "$": $15 is code 21, byte $13 is byte
// 19 and mode $0A is 10. Blanks after the commas are dropped, while the quotes keep the comma of
// "A, B" inside one description.
TEST(CodeLines, GoodLinesAndWhatTheyMean)
{
    TCodes codes;
    codes.Compile({"14=$01/0, 19.7, \"COOLANT SENSOR HIGH TEMPERATURE\"", "$15=1,$13.0,Low", "99=$0A,0.3,\"A, B\""});
    ASSERT_EQ(codes.Size(), 3u);
    const struct {
        int number, mode;
        // Empty when the line gives a mode without a "/" part. That is not the same as message 0,
        // which ties the code to that one message's replies.
        std::optional<int> message;
        int offset, bit;
        const char *text;
    } want[] = {
        {14, 1, 0, 19, 7, "COOLANT SENSOR HIGH TEMPERATURE"},
        {0x15, 1, std::nullopt, 19, 0, "Low"},
        {99, 10, std::nullopt, 0, 3, "A, B"},
    };
    // The definitions stay in the order of the lines, so index i stands for the same code in both
    // tables.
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
    // The parts of a message are separated by a bare carriage return, so the expected strings need
    // \r and not \n.
    const std::string Form = "Not a valid code.\r\rEach code must be of the form: Number=Mode,Byte.Bit,Description.";
    const std::string OneBit =
        "A code is one bit: N.B, the data byte N (0 is the first after the mode) and its bit B";
    // Lines count from 0 within the list given to Compile, and the key is quoted as written, so
    // the duplicate shows $0E although it clashes as 14. A fault in one item adds an "In item"
    // part with that item's text: an unquoted COOLANT HIGH breaks at the blank, which leaves HIGH
    // as the item too many.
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
        // A good code goes in first, so the Empty check below shows that a failed Compile also
        // drops what an earlier call had stored.
        codes.Compile({"13=1,0.0,Earlier"});
        try {
            codes.Compile(c.lines);
            // ADD_FAILURE records the miss without leaving the test, so the remaining cases still
            // run.
            ADD_FAILURE() << "no error for " << c.lines.back();
        } catch (const ECode &e) {
            EXPECT_EQ(e.what(), c.message);
        }
        // In the two-line case the first line is good, yet it must not outlive the failure of the
        // second.
        EXPECT_TRUE(codes.Empty()) << "nothing kept after a failure: " << c.lines.back();
    }
}

// Codes as GM prints them with a letter: each kept as written, told apart
// from every number, sorted after the numbers (P, C, B, U, then by digits).
TEST(CodeLines, LetteredCodesTakeNoNumbersPlace)
{
    TCodes codes;
    // P0155 stands beside 155, and 9999 and P0000 have the neighbouring keys 9999 and 10000. An
    // overlap between the numbers and the lettered codes would be refused here as a duplicate.
    codes.Compile({"U0100=$01/5, 0.0, LOST", "P0155=$01/5, 0.7, \"BANK 2 FRT HO2S HEATER CKT\"", "155=$01/2, 1.0, N",
                   "B1000=$01/5, 1.0, BODY", "C0035=$01/5, 1.1, CHASSIS", "P1115=$01/5, 0.4, ECT", "P0000=1,0.0,Z",
                   "9999=1,0.1,Last", "$0E=1,0.2,Hex"});
    const struct {
        const char *name;
        std::optional<int> message;
        int offset, bit;
        const char *text;
    } want[] = {{"U0100", 5, 0, 0, "LOST"},  {"P0155", 5, 0, 7, "BANK 2 FRT HO2S HEATER CKT"},
                {"155", 2, 1, 0, "N"},       {"B1000", 5, 1, 0, "BODY"},
                {"C0035", 5, 1, 1, "CHASSIS"}, {"P1115", 5, 0, 4, "ECT"},
                {"P0000", {}, 0, 0, "Z"},    {"9999", {}, 0, 1, "Last"},
                {"14", {}, 0, 2, "Hex"}};
    // This has to be an ASSERT: the loop runs to the size of codes, and a longer list would read
    // past the end of want.
    ASSERT_EQ(codes.Size(), std::size(want));
    for (std::size_t i = 0; i < codes.Size(); ++i) {
        const TCodeDef &d = codes.Defs()[i];
        // A number is named in decimal whatever its spelling, so the line written with $0E gives
        // the name 14.
        EXPECT_EQ(d.Name(), want[i].name) << i;
        // Reading the printed name must lead back to the stored key.
        EXPECT_EQ(CodeKey(want[i].name), d.Number) << i;
        EXPECT_EQ(d.Message, want[i].message) << i;
        EXPECT_EQ(d.Offset, want[i].offset) << i;
        EXPECT_EQ(d.Bit, want[i].bit) << i;
        EXPECT_EQ(d.Text, want[i].text) << i;
    }
    // Sorted by key: the numbers, then P, C, B and U codes, each by its digits.
    std::vector<std::pair<int, std::string>> keys;
    // Compile leaves the list in line order, with U0100 first, so the test sorts the keys itself.
    // No two keys are equal, so the names never decide the order.
    for (const TCodeDef &d : codes.Defs())
        keys.emplace_back(d.Number, d.Name());
    std::sort(keys.begin(), keys.end());
    std::vector<std::string> sorted;
    for (const auto &k : keys)
        sorted.push_back(k.second);
    // Each letter has its own block of ten thousand keys: P from 10000, C from 20000, B from 30000
    // and U from 40000, plus the four digits. C0035 is 20035 and so comes before B1000 at 31000,
    // against the alphabet.
    EXPECT_EQ(sorted, (std::vector<std::string>{"14", "155", "9999", "P0000", "P0155", "P1115", "C0035", "B1000",
                                                "U0100"}));

    // The same code twice, however written, is refused; P0155 is not 155.
    EXPECT_THROW(codes.Compile({"P0155=1,0.0,A", "P0155=1,0.1,B"}), ECode);
    // The digits are the same but the keys are 10155, 155 and 20155, so nothing clashes.
    EXPECT_NO_THROW(codes.Compile({"P0155=1,0.0,A", "155=1,0.1,B", "C0155=1,0.2,C"}));
    try {
        // Another code stands between the two, so the message must name the line that holds the
        // key and not just the one before.
        codes.Compile({"P0155=1,0.0,A", "U0001=1,0.1,B", "P0155=1,0.2,C"});
        ADD_FAILURE() << "P0155 twice";
    } catch (const ECode &e) {
        EXPECT_EQ(std::string(e.what()), "Line 2 - Code: P0155\rError: The code is taken by line 0.");
    }
}

// Several spellings share a key, and the way back gives one plain form: $0E, 0x0e and 014 all come
// out as 14. The leading zero does not mean octal, which would give 12. A lettered code needs a
// capital P, C, B or U and four decimal digits, so P155 and P$9B have no key.
TEST(CodeLines, CodeKeysAndNamesBothWays)
{
    const struct {
        const char *text;
        std::optional<int> key;
        const char *name;   // CodeName of the key
    } cases[] = {
        {"0", 0, "0"},         {"14", 14, "14"},           {"$0E", 14, "14"},        {"0x0e", 14, "14"},
        {"014", 14, "14"},     {"9999", 9999, "9999"},     {"P0000", 10000, "P0000"}, {"P0155", 10155, "P0155"},
        {"P9999", 19999, "P9999"}, {"C0035", 20035, "C0035"}, {"B0001", 30001, "B0001"}, {"U3000", 43000, "U3000"},
        {"10000", {}, ""},     {"p0155", {}, ""},          {"P155", {}, ""},         {"P01550", {}, ""},
        {"P015A", {}, ""},     {"P-155", {}, ""},          {"P$9B", {}, ""},         {"Q0155", {}, ""},
        {"P 0155", {}, ""},    {"", {}, ""},               {"P", {}, ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CodeKey(c.text), c.key) << c.text;
        // Without a key there is nothing to name, and reading an empty optional is undefined; the
        // name column of those cases is not used.
        if (c.key) {
            EXPECT_EQ(CodeName(*c.key), c.name) << c.text;
        }
    }
}

// In these cases the lettered reason goes to keys where P, C, B or U, capital or small, is
// followed by a digit. Q0155 starts with another letter, and PCM, P and P-0155 have no digit after
// the P, so they get the number reason. C0O35 holds a letter O where a zero belongs.
TEST(CodeLines, BadLetteredCodesSayHowGmPrintsThem)
{
    const std::string Lettered =
        "A code with a letter is written as GM prints it: P, C, B or U and four digits (P0155).";
    const std::string Number = "The code must be a number from 0 to 9999.";
    const struct {
        const char *key;
        std::string reason;
    } cases[] = {
        {"P155", Lettered},  {"P01550", Lettered}, {"p0155", Lettered}, {"u0100", Lettered},
        {"P015A", Lettered}, {"C0O35", Lettered},  {"Q0155", Number},   {"PCM", Number},
        {"P", Number},       {"P-0155", Number},
    };
    for (const auto &c : cases) {
        TCodes codes;
        try {
            // Everything after the "=" is valid, so the key alone can cause the error.
            codes.Compile({std::string(c.key) + "=$01/5, 0.0, X"});
            ADD_FAILURE() << "no error for " << c.key;
        } catch (const ECode &e) {
            EXPECT_EQ(e.what(), "Line 0 - Code: " + std::string(c.key) + "\rError: " + c.reason);
        }
    }
}

// Codes 13 and 14 in message 0's byte 1, code 21 in message 2's byte 0,
// code 51 in any mode-1 reply's byte 2.
TCodes SomeCodes()
{
    TCodes codes;
    // The tests below expect indexes, not code numbers: 0 is code 13, 1 is 14, 2 is 21 and 3 is
    // 51. Adding or moving a line here changes the sets they must expect.
    codes.Compile({"13=$01/0, 1.0, \"OXYGEN SENSOR\"", "14=$01/0, 1.7, \"COOLANT HIGH\"",
                   "21=$01/2, 0.3, \"TPS HIGH\"", "51=$01, 2.6, PROM"});
    return codes;
}

// In the first case byte 1 is $81, whose bits 0 and 7 give codes 13 and 14, and byte 2 is $40,
// whose bit 6 gives 51. In the second, bit 3 of byte 0 is set, but code 21 belongs to message 2,
// so a message 0 reply sets nothing.
TEST(CodeDecoding, TheSetBitsOfTheRepliesMessage)
{
    const TCodes codes = SomeCodes();
    const struct {
        uint8_t mode;
        // A reply without a message number fits just the codes that name none, so it sets code 51
        // alone even with all its bits at 1.
        std::optional<uint8_t> message;
        std::vector<uint8_t> data;
        // True when the reply holds the byte of at least one code that fits its mode and message,
        // even if the bits are all 0. This tells "no code set" from "says nothing about codes".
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

// The caller passes the time of each reply, so the test needs no clock.
TEST(CodeTrack, EachMessageKeepsItsOwnCodesAndTheFirstSightingStays)
{
    const TCodes codes = SomeCodes();
    TCodeTrack track;
    // From here the states line up with the definitions by index, which the reads of states[0] to
    // states[3] rely on.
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
    // Code 51 fits each mode 1 reply above, but its byte 2 was 0 every time, so it was carried and
    // never seen set.
    EXPECT_EQ(states[3].FirstSeen, std::nullopt);
    EXPECT_FALSE(states[3].Set);
    // Reset forgets the first sightings as well as the set codes, unlike a code that merely
    // clears.
    track.Reset(codes);
    EXPECT_TRUE(track.SetNow().empty());
    EXPECT_EQ(track.States()[1].FirstSeen, std::nullopt);
}

// Numbers as keys: the store keeps them like any other name.
TEST(CodeLines, NumberKeysFromAProfile)
{
    MemoryIniStorage storage;
    // Number keys also stand in [VALUES] and [MACROS], to show that lines come from [CODES] alone.
    // The empty "15=" must give no line, since Compile refuses a code with nothing after the "=".
    storage.Files["/p/vs.ald"] = "[VALUES]\n14=$01,1\n[CODES]\n 14 = $01/0, 19.7, \"COOLANT SENSOR HIGH TEMPERATURE\"\n"
                                 "15=\n013=$01/0,19.6,\"THIRTEEN\"\n[MACROS]\n21=x\n";
    const TIniFile profile("/p/vs.ald", storage);
    const Lines lines = ReadCodeLines(profile);
    // Blanks around the key and the value are gone, but the quotes stay, as Compile needs them to
    // hold a description with blanks together.
    EXPECT_EQ(lines, (Lines{"14=$01/0, 19.7, \"COOLANT SENSOR HIGH TEMPERATURE\"", "013=$01/0,19.6,\"THIRTEEN\""}));
    TCodes codes;
    codes.Compile(lines);
    ASSERT_EQ(codes.Size(), 2u);
    // The key stays the text 013 until Compile reads it as decimal 13, not octal 11.
    EXPECT_EQ(codes.Defs()[1].Number, 13);
}

// A lettered key comes from the file as written, beside numbered ones.
TEST(CodeLines, LetteredKeysFromAProfile)
{
    MemoryIniStorage storage;
    storage.Files["/p/vs.ald"] = "[CODES]\n14=$01/2, 19.7, \"COOLANT TEMPERATURE HIGH\"\n"
                                 " P0155 = $01/5, 18.7, \"BANK 2 FRT HO2S HEATER CKT\"\n";
    TCodes codes;
    codes.Compile(ReadCodeLines(TIniFile("/p/vs.ald", storage)));
    ASSERT_EQ(codes.Size(), 2u);
    EXPECT_EQ(codes.Defs()[0].Name(), "14");
    EXPECT_EQ(codes.Defs()[1].Name(), "P0155");
    EXPECT_EQ(codes.Defs()[1].Message, 5);
    std::vector<std::size_t> set;
    std::vector<uint8_t> data(97, 0);
    // Bit 7 of byte 18 is the place P0155 names. Code 14 belongs to message 2, so a message 5
    // reply leaves it out and index 1 is the whole set.
    data[18] = 0x80;
    EXPECT_TRUE(codes.Decode(1, 5, data, set));
    EXPECT_EQ(set, (std::vector<std::size_t>{1}));
}

} // namespace
