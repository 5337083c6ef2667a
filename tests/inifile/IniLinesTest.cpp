// The profile's line rules: a section merged into memo lines, memo lines
// written back into a section, the lines Ok drops, placement numbers and
// choosing a choice item.

#include "IniFile.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

namespace {

// ---- Reading a section into lines

struct MergeCase {
    const char *Name;
    // Nothing means that the file is not created at all, which is another case than a file without
    // the section.
    std::optional<std::string> File;
    Lines Before, After;
};

// Each case puts one file in place, merges its WORDS section into the lines of Before and compares
// the whole memo, so lines the merge must not touch are checked as well.
class MergeSection : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeSection, MergesIntoExistingLines)
{
    const MergeCase &c = GetParam();
    TempFolder dir;
    if (c.File)
        PutBytes(dir.Path("vs.ald"), *c.File);
    TIniFile ini(dir.Path("vs.ald"));
    // A copy, because the merge changes the lines in place and the case is const.
    Lines lines = c.Before;
    ReadSectionIntoLines(ini, "WORDS", lines);
    EXPECT_EQ(lines, c.After);
}

// Longer than the 2047 characters a read gives, so the merged line has to end in the cut value.
const std::string LongValue(3000, '1');

// A memo line's name is the text before its first "=", blanks included. So "Foo = 1" has the name
// "Foo " and does not match the key "Foo", and "Foo=1" is added as a second line. An empty value
// in the file works as a removal: "X=" takes out "X=1" but leaves the later "x=3". Of two equal
// keys in the file only the first is listed, so "a=2" does not overwrite "A=1".
INSTANTIATE_TEST_SUITE_P(
    Profile, MergeSection,
    ::testing::Values(
        MergeCase{"EmptyMemoTakesEntriesInFileOrder", "[WORDS]\r\nB=2\r\nA=1\r\n", {}, {"B=2", "A=1"}},
        MergeCase{"ReplacesByNameIgnoringCaseInPlace",
                  "[WORDS]\r\nA=new\r\n",
                  {"x=0", "a=old", "comment", "y=9"},
                  {"x=0", "A=new", "comment", "y=9"}},
        MergeCase{"AppendsNewNamesAfterOtherLines", "[WORDS]\r\nN=1\r\n", {"x=0", "text"}, {"x=0", "text", "N=1"}},
        MergeCase{"EmptyValueRemovesFirstLineOfThatName", "[WORDS]\r\nX=\r\n", {"X=1", "Y=2", "x=3"}, {"Y=2", "x=3"}},
        MergeCase{"EmptyValueOfUnknownNameAddsNothing", "[WORDS]\r\nX=\r\n", {"Y=2"}, {"Y=2"}},
        MergeCase{"LineWithoutEqualsNeverMatches", "[WORDS]\r\nA=1\r\n", {"A", ""}, {"A", "", "A=1"}},
        MergeCase{"OnlyFirstOfDuplicateLinesReplaced", "[WORDS]\r\nA=1\r\n", {"A=5", "a=2"}, {"A=1", "a=2"}},
        MergeCase{"BlanksBeforeEqualsMakeAnotherName", "[WORDS]\r\nFoo= 1\r\n", {"Foo = 1"}, {"Foo = 1", "Foo=1"}},
        MergeCase{"DuplicateKeysInFileGiveOneLine", "[WORDS]\r\nA=1\r\na=2\r\n", {}, {"A=1"}},
        MergeCase{"MissingSectionLeavesLines", "[MACROS]\r\nA=1\r\n", {"B=2"}, {"B=2"}},
        MergeCase{"MissingFileLeavesLines", std::nullopt, {"B=2", "junk"}, {"B=2", "junk"}},
        MergeCase{"LongValueCut", "[WORDS]\r\nL=" + LongValue + "\r\n", {}, {"L=" + LongValue.substr(0, 2047)}},
        MergeCase{"RemovalAndReplacementTogether",
                  "[WORDS]\r\nA=\r\nb=3\r\n",
                  {"A=1", "B=2", "C=4"},
                  {"b=3", "C=4"}}),
    [](const auto &info) { return std::string(info.param.Name); });

// ---- Writing lines into an erased section

struct WriteBackCase {
    const char *Name;
    Lines Memo;
    std::string Section;   // the section's bytes after the write; empty: no section
};

// Erases WORDS and writes the memo back, as a save does, then compares the bytes of the whole file
// and so the place of the section too.
class WriteBack : public ::testing::TestWithParam<WriteBackCase> {};

TEST_P(WriteBack, OneEntryPerNameAtTheEnd)
{
    const WriteBackCase &c = GetParam();
    const std::string head = "[WORDS]\r\nold=1\r\n\r\n[MACROS]\r\nM=1\r\n";
    TempFolder dir;
    PutBytes(dir.Path("vs.ald"), head);
    TIniFile ini(dir.Path("vs.ald"));
    // Without the erase the lines would be merged into the old section, and old=1 would stay.
    ASSERT_TRUE(ini.EraseSection("WORDS"));
    EXPECT_TRUE(WriteLinesToSection(ini, "WORDS", c.Memo));
    const std::string rest = "[MACROS]\r\nM=1\r\n";
    // The erased section is gone, so the first stored line makes a new one at the end, after a
    // blank line. For B=2 and A=1 that gives the MACROS section, an empty line, the header and
    // both entries. If no line can be stored, no header is written either.
    EXPECT_EQ(GetBytes(dir.Path("vs.ald")), c.Section.empty() ? rest : rest + "\r\n" + c.Section);
}

// A line is split at its first "=", so "A==1" stores the value "=1". The key loses the blanks
// around it but the value is written as it stands, which turns "Foo = 1" into "Foo= 1". Lines with
// a blank name are passed over and do not count as failures.
INSTANTIATE_TEST_SUITE_P(
    Profile, WriteBack,
    ::testing::Values(
        WriteBackCase{"LinesInOrder", {"B=2", "A=1"}, "[WORDS]\r\nB=2\r\nA=1\r\n"},
        WriteBackCase{"SameNameKeepsFirstValueAndPlace", {"A=1", "x=0", "a=2"}, "[WORDS]\r\nA=1\r\nx=0\r\n"},
        WriteBackCase{"EmptyValueStoredAsKeyEquals", {"X="}, "[WORDS]\r\nX=\r\n"},
        WriteBackCase{"BlanksAroundEqualsDroppedFromKey", {"Foo = 1"}, "[WORDS]\r\nFoo= 1\r\n"},
        WriteBackCase{"ValueKeepsFurtherEquals", {"A==1"}, "[WORDS]\r\nA==1\r\n"},
        WriteBackCase{"EmptyOrBlankNameSkipped", {"=x", "  =y", "B=2"}, "[WORDS]\r\nB=2\r\n"},
        WriteBackCase{"NoLinesNoSection", {}, ""},
        WriteBackCase{"OnlyUnstorableNamesNoSection", {"=x"}, ""}),
    [](const auto &info) { return std::string(info.param.Name); });

// The name "[Read]" would read back as a section header, so the store refuses it and the writing
// stops there. A=1 is already in the file by then and B=3 is not tried: false can mean a section
// written in part.
TEST(WriteBackFailure, NameThatCannotBeStoredStopsAfterEarlierLines)
{
    TempFolder dir;
    TIniFile ini(dir.Path("vs.ald"));
    EXPECT_FALSE(WriteLinesToSection(ini, "MACROS", {"A=1", "[Read]=2", "B=3"}));
    EXPECT_EQ(GetBytes(dir.Path("vs.ald")), "[MACROS]\r\nA=1\r\n");
}

// ---- Saving and loading the memo again, as Ok and the next showing do

struct CycleCase {
    const char *Name;
    Lines Memo;        // when Ok is pressed
    Lines Saved;       // the memo after Ok
    Lines NextShow;    // the same memo after the next showing
};

// Runs the memo through a save and a load. The load merges into the same memo and does not start
// from an empty one, so lines that the file lacks can stay.
class SaveAndShowAgain : public ::testing::TestWithParam<CycleCase> {};

TEST_P(SaveAndShowAgain, MemoAfterOkAndNextShowing)
{
    const CycleCase &c = GetParam();
    TempFolder dir;
    TIniFile ini(dir.Path("vs.ald"));
    Lines memo = c.Memo;
    RemoveLinesWithoutEquals(memo);
    EXPECT_EQ(memo, c.Saved);
    // The file does not exist yet. Erasing from a missing file succeeds, and the write below
    // creates it.
    ASSERT_TRUE(ini.EraseSection("WORDS"));
    ASSERT_TRUE(WriteLinesToSection(ini, "WORDS", memo));
    ReadSectionIntoLines(ini, "WORDS", memo);
    EXPECT_EQ(memo, c.NextShow);

    // A fresh start (empty memo) sees only what was stored, one line per key.
    Lines fresh;
    ReadSectionIntoLines(ini, "WORDS", fresh);
    Lines stored;
    // An entry with an empty value adds no line when merged, so it is left out of the expected
    // lines.
    for (const auto &[key, value] : ini.ReadSectionValues("WORDS"))
        if (!value.empty())
            stored.push_back(key + "=" + value);
    EXPECT_EQ(fresh, stored);
}

// Two cases follow from the merge rules. "X=" is stored with an empty value, which the next load
// takes as a removal, so the line disappears. "Foo = 1" is stored under the key "Foo", which does
// not match the memo's "Foo ", so the load adds "Foo=1" beside it.
INSTANTIATE_TEST_SUITE_P(
    Profile, SaveAndShowAgain,
    ::testing::Values(
        CycleCase{"CommentAndBlankLinesDropped", {"; ids", "A=1", "", "B=2"}, {"A=1", "B=2"}, {"A=1", "B=2"}},
        CycleCase{"DuplicateNamesStayInMemo", {"A=1", "a=2"}, {"A=1", "a=2"}, {"A=1", "a=2"}},
        CycleCase{"EmptyValueLineGoneNextTime", {"X=", "Y=1"}, {"X=", "Y=1"}, {"Y=1"}},
        CycleCase{"BlanksAroundEqualsAddALine", {"Foo = 1"}, {"Foo = 1"}, {"Foo = 1", "Foo=1"}},
        CycleCase{"LeadingEqualsLineStaysOnlyInMemo", {"=x", "A=1"}, {"=x", "A=1"}, {"=x", "A=1"}}),
    [](const auto &info) { return std::string(info.param.Name); });

// ---- Removing lines without "="

TEST(RemoveLines, KeepsOnlyLinesWithEqualsInOrder)
{
    // The "=" alone decides: "=x" and " = " stay although they have no usable name.
    Lines lines{"A=1", "comment", "", "=x", "B", " = ", "C=3"};
    RemoveLinesWithoutEquals(lines);
    EXPECT_EQ(lines, (Lines{"A=1", "=x", " = ", "C=3"}));
    Lines none{"a", "b"};
    RemoveLinesWithoutEquals(none);
    EXPECT_TRUE(none.empty());
}

// ---- Placement numbers

TEST(StrToIntStrict, NumberTexts)
{
    // A leading "$", "x" or "0X" makes the number hexadecimal, while a leading zero does not make
    // it octal: "010" is 10. Hexadecimal fills all 32 bits, so "$FFFFFFFF" is -1, whereas the
    // decimal 2147483648 is an error in the next test.
    struct {
        const char *Text;
        int32_t Value;
    } good[] = {
        {"0", 0}, {"600", 600}, {"-20", -20}, {"+7", 7}, {"  5", 5}, {"010", 10},
        {"$10", 16}, {"x1F", 31}, {"0X10", 16}, {"$FFFFFFFF", -1}, {"-2147483648", INT32_MIN},
    };
    for (const auto &g : good)
        EXPECT_EQ(StrToIntStrict(g.Text), g.Value) << g.Text;
}

TEST(StrToIntStrict, BadTextsNamedInTheMessage)
{
    // Blanks may lead but not follow, a tab counts as neither, and a sign does not go with "$".
    // The last text needs its length, or it would end at the NUL and be the valid "1".
    const std::string bad[] = {"abc", "", " ", "5 ", "\t5", "1.5", "2147483648", "$", "-$1", std::string("1\0", 2)};
    for (const std::string &text : bad) {
        try {
            StrToIntStrict(text);
            // ADD_FAILURE records the failure and goes on, so one text that is wrongly accepted
            // does not hide the ones after it.
            ADD_FAILURE() << "no error for '" << text << "'";
        } catch (const EConvertError &e) {
            // The message shows the text up to its first NUL, so "1" with a NUL is quoted as '1'.
            // Without a NUL, find gives npos and substr keeps the whole text.
            EXPECT_EQ(std::string(e.what()), "'" + text.substr(0, text.find('\0')) + "' is not a valid integer value");
        }
    }
}

// ---- Choosing a choice item

TEST(ChooseItemIndex, WholeItemsIgnoringCase)
{
    const std::vector<std::string> stop{"1", "1.5", "2"};
    const std::vector<std::string> parity{"Odd", "None", "Mark", "Even"};
    const std::vector<std::string> baud{"75", "110", "134", "150", "300", "600", "1200", "1800", "3400",
                                        "4800", "7200", "8192", "9600", "14400", "19200", "38400", "57600", "115200"};
    struct {
        // A reference to one of the vectors above, which outlive the table.
        const std::vector<std::string> &Items;
        const char *Text;
        int Index;
    } cases[] = {
        {parity, "none", 1}, {parity, "EVEN", 3}, {parity, "No", -1}, {parity, " None", -1},
        {stop, "1", 0},      {stop, "1.5", 1},    {stop, "1.", -1},   {stop, "", -1},
        {baud, "8192", 11},  {baud, "2400", -1},  {baud, "3400", 8},
    };
    // An item matches as a whole: "No" does not choose "None", nor "1." the item "1.5". A text
    // that is not in the list gives -1 and not the nearest item, as with "2400".
    for (const auto &c : cases)
        EXPECT_EQ(ChooseItemIndex(c.Items, c.Text), c.Index) << c.Text;
}

TEST(ChooseItemIndex, FirstOfEqualItems)
{
    // "a" at 0 is chosen before the exactly spelled "A" at 1: the first match that ignores case
    // wins.
    EXPECT_EQ(ChooseItemIndex({"a", "A", "b"}, "A"), 0);
    EXPECT_EQ(ChooseItemIndex({}, "A"), -1);
}

} // namespace
