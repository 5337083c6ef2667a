// Values that name their message: each filled from its own message's replies.
#include "Values.h"

#include <gtest/gtest.h>

namespace {

// The form of the second item picks the kind: "5-6" is a word whose offset is its first byte, 5,
// and "2.7" is a bit. The message may be hex, like the mode.
TEST(MessageValues, TheMessageIsReadAndTheRestOfTheLineKeepsItsMeaning)
{
    TValues v;
    v.Compile({"Rpm=$01/2, 5-6, X*0.25, rpm", "Any=$01, 3", "Flag=1/$06,2.7"});
    ASSERT_EQ(v.Size(), 3u);
    const TValueDef &rpm = v.Defs()[0];
    EXPECT_EQ(rpm.Mode, 1);
    EXPECT_EQ(rpm.Message, 2);
    EXPECT_EQ(rpm.Kind, TValueKind::Word);
    EXPECT_EQ(rpm.Offset, 5);
    EXPECT_EQ(rpm.Formula, "X*0.25");
    EXPECT_EQ(rpm.Unit, "rpm");
    EXPECT_EQ(v.Defs()[1].Message, std::nullopt);
    EXPECT_EQ(v.Defs()[2].Message, 6);
    EXPECT_EQ(v.Defs()[2].Kind, TValueKind::Bit);
}

// An empty message and 256 both fail the range 0 to 255. In "/2" the message is good but the mode
// is missing, so the error names the mode.
TEST(MessageValues, ABadMessageIsNamed)
{
    const struct {
        const char *line;
        const char *message;
    } cases[] = {
        {"Rpm=$01/, 1", "Line 0 - Value: Rpm\rError: The message after the \"/\" must be a number from 0 to 255\rIn "
                        "item: $01/."},
        {"Rpm=1/256,1", "Line 0 - Value: Rpm\rError: The message after the \"/\" must be a number from 0 to 255\rIn "
                        "item: 1/256."},
        {"Rpm=/2,1", "Line 0 - Value: Rpm\rError: The mode must be a number from 0 to 255\rIn item: /2."},
    };
    for (const auto &c : cases) {
        TValues v;
        try {
            v.Compile({c.line});
            ADD_FAILURE() << "no error for " << c.line;
        } catch (const EValue &e) {
            EXPECT_EQ(e.what(), std::string(c.message));
        }
    }
}

// An LT1's messages 0 and 2 both answer mode 1; byte 0 means something else in each.
TEST(MessageValues, EachValueFromItsOwnMessageOnly)
{
    TValues v;
    v.Compile({"Coolant=$01/0, 0, X-40", "Knock=$01/2, 0", "Count=$01, 1", "Other=$02/0, 0"});
    // Message 0 gives Coolant 100-40 = 60 and message 2 gives Knock 100, both from byte 0. Count
    // names no message, so it reads 7 from byte 1 of each mode 1 reply.
    const std::vector<uint8_t> data = {100, 7};
    const struct {
        uint8_t mode;
        std::optional<uint8_t> message;
        bool matched;
        // One slot for each value in line order, empty where the reply does not fill it.
        TValueRow row;
    } cases[] = {
        {1, 0, true, {60.0, std::nullopt, 7.0, std::nullopt}},
        {1, 2, true, {std::nullopt, 100.0, 7.0, std::nullopt}},
        {1, 4, true, {std::nullopt, std::nullopt, 7.0, std::nullopt}},
        {1, std::nullopt, true, {std::nullopt, std::nullopt, 7.0, std::nullopt}},
        {2, 0, true, {std::nullopt, std::nullopt, std::nullopt, 100.0}},
        {2, 2, false, TValueRow(4)},
        {3, 0, false, TValueRow(4)},
    };
    for (const auto &c : cases) {
        // Decode must bring the row to four slots even when nothing matches, as the TValueRow(4)
        // cases check.
        TValueRow row;
        // The casts make the failure text show numbers, as a uint8_t prints as a character; -1
        // marks a reply without a message number.
        EXPECT_EQ(v.Decode(c.mode, c.message, data, row), c.matched)
            << int(c.mode) << "/" << (c.message ? int(*c.message) : -1);
        EXPECT_EQ(row, c.row) << int(c.mode) << "/" << (c.message ? int(*c.message) : -1);
    }
}

} // namespace
