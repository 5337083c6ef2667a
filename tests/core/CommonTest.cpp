/*
 * Pins down the text rules that the rest of the program builds on: reading numbers, splitting
 * comma lists, looking up name=value lines and preparing messages for display. Most tests walk a
 * table of inputs and expected results, and print the input when a row fails. The functions are
 * called directly with no shared state, so rows can be added or reordered freely.
 */
#include "Common.h"

#include <gtest/gtest.h>

namespace {

struct NumberCase {
    const char *text;
    bool ok;
    int32_t value;
};

TEST(NumberText, ReadsEveryFormAndRefusesTheRest)
{
    // Decimal text must fit the signed 32-bit range, but hexadecimal text is taken as a 32-bit
    // pattern. So 2147483648 is refused while $80000000 gives INT32_MIN and $FFFFFFFF gives -1. A
    // leading zero does not mean octal: 010 is 10.
    const NumberCase cases[] = {
        {"0", true, 0},
        {"10", true, 10},
        {"010", true, 10},
        {"+7", true, 7},
        {"-7", true, -7},
        {"   42", true, 42},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"$0a", true, 10},
        {"$FF", true, 255},
        {"x1f", true, 31},
        {"X1F", true, 31},
        {"0x10", true, 16},
        {"0X10", true, 16},
        {"$7FFFFFFF", true, 2147483647},
        {"$80000000", true, INT32_MIN},
        {"$FFFFFFFF", true, -1},
        {"$00000000FF", true, 255},      // leading zeros carry no value
        {"$100000000", false, 0},        // 33 bits
        {"", false, 0},
        {"   ", false, 0},
        {"\t5", false, 0},               // only the blank is skipped
        {"5 ", false, 0},                // nothing may follow
        {"5x", false, 0},
        {"+", false, 0},
        {"-", false, 0},
        {"$", false, 0},
        {"0x", false, 0},
        {"-$10", false, 0},              // no sign before a prefix
        {"+0x10", false, 0},
        {"$G1", false, 0},
        {"1.5", false, 0},
        {"- 5", false, 0},
        {"0", true, 0},
    };
    for (const auto &c : cases) {
        // A marker that no row expects, so a failed read that still wrote to v is noticed.
        int32_t v = 12345;
        EXPECT_EQ(ParseNumberText(c.text, v), c.ok) << '"' << c.text << '"';
        if (c.ok)
            EXPECT_EQ(v, c.value) << '"' << c.text << '"';
        else
            EXPECT_EQ(v, 12345) << "a failed read leaves the value alone: " << c.text;
    }
}

TEST(NumberText, IntOrDefault)
{
    EXPECT_EQ(IntOrDefault("", 20), 20);
    EXPECT_EQ(IntOrDefault("abc", 1), 1);
    EXPECT_EQ(IntOrDefault("$F4", 0), 244);
    EXPECT_EQ(IntOrDefault("-3", 9), -3);
    // The trailing blank makes the whole text unreadable, so the default 9 comes back and not the
    // 3.
    EXPECT_EQ(IntOrDefault("3 ", 9), 9);
}

struct ListCase {
    const char *text;
    std::vector<std::string> items;
};

TEST(CommaList, SplitsByTheRule)
{
    // A comma ends the item before it, and nothing is added for the empty text after the last one:
    // "a," has one item and "a,," has two. A run of blanks counts as one separator, and blanks
    // around a comma add no empty items.
    const ListCase cases[] = {
        {"a,b,c", {"a", "b", "c"}},
        {"a,,b", {"a", "", "b"}},
        {",a", {"", "a"}},
        {"a,", {"a"}},
        {"a,,", {"a", ""}},
        {"a b", {"a", "b"}},
        {"   ", {}},
        {"", {}},
        {"  a , b ", {"a", "b"}},
        {"\ta\nb", {"a", "b"}},
        {"a\x01" "b", {"a", "b"}},               // every code 1..32 separates
        {"\"a,b c\",d", {"a,b c", "d"}},         // quoted item keeps separators
        {"\"a\"\"b\"", {"a\"b"}},                // doubled quote stands for one
        {"\"a\"b", {"a", "b"}},                  // next item begins at once
        {"\"abc", {"ab"}},                       // unclosed: rest less its last character
        {"\"a\"\"bc", {"a\"b"}},
        {"\"", {""}},
        {"a\"b", {"a\"b"}},                      // a quote inside an item is ordinary
        {", a", {"", "a"}},
        {"a , , b", {"a", "", "b"}},
        {"(1~2),3", {"(1~2)", "3"}},
        {"\xE9t\xE9,b", {"\xE9t\xE9", "b"}},     // bytes above 127 are not separators
    };
    for (const auto &c : cases)
        EXPECT_EQ(SplitCommaList(c.text), c.items) << '"' << c.text << '"';
}

TEST(NameValueLines, LookupAndNames)
{
    // Names match without regard to case and the first match wins, so GetBus finds $01 on the
    // second line and never reaches $02 on the fourth.
    const Lines lines = {"GetBus =$00", "getbus=$01", "comment", "GETBUS=$02", "Empty=", "A=x=y"};
    EXPECT_EQ(LineName("GetBus =$00"), "GetBus ");
    EXPECT_EQ(LineName("comment"), "");
    // An empty name alone can't tell a comment from a line that starts with =, which is why
    // LineHasName exists beside LineName.
    EXPECT_FALSE(LineHasName("comment"));
    EXPECT_EQ(LookupValue(lines, "GetBus"), "$01") << "the blank is part of the first line's name";
    EXPECT_EQ(LookupValue(lines, "GetBus "), "$00");
    EXPECT_EQ(LookupValue(lines, "comment"), "") << "a line without = is never found";
    EXPECT_EQ(LookupValue(lines, "empty"), "");
    EXPECT_EQ(LookupValue(lines, "missing"), "");
    EXPECT_EQ(LookupValue(lines, "a"), "x=y") << "the value is everything after the first =";
}

} // namespace

namespace {

TEST(BoxTextTest, FullStopRule)
{
    // A stop is added when the text ends in a letter, a digit or a slash. Text that already ends
    // in a stop, an exclamation mark or a closing bracket stays as it is, and empty text stays
    // empty.
    const std::pair<const char *, const char *> cases[] = {
        {"Unable to write to ./Dashmere.ini", "Unable to write to ./Dashmere.ini."},
        {"code 7", "code 7."}, {"Done.", "Done."}, {"Really!", "Really!"}, {"(x)", "(x)"}, {"a/", "a/."}, {"", ""},
    };
    for (const auto &[message, shown] : cases)
        EXPECT_EQ(ErrorText(message), shown) << message;
}

TEST(BoxTextTest, CarriageReturnsBreakLines)
{
    // A lone carriage return becomes a line feed, but a carriage return with its line feed counts
    // as one break, so no blank line appears before "end".
    EXPECT_EQ(DisplayText("Line 1 - Macro: A\rError: x\r\rmore\r\nend\n"), "Line 1 - Macro: A\nError: x\n\nmore\nend\n");
}

} // namespace
