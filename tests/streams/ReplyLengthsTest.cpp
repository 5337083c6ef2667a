// Reply lengths: the section LENGTHS read from a profile, and which replies
// it refuses.
#include "IniFile.h"
#include "MemoryIniStorage.h"
#include "ReplyLengths.h"

#include <gtest/gtest.h>

namespace {

// A profile in memory: its section LENGTHS read as a front end reads it.
TReplyLengths FromProfile(const std::string &text, const std::string &path = "/p/vs.ald")
{
    // The text is stored under the same path the TIniFile is then opened with, so no file on disk
    // is needed. The path matters too: a profile without a stream name is reported by its file
    // name, "/p/vs.ald" giving "the profile vs.ald".
    MemoryIniStorage storage;
    storage.Files[path] = text;
    return ReadReplyLengths(TIniFile(path, storage));
}

// Each row is read through FromProfile and compared entry by entry, in the order of the section's
// lines. Hex and decimal mix freely, with spaces ignored: " 1/$02 = 139 " is mode 1, message 2,
// length $8B. A line without "/" leaves the message empty, which stands for the whole mode.
TEST(ReplyLengthLines, ProfilesWithAndWithoutTheSection)
{
    const struct {
        const char *name;
        std::string profile;
        std::vector<TReplyLength> want;
        std::string source;
    } cases[] = {
        {"per message, in any number form",
         "[STREAM]\nName=A274\n[LENGTHS]\n; GM's data list\n$01/0=$92\n 1/$02 = 139 \n$01/4=0x83\n",
         {{1, 0, 0x92}, {1, 2, 0x8B}, {1, 4, 0x83}},
         "stream A274"},
        {"every message of a mode", "[LENGTHS]\n$01=$95\n$0A=$56\n", {{1, std::nullopt, 0x95}, {10, std::nullopt, 0x56}},
         "the profile vs.ald"},
        {"no section: nothing is checked", "[STREAM]\nName=A100\n[VALUES]\nA=$01, 0\n", {}, "stream A100"},
        // The store's rules: an empty value is no line, a repeated name counts once.
        {"empty and repeated lines", "[LENGTHS]\n$01/0=\n$01/1=$84\n$01/1=$99\n", {{1, 1, 0x84}}, "the profile vs.ald"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TReplyLengths lengths = FromProfile(c.profile);
        // Fatal on purpose: the loop below indexes Defs() by the wanted entries, so a shorter
        // result would be read past its end.
        ASSERT_EQ(lengths.Size(), c.want.size());
        for (std::size_t i = 0; i < c.want.size(); ++i) {
            EXPECT_EQ(lengths.Defs()[i].Mode, c.want[i].Mode) << i;
            EXPECT_EQ(lengths.Defs()[i].Message, c.want[i].Message) << i;
            EXPECT_EQ(lengths.Defs()[i].Length, c.want[i].Length) << i;
        }
        EXPECT_EQ(lengths.Source, c.source);
        // The check built from the lengths converts to false when there are none, so a caller can
        // tell from it whether there is anything to check.
        EXPECT_EQ(static_cast<bool>(ReplyLengthCheck(lengths)), !c.want.empty()) << "a run without lengths checks nothing";
    }
}

TEST(ReplyLengthLines, BadLinesAreReportedAsTheCompilerReportsAMacro)
{
    // Shared by the two cases outside the range: $192 is 402, above 255, and -1 is below 0.
    const std::string NumberRule = "The length must be a number from 0 to 255 (the reply's length byte)";
    const struct {
        Lines lines;
        std::string message;
    } cases[] = {
        // Malformed.
        {{"$01/0"}, "Line 0 - Length: $01/0\rError: Not a valid length.\r\rEach length must be of the form: "
                    "Mode/Message=Length."},
        {{"$01/0="}, "Line 0 - Length: $01/0\rError: A length needs the reply's length byte after the \"=\"."},
        {{"Message0=$92"}, "Line 0 - Length: Message0\rError: The mode must be a number from 0 to 255."},
        {{"$01/x=$92"},
         "Line 0 - Length: $01/x\rError: The message after the \"/\" must be a number from 0 to 255."},
        {{"$01/0=$192"}, "Line 0 - Length: $01/0\rError: " + NumberRule + "\rIn item: $192."},
        {{"$01/0=-1"}, "Line 0 - Length: $01/0\rError: " + NumberRule + "\rIn item: -1."},
        {{"$01/0=60 bytes"}, "Line 0 - Length: $01/0\rError: One length per line: the reply's length byte "
                             "alone\rIn item: bytes."},
        {{"$01/0=$92, $84"}, "Line 0 - Length: $01/0\rError: One length per line: the reply's length byte "
                             "alone\rIn item: $84."},
        // Duplicate: one message written two ways, or stated alone and with its whole mode.
        {{"$01/0=$92", "1/$00=$92"}, "Line 1 - Length: 1/$00\rError: The replies of mode 1 message 0 are given a "
                                     "length by line 0."},
        {{"$01=$95", "$01/2=$8B"}, "Line 1 - Length: $01/2\rError: Every reply of mode 1 is given a length by line 0."},
        {{"$01/2=$8B", "$02=$56", "$01=$95"},
         "Line 2 - Length: $01\rError: The replies of mode 1 message 2 are given a length by line 0."},
    };
    for (const auto &c : cases) {
        TReplyLengths lengths;
        // A good line is compiled first, so that the Empty() check after the failure also proves
        // the earlier lengths are dropped, not just that the bad lines add none.
        lengths.Compile({"$0A=$56"});
        try {
            lengths.Compile(c.lines);
            // Not fatal, so a case that fails to throw still lets the remaining cases run.
            ADD_FAILURE() << "no error for " << c.lines.back();
        } catch (const ELength &e) {
            EXPECT_EQ(e.what(), c.message);
        }
        EXPECT_TRUE(lengths.Empty()) << "nothing kept after a failure: " << c.lines.back();
    }
}

// An empty reason means the reply is accepted. The length for mode 10 names no message, so it
// holds for message 3 as well as for a reply without one. Mode 1 is stated per message, so its
// message 5, or a reply without a message, passes with whatever length it has.
TEST(ReplyLengthCheck, RefusesOnlyAStatedReplyOfAnotherLength)
{
    TReplyLengths lengths;
    lengths.Compile({"$01/0=$92", "$01/1=$84", "$0A=$56"});
    // Compile gets bare lines with no profile behind them, so the name that ends each refusal is
    // set by hand.
    lengths.Source = "stream A274";
    const struct {
        uint8_t mode;
        std::optional<uint8_t> message;
        uint8_t length;
        std::string why;
    } cases[] = {
        {1, 0, 0x92, ""},
        {1, 1, 0x84, ""},
        {1, 0, 0x84, "Reply length $84 is not the $92 of mode 1 message 0 in stream A274"},
        {1, 1, 0x95, "Reply length $95 is not the $84 of mode 1 message 1 in stream A274"},
        {10, 3, 0x57, "Reply length $57 is not the $56 of mode 10 in stream A274"},
        {10, std::nullopt, 0x56, ""},
        // Not stated: taken as it comes.
        {1, 5, 0x60, ""},
        {1, std::nullopt, 0x60, ""},
        {8, std::nullopt, 0x57, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(lengths.Check(c.mode, c.message, c.length), c.why)
            << int(c.mode) << "/" << (c.message ? int(*c.message) : -1) << " " << int(c.length);
}

} // namespace
