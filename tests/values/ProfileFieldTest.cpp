// One reader of quoted profile fields for [VALUES] and [CODES]: a line the
// store would cut, a NUL and an unclosed quote are refused in both, with the
// same words, where each section read them differently before.
#include "Codes.h"
#include "IniFile.h"
#include "ProfileField.h"
#include "Values.h"

#include "MemoryIniStorage.h"

#include <gtest/gtest.h>

namespace {

// A quoted item of `length` characters, quotes included.
std::string QuotedOf(std::size_t length) { return "\"" + std::string(length - 2, 'A') + "\""; }

// What each section's compiler says of its one line, read from a profile
// file as a run reads it; "" when it reads the line.
template <typename Section, typename Error>
std::string Compiled(const std::string &sectionName, const std::string &line, Section &section)
{
    MemoryIniStorage storage;
    storage.Files["/p/vs.ald"] = "[" + sectionName + "]\n" + line + "\n";
    Lines lines = sectionName == ValuesSection ? ReadValueLines(TIniFile("/p/vs.ald", storage))
                                               : ReadCodeLines(TIniFile("/p/vs.ald", storage));
    try {
        section.Compile(lines);
    } catch (const Error &e) {
        return e.what();
    }
    return "";
}

TEST(ProfileFields, ValuesAndCodesRefuseTheSameFaultsWithTheSameWords)
{
    const std::string tooLong = "The line is longer than the 2047 characters a profile value may hold.";
    const struct {
        std::string item;     // the last item of a line of each section
        std::string reason;   // after "Error: "; "" when the line reads
    } cases[] = {
        {"\"ENGINE RUNNING", "The double quote is not closed\rIn item: \"ENGINE RUNNING."},
        {"\"SAYS \"\"HI\"\"", "The double quote is not closed\rIn item: \"SAYS \"\"HI\"\"."},
        {"\"ENGINE RUNNING\"", ""},
        // The longest a profile value holds reads whole; one more would be cut.
        {QuotedOf(2047 - 9), ""},
        {QuotedOf(2048 - 9), tooLong},
        {QuotedOf(2100), tooLong},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.item.substr(0, 40));
        // Both lines hold 9 characters before the item after the "=".
        TValues values;
        const std::string value = Compiled<TValues, EValue>(ValuesSection, "T=$01,3,X, " + c.item, values);
        TCodes codes;
        const std::string code = Compiled<TCodes, ECode>(CodesSection, "12=$01,3.0, " + c.item, codes);
        EXPECT_EQ(value, c.reason.empty() ? "" : "Line 0 - Value: T\rError: " + c.reason);
        EXPECT_EQ(code, c.reason.empty() ? "" : "Line 0 - Code: 12\rError: " + c.reason);
        if (c.reason.empty()) {
            // Read whole: the text as written, without its quotes.
            const std::string text = c.item.substr(1, c.item.size() - 2);
            ASSERT_EQ(values.Size(), 1u);
            EXPECT_EQ(values.Defs()[0].Unit, text);
            ASSERT_EQ(codes.Size(), 1u);
            EXPECT_EQ(codes.Defs()[0].Text, text);
        }
    }
}

TEST(ProfileFields, ANulIsRefusedWhereverItStands)
{
    const struct {
        std::string line;
        std::string message;
    } cases[] = {
        {std::string("12=$01/0, 13.0, \"ENGINE\0RUNNING\"", 31),
         "Line 0 - Code: 12\rError: The line holds a NUL character."},
        {std::string("12=$01/0, 13.0, ENGINE\0", 23), "Line 0 - Code: 12\rError: The line holds a NUL character."},
    };
    for (const auto &c : cases) {
        TCodes codes;
        try {
            codes.Compile({c.line});
            ADD_FAILURE() << "a NUL read as part of a description";
        } catch (const ECode &e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // The reader itself, for any section: the reason alone, and the item only where one is at fault.
    EXPECT_THROW(ReadProfileFields(std::string("N=1,\0", 5)), EProfileField);
    try {
        ReadProfileFields("N=1, \"open");
        ADD_FAILURE();
    } catch (const EProfileField &e) {
        EXPECT_EQ(ProfileFieldMessage("Head: ", e), "Head: The double quote is not closed\rIn item: \"open.");
    }
    EXPECT_EQ(ReadProfileFields("N=1, \"a, b\", c"), (std::vector<std::string>{"1", "a, b", "c"}));
    EXPECT_EQ(ReadProfileFields("no equals sign"), std::vector<std::string>{});
}

}  // namespace
