/*
 * Checks TMacro::Compile, which turns Name=Macro lines and a list of words into a table of names
 * and items, and MaskSeparators, which keeps the commas inside parentheses from splitting an item.
 * Faults are raised as EMacro, and CompileError turns the outcome into a string so that the exact
 * message can be compared. Tests of good input read the table instead: Items is indexed by macro
 * line, then by item, and each item holds its words' values, widths and offsets. A clear item
 * marks where a macro's items end.
 */
#include "HelpWords.h"
#include "Macro.h"

#include <gtest/gtest.h>

namespace {

// Returns the EMacro text, or a marker no message equals, so success and failure are checked by
// one comparison. Another type of exception passes through and fails the test.
std::string CompileError(const Lines &macros, const Lines &words = HelpWords)
{
    TMacro m;
    try {
        m.Compile(macros, words);
    } catch (const EMacro &e) {
        return e.what();
    }
    return "<compiled>";
}

struct ErrorCase {
    Lines macros;
    std::string message;
};

TEST(MacroCompile, EveryErrorFormatAndMessage)
{
    // Positions start at 1 and count from the character after the "=". In "(1,(2))" the second "("
    // is character 4.
    const std::string nested = "Syntax error: Unexpected '(' at charcter: 4\r\rNested macro items are not allowed";
    // A comma inside parentheses is masked before the text is split, but a blank is not. So "(1,
    // 2)" is cut into "(1," and "2)", and since parentheses come off only as a pair, the first
    // word is read as "(1". A stray byte such as \xE9 counts as one character.
    const ErrorCase cases[] = {
        // Not a valid macro: whole line, 0-based index
        {{"X"}, "Line 0 - Macro: X\rError: Not a valid macro.\r\rEach macro must be of the form: Name=Macro."},
        {{"A=1", ""}, "Line 1 - Macro: \rError: Not a valid macro.\r\rEach macro must be of the form: Name=Macro."},
        // Faults of the macro text as a whole
        {{"M=(1,(2))"}, "Line 0 - Macro: M\rError: " + nested + "."},
        {{"M=1)"}, "Line 0 - Macro: M\rError: Syntax error: Unmatched ')' at charcter: 2."},
        // Positions count characters, not bytes
        {{"M=\xC3\xA9)"}, "Line 0 - Macro: M\rError: Syntax error: Unmatched ')' at charcter: 2."},
        {{"M=\xE9)"}, "Line 0 - Macro: M\rError: Syntax error: Unmatched ')' at charcter: 2."},
        {{"M=(\xF0\x9F\x98\x80,(2))"},
         "Line 0 - Macro: M\rError: Syntax error: Unexpected '(' at charcter: 4\r\rNested macro items are not "
         "allowed."},
        {{"M=1,(\xC3\xA9))"}, "Line 0 - Macro: M\rError: Syntax error: Unmatched ')' at charcter: 6."},
        // Faults of one item
        {{"M=Foo"}, "Line 0 - Macro: M\rError: Unknown identifier: Foo\rIn item: Foo."},
        {{"M=$10000"}, "Line 0 - Macro: M\rError: Invalid value: $10000\rIn item: $10000."},
        {{"M=(1, 2)"}, "Line 0 - Macro: M\rError: Invalid value: (1\rIn item: (1,."},
        {{"M=(1,2"}, "Line 0 - Macro: M\rError: Invalid value: (1\rIn item: (1,2."},
        {{"M=$01~$02"}, "Line 0 - Macro: M\rError: Invalid value: $01~$02\rIn item: $01~$02."},
        {{"M=-1"}, "Line 0 - Macro: M\rError: Invalid value: -1\rIn item: -1."},
        {{"M=$01:Foo"}, "Line 0 - Macro: M\rError: Unknown identifier: Foo\rIn item: $01:Foo."},
        {{"M=$01+Foo"}, "Line 0 - Macro: M\rError: Unknown identifier: Foo\rIn item: $01+Foo."},
        {{"M=$01+2+3"}, "Line 0 - Macro: M\rError: Invalid value: 2+3\rIn item: $01+2+3."},
        {{"A=1", "B=GetBus,(1,x)"}, "Line 1 - Macro: B\rError: Unknown identifier: x\rIn item: (1,x)."},
        // Empty items and empty values
        {{"M=,1"}, "Line 0 - Macro: M\rError: Empty item\rIn item: ."},
        {{"M=1,,2"}, "Line 0 - Macro: M\rError: Empty item\rIn item: ."},
        {{"M=:3"}, "Line 0 - Macro: M\rError: Empty item\rIn item: :3."},
        {{"M=(1,,2)"}, "Line 0 - Macro: M\rError: Missing value\rIn item: (1,,2)."},
        {{"M=1+"}, "Line 0 - Macro: M\rError: Missing offset after '+'\rIn item: 1+."},
        {{"M=+1"}, "Line 0 - Macro: M\rError: Missing value\rIn item: +1."},
        {{"M=1:"}, "Line 0 - Macro: M\rError: Missing iteration count\rIn item: 1:."},
        // A repeat: last, after items
        {{"M=*"}, "Line 0 - Macro: M\rError: A repeat needs items before it\rIn item: *."},
        {{"M=1,*,2"}, "Line 0 - Macro: M\rError: A repeat \"*\" goes last, after the items it repeats\rIn item: *."},
        {{"M=1,*,*"}, "Line 0 - Macro: M\rError: A repeat \"*\" goes last, after the items it repeats\rIn item: *."},
        {{"M=1,*:2"}, "Line 0 - Macro: M\rError: Invalid value: *\rIn item: *:2."},
        {{"M=1,(*)"}, "Line 0 - Macro: M\rError: Invalid value: *\rIn item: (*)."},
    };
    // The last line labels a failure; in the cases with two lines it is the faulty one.
    for (const auto &c : cases)
        EXPECT_EQ(CompileError(c.macros), c.message) << c.macros.back();
}

TEST(MacroCompile, IdentifierRules)
{
    EXPECT_EQ(CompileError({"M=getbus"}), "<compiled>") << "case is ignored";
    EXPECT_EQ(CompileError({"M=zero"}, {"Zero=1"}), "<compiled>") << "Z and z are one letter too";
    EXPECT_EQ(CompileError({"M=abcdefghijklmnopqrstuvwxyz"}, {"ABCDEFGHIJKLMNOPQRSTUVWXYZ=1"}), "<compiled>");
    // Names and values are taken as written, blanks included: "GetBus " is another name than
    // "GetBus", and in the next check "$00 " is no number.
    EXPECT_EQ(CompileError({"M=GetBus"}, {"GetBus =$00"}),
              "Line 0 - Macro: M\rError: Unknown identifier: GetBus\rIn item: GetBus.");
    EXPECT_EQ(CompileError({"M=GetBus"}, {"GetBus=$00 "}),
              "Line 0 - Macro: M\rError: Invalid value: $00 \rIn item: GetBus.");
    // A word's value must be a number; it is not looked up as a further word.
    EXPECT_EQ(CompileError({"M=A"}, {"A=B", "B=1"}), "Line 0 - Macro: M\rError: Invalid value: B\rIn item: A.");
    // A word with an empty value counts as unknown.
    EXPECT_EQ(CompileError({"M=A"}, {"A="}), "Line 0 - Macro: M\rError: Unknown identifier: A\rIn item: A.");
    EXPECT_EQ(CompileError({"M=Read-RAM"}, {"Read-RAM=$02"}), "<compiled>");
    // Text that starts with a digit is read as a number, never looked up.
    EXPECT_EQ(CompileError({"M=1Mode"}), "Line 0 - Macro: M\rError: Invalid value: 1Mode\rIn item: 1Mode.");

    TMacro m;
    m.Compile({"M=GetBus"}, {"GetBus=$05", "getbus=$06"});
    EXPECT_EQ(m.Items[0][0].Values[0], 5) << "the first of two equal names counts";
    // The width goes by the length of the value's text: up to three characters make one byte, four
    // or more make two. " $00" has four.
    m.Compile({"M=GetBus"}, {"GetBus= $00"});
    EXPECT_EQ(m.Items[0][0].Widths[0], 2) << "a blank before the value widens the word";
}

TEST(MacroCompile, WorkedExampleItems)
{
    TMacro m;
    m.Compile(HelpMacros, HelpWords);
    EXPECT_EQ(m.Names[2], "Get_64_Bytes");
    const TItem &a = m.Items[2][0];
    EXPECT_EQ(a.WordCount, 1);
    EXPECT_EQ(a.Iters, 1);
    EXPECT_EQ(a.Values[0], 0);
    EXPECT_EQ(a.Widths[0], 1);
    EXPECT_EQ(a.Offsets[0], 0);
    // The offset is added per iteration, so the three frames carry addresses $C000, $C040 and
    // $C080.
    const TItem &b = m.Items[2][1];
    EXPECT_EQ(b.Iters, 3);
    EXPECT_EQ(b.WordCount, 2);
    EXPECT_EQ(b.Values[0], 2);
    EXPECT_EQ(b.Widths[0], 1);
    EXPECT_EQ(b.Values[1], 0xC000);
    EXPECT_EQ(b.Widths[1], 2);
    EXPECT_EQ(b.Offsets[1], 0x40);
    // The item after the last one is clear, which is how the end of a macro is told.
    EXPECT_TRUE(m.Items[2][2].IsClear());

    const TItem &d = m.Items[3][1];
    EXPECT_EQ(d.WordCount, 7);
    EXPECT_EQ(d.Widths[0], 1);
    // Word 0 is the mode; words 1 to 6 start at addresses 0 to 5 and step by 6. The second
    // iteration thus covers 6 to 11, and three iterations cover 0 to 17 without a gap.
    for (int k = 1; k < 7; ++k) {
        EXPECT_EQ(d.Widths[k], 2);
        EXPECT_EQ(d.Offsets[k], 6);
        EXPECT_EQ(d.Values[k], k - 1);
    }
}

struct ItemCase {
    const char *macro;
    int32_t iters;
    int32_t wordCount;
    int32_t width0;
};

TEST(MacroCompile, CountsWidthsAndShapes)
{
    // An iteration count of 0, written ":0" or ":*", stands for endless; without a count it is 1.
    // Widths follow the text, not the value: "256" has three characters and gets one byte, "$0FF"
    // has four and gets two. An item without words has width -1 in its first slot.
    const ItemCase cases[] = {
        {"M=$01", 1, 1, 1},      {"M=$01:0", 0, 1, 1},    {"M=$01:*", 0, 1, 1},
        {"M=$01:BlockIters", 3, 1, 1},                    {"M=()", 1, 0, -1},
        {"M=$FF", 1, 1, 1},      {"M=256", 1, 1, 1},      {"M=$0FF", 1, 1, 2},
        {"M=1000", 1, 1, 2},     {"M=$0000", 1, 1, 2},    {"M=BlockStart", 1, 1, 2},
        {"M=($02~$03)", 1, 2, 1},
        {"M=(0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31)", 1, 32, 1},
    };
    for (const auto &c : cases) {
        TMacro m;
        m.Compile({c.macro}, HelpWords);
        EXPECT_EQ(m.Items[0][0].Iters, c.iters) << c.macro;
        EXPECT_EQ(m.Items[0][0].WordCount, c.wordCount) << c.macro;
        EXPECT_EQ(m.Items[0][0].Widths[0], c.width0) << c.macro;
    }
    EXPECT_EQ(CompileError({"M=$01:5:7"}), "Line 0 - Macro: M\rError: Invalid value: 5:7\rIn item: $01:5:7.")
        << "the count is everything after the first colon";

    TMacro m;
    m.Compile({"M="}, HelpWords);
    EXPECT_EQ(m.Names[0], "M");
    EXPECT_TRUE(m.Items[0][0].IsClear()) << "an empty macro has no items";
}

TEST(MacroCompile, EveryCompileStartsFromAClearTable)
{
    TMacro m;
    m.Compile({"A=1,2,3", "B=4"}, {});
    // Shorter both ways, with fewer items and fewer macros, so leftovers in the row and in the
    // next row would show.
    m.Compile({"A=1"}, {});
    EXPECT_FALSE(m.Items[0][0].IsClear());
    EXPECT_TRUE(m.Items[0][1].IsClear());
    EXPECT_TRUE(m.Items[0][2].IsClear());
    EXPECT_TRUE(m.Names[1].empty());
    EXPECT_TRUE(m.Items[1][0].IsClear());
}

TEST(MacroCompile, TableAfterAFailedCompile)
{
    TMacro m;
    m.Compile({"A=1", "B=2", "C=3"}, {});
    // The fault is in the third item of B. Items are stored as they are compiled, so those before
    // it stay; the table does not go back to the earlier compile, whose C is gone too.
    EXPECT_THROW(m.Compile({"A=1", "B=2,3,x,4", "C=3"}, {}), EMacro);
    EXPECT_EQ(m.Names[0], "A");
    EXPECT_FALSE(m.Items[0][0].IsClear());
    EXPECT_EQ(m.Names[1], "B");
    EXPECT_FALSE(m.Items[1][0].IsClear());
    EXPECT_FALSE(m.Items[1][1].IsClear());
    EXPECT_TRUE(m.Items[1][2].IsClear()) << "the failing item is left clear";
    EXPECT_TRUE(m.Items[1][3].IsClear());
    EXPECT_TRUE(m.Names[2].empty());
    EXPECT_TRUE(m.Items[2][0].IsClear());
}

TEST(MacroCompile, OnlyTheFirst1024CharactersCount)
{
    // The limit covers the text after "M=": "$01" and 1021 blanks are 1024 characters. In the
    // second case 1020 blanks leave room for four more.
    TMacro m;
    // The 1025th character would be an unmatched ")".
    m.Compile({"M=$01" + std::string(1021, ' ') + ")"}, {});
    EXPECT_EQ(m.Items[0][0].Values[0], 1);
    // The cut falls inside a number: "$0123" becomes "$012".
    m.Compile({"M=" + std::string(1020, ' ') + "$0123"}, {});
    EXPECT_EQ(m.Items[0][0].Values[0], 0x12);
}

// The cut counts characters and never splits one, so the message the user
// sees holds whole characters only.
TEST(MacroCompile, TheCutKeepsWholeCharacters)
{
    // 1024 characters in 1025 bytes: the ")" is the 1024th character.
    EXPECT_EQ(CompileError({"M=\xC3\xA9" + std::string(1022, ' ') + ")"}),
              "Line 0 - Macro: M\rError: Syntax error: Unmatched ')' at charcter: 1024.");
    // The 1024th character is two bytes long; the cut keeps it whole.
    EXPECT_EQ(CompileError({"Caf\xC3\xA9=" + std::string(1023, ' ') + "\xC3\xA9x"}),
              "Line 0 - Macro: Caf\xC3\xA9\rError: Invalid value: \xC3\xA9\rIn item: \xC3\xA9.");
    // The 1023 blanks make the four-byte character the 1024th, so it stays whole and the x is cut.
    EXPECT_EQ(CompileError({"M=" + std::string(1023, ' ') + "\xF0\x9F\x98\x80x"}),
              "Line 0 - Macro: M\rError: Invalid value: \xF0\x9F\x98\x80\rIn item: \xF0\x9F\x98\x80.");
}

TEST(MacroCompile, LimitsAreRefusedInsideTheTable)
{
    Lines many;
    // M0 to M31 fill the 32 rows; M32, at index 32, is the first refused.
    for (int i = 0; i < 33; ++i)
        many.push_back("M" + std::to_string(i) + "=1");
    EXPECT_EQ(CompileError(many), "Line 32 - Macro: M32\rError: Too many macros: at most 32 macro lines fit.");

    std::string items = "M=";
    for (int i = 0; i < 33; ++i)
        items += std::to_string(i) + ",";
    EXPECT_EQ(CompileError({items}),
              "Line 0 - Macro: M\rError: Too many items: at most 32 items fit in one macro\rIn item: 32.");

    std::string words = "M=(";
    for (int i = 0; i < 33; ++i)
        words += (i ? "," : "") + std::to_string(i);
    words += ")";
    // The message also quotes the long item, so just the part that names the limit is looked for.
    const std::string err = CompileError({words});
    EXPECT_NE(err.find("Too many words: at most 32 words fit in one item"), std::string::npos) << err;

    // Exactly 32 items still fit, and the comma after the last one adds no empty item.
    std::string full = "M=";
    for (int i = 0; i < 32; ++i)
        full += std::to_string(i) + ",";
    TMacro m;
    // Every line has the name M: equal names are accepted and each line gets its own row.
    Lines lines(32, full);
    m.Compile(lines, {});
    // The last cell of a full table, 32 macros of 32 items.
    EXPECT_EQ(m.Items[31][31].Values[0], 31);
}

TEST(MaskSeparators, MasksOnlyInsideParentheses)
{
    EXPECT_EQ(TMacro::MaskSeparators("$01,($02,$03):5,$04", ',', '~'), "$01,($02~$03):5,$04");
    // Swapping the two characters undoes the masking, here for text that holds no other "~" in
    // parentheses.
    EXPECT_EQ(TMacro::MaskSeparators("($02~$03)", '~', ','), "($02,$03)");
    EXPECT_EQ(TMacro::MaskSeparators("(1,2", ',', '~'), "(1~2") << "an open ( at the end is no error here";
    EXPECT_THROW(TMacro::MaskSeparators("((", ',', '~'), EMacro);
}

} // namespace
