/*
 * Pins down the texts for the library's failure numbers and how the system's text is joined to
 * them. The fixed part comes first, then a line feed and the system's own words, cut to the
 * buffer's size. Expected system texts come from sys::Text, so the comparison does not depend on
 * the platform's wording.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "SystemError.h"
#include "failure.h"

using namespace serlink;

namespace {

TEST(FailureText, EveryNumberHasItsText)
{
    // The last two rows lie just outside the range 20000 to 20009: an unknown number gives an
    // empty string, not a null pointer.
    struct Case { int code; const char *text; } cases[] = {
        {20000, "Com port is not initialised, call scInit() first."},
        {20001, "Can't read from COM port."},
        {20002, "Can't write to COM port."},
        {20003, "Can't create connection to com port."},
        {20004, "Can't setup buffers for com port."},
        {20005, "Can't read com port settings."},
        {20006, "Can't write com port settings."},
        {20007, "Can't build Device Control Block."},
        {20008, "Can't read com port timeout settings."},
        {20009, "Can't write com port timeout settings."},
        {19999, ""},
        {20010, ""},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(FailureText(c.code), c.text) << c.code;
}

TEST(FailureText, AppendsTheSystemsText)
{
    char buf[512];
    FormatFailure(buf, sizeof buf, 20001, sys::kDeviceGone);
    EXPECT_EQ(std::string(buf), "Can't read from COM port.\nWindows error: " + sys::Text(sys::kDeviceGone));
}

// The record is read back line by line (traces): the system's text ends
// without the line end Windows gives it, whatever the error.
TEST(FailureText, SystemTextHasNoLineEnd)
{
    for (const int error : {sys::kNotFound, sys::kAccessDenied, sys::kInvalidArgument, sys::kDeviceGone}) {
        char buf[512];
        FormatFailure(buf, sizeof buf, 20001, error);
        const std::string text(buf);
        // Longer than the fixed part means the system did supply words; without that the two
        // checks below would prove nothing.
        ASSERT_GT(text.size(), std::strlen("Can't read from COM port.\nWindows error: ")) << error;
        // The search starts after the first line feed, the one that belongs between the two parts.
        EXPECT_EQ(text.find_first_of("\r\n", text.find('\n') + 1), std::string::npos) << error << ": " << text;
        EXPECT_NE(text.back(), ' ') << error;
    }
}

// The system text is cut to fit; nothing is written past the capacity.
TEST(FailureText, CutsTheSystemTextToFit)
{
    const std::string head = "Com port is not initialised, call scInit() first.\nWindows error: ";
    const std::string longText(2000, 'z');
    // The head is 65 characters, so a capacity of 66 holds it and the terminator, 67 adds a single
    // 'z', 10 cuts inside the fixed text, and 1 leaves room for the terminator alone.
    struct Case { std::size_t cap; } cases[] = {{512}, {head.size() + 1}, {head.size() + 2}, {10}, {1}};
    for (const Case &c : cases) {
        // The 64 extra bytes are a guard: no expected text contains '#', so any other character
        // from the capacity on is an overrun.
        std::string buf(c.cap + 64, '#');
        FormatFailureText(buf.data(), c.cap, 20000, longText.c_str());
        std::size_t len = std::strlen(buf.c_str());
        EXPECT_EQ(len, c.cap - 1) << "capacity " << c.cap;
        EXPECT_EQ(buf.substr(0, len), (head + longText).substr(0, len)) << "capacity " << c.cap;
        EXPECT_EQ(buf.find_first_not_of('#', c.cap), std::string::npos) << "capacity " << c.cap;
    }
}

} // namespace
