/*
 * Checks how lines of the form Name=Mode,Byte,Formula,Unit become definitions, and how those
 * definitions turn the bytes of a reply into numbers. Compile takes a whole list of lines and
 * either fills the set or throws EValue with a complete message and leaves the set empty. Decode
 * then takes a mode and the data, and rewrites a row holding one optional number per definition,
 * in the order of the lines. The table tests use a new TValues for each case, so no case leans on
 * the one before it. One test goes through an ini file in memory, because the reader's length
 * limit affects what Compile sees.
 */
#include "Values.h"

#include "IniFile.h"
#include "MemoryIniStorage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// One line that must compile, with the definition expected from it. The name is not listed, since
// the test takes it from the line itself.
struct GoodLine {
    const char *line;
    int mode;
    TValueKind kind;
    // For a word, offset is the high byte, which is the number written first: "1,2-1" gives offset
    // 2 and lowOffset 1. The lowOffset of a byte or bit and the bit of a byte or word are fillers
    // that the test does not compare.
    int offset, lowOffset, bit;
    const char *formula;
    const char *unit;
};

TEST(ValueLines, GoodLinesAndWhatTheyMean)
{
    // A "$" starts a hexadecimal number, so $0D.1 is bit 1 of byte 13 and $FF is mode 255. An item
    // left out, or left empty between commas, is expected as an empty string, not as an error.
    const GoodLine cases[] = {
        {"EngineSpeed=$01, 1-2, , rpm", 1, TValueKind::Word, 1, 2, 0, "", "rpm"},
        {"LowFirst=1,2-1", 1, TValueKind::Word, 2, 1, 0, "", ""},
        {"Coolant=1,3,X-40,°C", 1, TValueKind::Byte, 3, 0, 0, "X-40", "°C"},
        {"ClosedLoop=$01,$0D.1", 1, TValueKind::Bit, 13, 0, 1, "", ""},
        {"Top=1,0.7", 1, TValueKind::Bit, 0, 0, 7, "", ""},
        {"Last=$FF,255", 255, TValueKind::Byte, 255, 0, 0, "", ""},
        {"Mode0=0,0", 0, TValueKind::Byte, 0, 0, 0, "", ""},
        // Quotes keep blanks and commas in an item.
        {"Temp=1, 3, \"X * 0.75 - 40\", \"deg C\"", 1, TValueKind::Byte, 3, 0, 0, "X * 0.75 - 40", "deg C"},
        {"Capped=1,5,\"min(X, 100)\",%", 1, TValueKind::Byte, 5, 0, 0, "min(X, 100)", "%"},
        {"Signed=1,10,X>127?X-256:X,deg", 1, TValueKind::Byte, 10, 0, 0, "X>127?X-256:X", "deg"},
        {"Lower=1,3,x/2", 1, TValueKind::Byte, 3, 0, 0, "x/2", ""},
        {"Rate=1,8,,km/h", 1, TValueKind::Byte, 8, 0, 0, "", "km/h"},
        {"Quote=1,8,,\"in \"\"Hg\"\"\"", 1, TValueKind::Byte, 8, 0, 0, "", "in \"Hg\""},
        // Units that begin like a formula's rest but are none.
        {"PerMinute=1,3,,1/min", 1, TValueKind::Byte, 3, 0, 0, "", "1/min"},
        {"PerSecond=1,3,X/2,/s", 1, TValueKind::Byte, 3, 0, 0, "X/2", "/s"},
        {"Dash=1,3,,-", 1, TValueKind::Byte, 3, 0, 0, "", "-"},
        {"Percent=1,3,X/2.55,%", 1, TValueKind::Byte, 3, 0, 0, "X/2.55", "%"},
        // The largest and a subnormal number a double holds.
        {"Huge=1,3,X*1e308", 1, TValueKind::Byte, 3, 0, 0, "X*1e308", ""},
        {"Tiny=1,3,X*4.9e-324", 1, TValueKind::Byte, 3, 0, 0, "X*4.9e-324", ""},
    };
    for (const GoodLine &c : cases) {
        TValues v;
        // ASSERT ends the whole test at the first line that is refused, so the cases after it are
        // not run. The EXPECT checks below let the loop go on.
        ASSERT_NO_THROW(v.Compile({c.line})) << c.line;
        // Must hold before Defs()[0] is read, as an empty set has no first element.
        ASSERT_EQ(v.Size(), 1u);
        const TValueDef &d = v.Defs()[0];
        // The expected name is the text before the first "=": "Top=1,0.7" gives "Top".
        EXPECT_EQ(d.Name, std::string(c.line).substr(0, std::string(c.line).find('='))) << c.line;
        EXPECT_EQ(d.Mode, c.mode) << c.line;
        EXPECT_EQ(d.Kind, c.kind) << c.line;
        EXPECT_EQ(d.Offset, c.offset) << c.line;
        if (c.kind == TValueKind::Word) {
            EXPECT_EQ(d.LowOffset, c.lowOffset) << c.line;
        }
        if (c.kind == TValueKind::Bit) {
            EXPECT_EQ(d.Bit, c.bit) << c.line;
        }
        EXPECT_EQ(d.Formula, c.formula) << c.line;
        EXPECT_EQ(d.Unit, c.unit) << c.line;
    }
}

// Lines that must be refused, with the exact message. A null message stands for the byte rule, and
// one that ends in "Error: " gets the general form text appended; the catch block below puts both
// together.
struct BadLines {
    Lines lines;
    const char *message;
};

// A formula of 2100 characters: longer than the profile reader keeps.
const std::string LongFormula = [] {
    std::string f = "X";
    // Adds two characters at a time to a length of 1, so it stops at 2101; with the tail below the
    // formula has 2104.
    while (f.size() < 2100)
        f += "+0";
    // The "-40" at the end is what a cut would lose. The many "+0" change nothing, so a shortened
    // formula would still compile and give results 40 too high.
    return f + "-40";
}();

// Compares the whole text of each message, line breaks (\r) included, so a change of wording in
// the compiler needs the same change here.
TEST(ValueLines, BadLinesAreReportedAsTheCompilerReportsAMacro)
{
    const char *const Form = "Not a valid value.\r\rEach value must be of the form: Name=Mode,Byte,Formula,Unit.";
    const std::string ByteRule =
        "The byte must be a number from 0 to 255, two neighbouring bytes N-M (N the high byte) or a bit N.B";
    const BadLines cases[] = {
        {{"Rpm"}, "Line 0 - Value: Rpm\rError: "},
        {{"Rpm=1"}, "Line 0 - Value: Rpm\rError: "},
        {{"Rpm="}, "Line 0 - Value: Rpm\rError: "},
        {{"Ok=1,1", "Bad=$01"}, "Line 1 - Value: Bad\rError: "},
        {{"=1,2"}, "Line 0 - Value: \rError: A value needs a name before the \"=\"."},
        {{"A=1,1", "a=1,2"}, "Line 1 - Value: a\rError: The name is taken by line 0."},
        {{"Rpm=256,1"}, "Line 0 - Value: Rpm\rError: The mode must be a number from 0 to 255\rIn item: 256."},
        {{"Rpm=one,1"}, "Line 0 - Value: Rpm\rError: The mode must be a number from 0 to 255\rIn item: one."},
        {{"Rpm=,1"}, "Line 0 - Value: Rpm\rError: The mode must be a number from 0 to 255\rIn item: ."},
        {{"Rpm=1,300"}, nullptr},
        {{"Rpm=1,-1"}, nullptr},
        {{"Rpm=1,abc"}, nullptr},
        {{"Rpm=1,1-"}, nullptr},
        {{"Rpm=1,1-3"}, "Line 0 - Value: Rpm\rError: The two bytes of a 16-bit value must be neighbours\rIn item: 1-3."},
        {{"Rpm=1,1-1"}, "Line 0 - Value: Rpm\rError: The two bytes of a 16-bit value must be neighbours\rIn item: 1-1."},
        {{"Rpm=1,13.8"}, "Line 0 - Value: Rpm\rError: The bit must be a number from 0 (the lowest) to 7\rIn item: 13.8."},
        {{"Rpm=1,13.1.0"}, "Line 0 - Value: Rpm\rError: The bit must be a number from 0 (the lowest) to 7\rIn item: 13.1.0."},
        {{"Rpm=1,1,X*"}, "Line 0 - Value: Rpm\rError: Unexpected end of expression at position 3\rIn item: X*."},
        {{"Rpm=1,1,Y+1"},
         "Line 0 - Value: Rpm\rError: Unknown name: Y (the formula knows the raw value as X)\rIn item: Y+1."},
        {{"Rpm=1,1,40"}, "Line 0 - Value: Rpm\rError: The formula does not use X, the raw value\rIn item: 40."},
        {{"Rpm=1,1,\"X,2\""},
         "Line 0 - Value: Rpm\rError: The formula gives more than one result: a comma belongs inside a function's "
         "brackets\rIn item: X,2."},
        // A formula cut at a blank: the rest would read as its unit, or as one item too many.
        {{"Temp=1,3,X -40"},
         "Line 0 - Value: Temp\rError: Not a unit: a formula that holds blanks goes in double quotes\rIn item: -40."},
        {{"Temp=1,3,X *0.75"},
         "Line 0 - Value: Temp\rError: Not a unit: a formula that holds blanks goes in double quotes\rIn item: *0.75."},
        {{"Temp=1,3,X - 40,C"},
         "Line 0 - Value: Temp\rError: Too many items: a formula or unit that holds blanks or commas goes in double "
         "quotes\rIn item: 40."},
        // Decimals, blanks before a sign, operators: the rest of a formula.
        {{"Temp=1,3,X*0.75 -40.5"},
         "Line 0 - Value: Temp\rError: Not a unit: a formula that holds blanks goes in double quotes\rIn item: -40.5."},
        {{"Temp=1,3,X -0.5"},
         "Line 0 - Value: Temp\rError: Not a unit: a formula that holds blanks goes in double quotes\rIn item: -0.5."},
        {{"Temp=1,3,X,\"  -40\""},
         "Line 0 - Value: Temp\rError: Not a unit: a formula that holds blanks goes in double quotes\rIn item:   -40."},
        {{"Temp=1,3,X,40.5"},
         "Line 0 - Value: Temp\rError: Not a unit: a formula that holds blanks goes in double quotes\rIn item: 40.5."},
        {{"Temp=1,3,,1e3"},
         "Line 0 - Value: Temp\rError: Not a unit: a formula that holds blanks goes in double quotes\rIn item: 1e3."},
        {{"Temp=1,3,X /2"},
         "Line 0 - Value: Temp\rError: Not a unit: a formula that holds blanks goes in double quotes\rIn item: /2."},
        {{"Temp=1,3,X>127 ?0:X"},
         "Line 0 - Value: Temp\rError: Not a unit: a formula that holds blanks goes in double quotes\rIn item: ?0:X."},
        // A quote left open would lose the formula's last character.
        {{"T=$01, 3, \"X-40"}, "Line 0 - Value: T\rError: The double quote is not closed\rIn item: \"X-40."},
        {{"T=$01, 3, X-40, \"deg C"}, "Line 0 - Value: T\rError: The double quote is not closed\rIn item: \"deg C."},
        {{"T=$01, 3, \"X\"\"-40"}, "Line 0 - Value: T\rError: The double quote is not closed\rIn item: \"X\"\"-40."},
        // Longer than the profile reader keeps: cut, it would be another formula.
        {{"T=$01, 3, \"" + LongFormula + "\", °C"},
         "Line 0 - Value: T\rError: The line is longer than the 2047 characters a profile value may hold."},
        // A NUL would end the formula early and cut the message.
        {{std::string("Rpm=1,1,X/4\0Other=2,0", 20)}, "Line 0 - Value: Rpm\rError: The line holds a NUL character."},
        {{std::string("R\0m=1,1", 7)}, "Line 0 - Value: R\\x00m\rError: The line holds a NUL character."},
        // Places and modes have no sign.
        {{"Rpm=1,-0"}, nullptr},
        {{"Rpm=1,+3"}, nullptr},
        {{"Rpm=1,+1-2"}, nullptr},
        {{"Rpm=1,1-+2"}, nullptr},
        {{"Rpm=1,$0D.+1"},
         "Line 0 - Value: Rpm\rError: The bit must be a number from 0 (the lowest) to 7\rIn item: $0D.+1."},
        {{"Rpm=1,-0.1"}, nullptr},
        {{"Rpm=+1,3"}, "Line 0 - Value: Rpm\rError: The mode must be a number from 0 to 255\rIn item: +1."},
        // Numbers a double cannot hold.
        {{"Rpm=1,1,X/1e320"}, "Line 0 - Value: Rpm\rError: Number out of range: 1e320\rIn item: X/1e320."},
        {{"Rpm=1,1,X*1e-400"}, "Line 0 - Value: Rpm\rError: Number out of range: 1e-400\rIn item: X*1e-400."},
        {{"Rpm=1,1,X+.5E+999"}, "Line 0 - Value: Rpm\rError: Number out of range: .5E+999\rIn item: X+.5E+999."},
    };
    for (const BadLines &c : cases) {
        // Declared outside the try, so that the set can still be looked at after the exception is
        // caught.
        TValues v;
        try {
            v.Compile(c.lines);
            // Reached only when Compile did not throw. Without it a bad line that was accepted
            // would go unreported here.
            ADD_FAILURE() << "no error for " << c.lines.back();
        } catch (const EValue &e) {
            // For a null message the faulty item is cut from the line itself, as all after the
            // first comma: "Rpm=1,300" gives "In item: 300.". So a null message fits only a single
            // line named Rpm whose byte is its last item.
            std::string want;
            if (!c.message)
                want = "Line 0 - Value: Rpm\rError: " + ByteRule + "\rIn item: " +
                       c.lines.back().substr(c.lines.back().find(',') + 1) + ".";
            else if (std::string(c.message).ends_with("Error: "))
                want = std::string(c.message) + Form;
            else
                want = c.message;
            EXPECT_EQ(e.what(), want) << c.lines.back();
        }
        EXPECT_TRUE(v.Empty()) << "nothing is kept after a failure: " << c.lines.back();
    }
}

// What the profile reader cuts is seen: a line up to its limit reads whole,
// a longer one is an error, never a shorter formula.
TEST(ValueLines, TheProfileReadersLimitIsSeen)
{
    MemoryIniStorage storage;
    // Builds a quoted value of exactly the given length. The start has 8 characters and grows by
    // two up to length - 1, leaving room for the closing quote. For 2047 that comes out even at
    // 2046; for 2048 it overshoots and the resize drops a "0".
    const auto valueOf = [](std::size_t length) {
        std::string v = "1, 3, \"X";
        while (v.size() < length - 1)
            v += "+0";
        v.resize(length - 1);
        // A "+" left at the end by the resize would be a formula error of its own. As a blank it
        // keeps the formula valid, so the length is the one thing wrong with the line.
        if (v.back() == '+')
            v.back() = ' ';
        return v + "\"";
    };
    for (const std::size_t length : {std::size_t{2047}, std::size_t{2048}, std::size_t{2100}}) {
        const std::string value = valueOf(length);
        ASSERT_EQ(value.size(), length);
        // Each pass replaces the file. The last leaves the value of 2100 characters in place, and
        // the check after the loop depends on that to see a cut.
        storage.Files["/p/vs.ald"] = "[VALUES]\nShort=1,0\nLong=" + value + "\n";
        TValues v;
        if (length <= TIniFile::MaxValueLength) {
            ASSERT_NO_THROW(v.Compile(ReadValueLines(TIniFile("/p/vs.ald", storage)))) << length;
            ASSERT_EQ(v.Size(), 2u);
            // Skips the 7 characters before the formula (1, 3, and the opening quote) and drops
            // the closing quote, 8 in all: 2039 of the 2047 remain.
            EXPECT_EQ(v.Defs()[1].Formula, value.substr(7, value.size() - 8)) << "read whole";
        } else {
            EXPECT_THROW(v.Compile(ReadValueLines(TIniFile("/p/vs.ald", storage))), EValue) << length;
        }
    }
    // The window's reading of a section keeps its limit.
    EXPECT_EQ(TIniFile("/p/vs.ald", storage).ReadSectionValues(ValuesSection)[1].second.size(),
              TIniFile::MaxValueLength);
}

TEST(ValueLines, AFailedReadDropsWhatAnEarlierOneRead)
{
    TValues v;
    v.Compile({"A=1,1", "B=1,2"});
    ASSERT_EQ(v.Size(), 2u);
    // The first line is good and only the second fails, so this shows that a list is taken whole
    // or not at all: neither the old A and B nor the new A may stay.
    EXPECT_THROW(v.Compile({"A=1,1", "B=1,x"}), EValue);
    EXPECT_TRUE(v.Empty());
    // An empty list is no error; it just gives an empty set.
    v.Compile({});
    EXPECT_TRUE(v.Empty());
}

// One reply's data: ten bytes with known contents.
const std::vector<uint8_t> Data = {0x00, 0x12, 0x34, 0x64, 0x0F, 0x8A, 0xC8, 0x06, 0xFF, 0xFF};

struct Scaled {
    const char *line;
    std::optional<double> value;   // none: no value from this reply
};

TEST(ValueDecoding, FormulasBitsAndWords)
{
    // Byte numbers count from 0 into Data. Byte 3 is 0x64, or 100, so X*0.75-40 gives 35; byte 6
    // is 0xC8, or 200, and reads as -56 when signed. Byte 7 is 0x06, so its bits 1 and 2 are set
    // and bit 0 is not. Byte 9 is the last, and a word that needs byte 10 as its low half gives
    // nothing at all.
    const Scaled cases[] = {
        {"Word=1,1-2", 0x1234},
        {"Swapped=1,2-1", 0x3412},
        {"Max=1,8-9", 65535},
        {"Quarter=1,1-2,X/4", 0x1234 / 4.0},
        {"Byte=1,3", 100},
        {"Fraction=1,3,X*0.75-40", 35},
        {"Negative=1,0,X-40", -40},
        {"Signed=1,6,X>127?X-256:X", -56},
        {"Tenths=1,5,X/10", 138 / 10.0},
        {"Percent=1,4,X/2.55", 15 / 2.55},
        {"Power=1,4,X^2", 225},
        {"Bit0=1,7.0", 0},
        {"Bit1=1,7.1", 1},
        {"Bit2=1,7.2", 1},
        {"Bit7=1,8.7", 1},
        {"BitScaled=1,7.2,X*100", 100},
        {"Lower=1,3,x+1", 101},
        {"LastByte=1,9", 255},
        {"PastTheEnd=1,10", std::nullopt},
        {"WordPastTheEnd=1,9-10", std::nullopt},
        {"BitPastTheEnd=1,10.0", std::nullopt},
        {"OtherMode=2,0", std::nullopt},
    };
    for (const Scaled &c : cases) {
        TValues v;
        v.Compile({c.line});
        // Starts with two numbers where one is due, so a Decode that appended, or left old entries
        // in place, would fail the size check.
        TValueRow row = {42.0, 43.0};   // replaced whole
        const bool matched = v.Decode(1, std::nullopt, Data, row);
        ASSERT_EQ(row.size(), 1u) << c.line;
        // Holds for this table because each of its formulas gives a number. A reply can also match
        // without one, which the next test covers.
        EXPECT_EQ(matched, c.value.has_value()) << c.line;
        // Compared exactly, without a tolerance. Expected fractions are therefore written as the
        // same division the formula does, such as 138 / 10.0, and not as rounded decimals.
        EXPECT_EQ(row[0], c.value) << c.line;
    }
}

TEST(ValueDecoding, AFormulaWithoutANumberLeavesTheValueOutButTheReplyMatches)
{
    TValues v;
    v.Compile({"Inverse=1,0,1/X", "Root=1,0,sqrt(X-1)", "Raw=1,0", "Other=2,0", "Beyond=1,10"});
    TValueRow row;
    std::vector<bool> carried = {false, true};   // replaced whole
    EXPECT_TRUE(v.Decode(1, std::nullopt, Data, row, &carried));
    // Byte 0 is 0, so 1/X is infinite and sqrt(X-1) is the root of -1: neither is a number to
    // show. Raw gives a plain 0, which must stay distinct from no value. Other belongs to mode 2,
    // and Beyond asks for byte 10 of data that ends at 9.
    EXPECT_EQ(row, (TValueRow{std::nullopt, std::nullopt, 0.0, std::nullopt, std::nullopt}));
    // Carried without a number, against not carried at all.
    EXPECT_EQ(carried, (std::vector<bool>{true, true, true, false, false}));
    // No definition has mode 3, yet the flags must still be rewritten, one false per definition,
    // or those of the previous reply would remain.
    EXPECT_FALSE(v.Decode(3, std::nullopt, Data, row, &carried));
    EXPECT_EQ(carried, std::vector<bool>(5, false));
}

TEST(ValueDecoding, NoNegativeZero)
{
    TValues v;
    v.Compile({"Flipped=1,0,X*-1"});
    TValueRow row;
    ASSERT_TRUE(v.Decode(1, std::nullopt, Data, row));
    ASSERT_TRUE(row[0]);
    // Byte 0 is 0, and 0 * -1 is -0.0 in floating point. Since -0.0 == 0.0 holds, a plain
    // comparison would not notice it; the sign bit has to be asked for.
    EXPECT_FALSE(std::signbit(*row[0]));
}

TEST(ValueDecoding, EachDefinitionTakesItsOwnMode)
{
    TValues v;
    v.Compile({"A=1,0", "B=2,0", "C=1,1"});
    TValueRow row;
    const std::vector<uint8_t> data = {7, 9};
    EXPECT_TRUE(v.Decode(2, std::nullopt, data, row));
    EXPECT_EQ(row, (TValueRow{std::nullopt, 7.0, std::nullopt}));
    // With one byte of data A still gets its 7, while C needs byte 1 and stays empty. One
    // definition that finds its byte is enough for the reply to match.
    EXPECT_TRUE(v.Decode(1, std::nullopt, std::span<const uint8_t>(data).first(1), row));
    EXPECT_EQ(row, (TValueRow{7.0, std::nullopt, std::nullopt}));
    EXPECT_FALSE(v.Decode(3, std::nullopt, data, row));
    EXPECT_EQ(row, TValueRow(3));
    // Mode 1 is defined here, but with no data none of its bytes exist, so the reply does not
    // match.
    EXPECT_FALSE(v.Decode(1, std::nullopt, {}, row));
}

// Goes through the move constructor and then move assignment, and decodes from the last owner.
// Formulas tied to the address of the set that compiled them would break here. Byte 0 is 0, so X+1
// must give 1.
TEST(ValueDecoding, MovedSetsKeepTheirFormulas)
{
    TValues a;
    a.Compile({"A=1,0,X+1"});
    TValues b = std::move(a);
    TValues c;
    c = std::move(b);
    TValueRow row;
    ASSERT_TRUE(c.Decode(1, std::nullopt, Data, row));
    EXPECT_EQ(row[0], 1.0);
}

} // namespace
