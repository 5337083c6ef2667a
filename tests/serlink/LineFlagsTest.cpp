/*
 * Checks the translation between line settings and termios flags, and how far a device's real rate
 * may stray from the one asked for. Each table row is encoded on top of a cooked terminal,
 * compared with its expected flags, then decoded and compared with the row itself. The rate check
 * stands apart, on pairs of wanted and actual rates.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <termios.h>

#include "termios2.h"

using namespace serlink;

namespace {

// A terminal in cooked mode with every kind of flow control and hang-up on close.
TermFlags Cooked()
{
    TermFlags f;
    // Starting with these flags set shows that encoding clears them; from an empty start, an
    // encoder that only adds flags would pass too.
    f.iflag = BRKINT | ICRNL | IXON | IXOFF | IXANY | ISTRIP | INLCR | IGNCR | PARMRK | IMAXBEL;
    f.oflag = OPOST | ONLCR;
    f.cflag = CS7 | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | HUPCL;
    f.lflag = ICANON | ECHO | ECHOE | ECHONL | ISIG | IEXTEN;
    return f;
}

struct Case {
    LineSettings line;
    unsigned cflagLine;   // CSIZE, parity and stop bits expected
};
// GoogleTest finds this by argument lookup and names a failing row with it instead of dumping its
// bytes.
void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.line.baud << " bit/s, " << c.line.dataBits << " bits, parity " << static_cast<int>(c.line.parity)
        << ", stop " << static_cast<int>(c.line.stopBits) << ", flow " << c.line.rtsCtsFlow << c.line.xonOutput
        << c.line.xonInput;
}

class LineFlags : public ::testing::TestWithParam<Case> {};

TEST_P(LineFlags, EncodeRawWithTheLineAndDecodeBack)
{
    const Case &c = GetParam();
    TermFlags f = EncodeLine(c.line, Cooked());

    EXPECT_EQ(f.cflag & (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB), c.cflagLine);
    // HUPCL is in the mask but not in the expected value, so it must have been cleared.
    EXPECT_EQ(f.cflag & (CREAD | CLOCAL | HUPCL), unsigned{CREAD | CLOCAL});
    EXPECT_EQ((f.cflag & CRTSCTS) != 0, c.line.rtsCtsFlow);
    EXPECT_EQ((f.iflag & IXON) != 0, c.line.xonOutput);
    EXPECT_EQ((f.iflag & IXOFF) != 0, c.line.xonInput);
    EXPECT_EQ(f.iflag & (BRKINT | ICRNL | IXANY | ISTRIP | INLCR | IGNCR | PARMRK), 0u);
    EXPECT_EQ(f.oflag & OPOST, 0u);
    EXPECT_EQ(f.lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN), 0u);

    // The flags do not carry the rate here, so it is handed over separately and the round trip
    // proves nothing about it.
    LineSettings back = DecodeLine(f, c.line.baud);
    LineSettings expected = c.line;
    // CSTOPB is the only stop bit flag: 1.5 is encoded like 2 and can only come back as 2.
    if (expected.stopBits == StopBits::OneHalf)
        expected.stopBits = StopBits::Two;   // one flag serves both
    EXPECT_EQ(back, expected);
}

// Mark and space both need CMSPAR with PARENB; PARODD tells them apart, set for mark and clear for
// space.
const Case kCases[] = {
    {{8192, Parity::None, 8, StopBits::One, false, false, false}, CS8},
    {{3400, Parity::Even, 7, StopBits::Two, false, false, false}, CS7 | PARENB | CSTOPB},
    {{7200, Parity::Odd, 6, StopBits::OneHalf, false, false, false}, CS6 | PARENB | PARODD | CSTOPB},
    {{14400, Parity::Mark, 5, StopBits::One, false, false, false}, CS5 | PARENB | PARODD | CMSPAR},
    {{75, Parity::Space, 8, StopBits::One, false, false, false}, CS8 | PARENB | CMSPAR},
    {{9600, Parity::None, 8, StopBits::One, true, true, false}, CS8},
    {{9600, Parity::None, 8, StopBits::One, false, false, true}, CS8},
};
INSTANTIATE_TEST_SUITE_P(Table, LineFlags, ::testing::ValuesIn(kCases));

TEST(RateHonoured, AllowsDivisorRoundingOnly)
{
    // The limit is 2 % either way, inclusive: for 9600 that is 192, so 9408 and 9792 pass while
    // 9407 and 9793 fail. 115200 / 14 is about 8228, only 0.4 % above 8192. An actual rate of 0 is
    // refused, and 4000000000 would wrap if multiplied in 32 bits.
    struct R { unsigned wanted, actual; bool ok; } cases[] = {
        {8192, 8192, true}, {8192, 8228, true},   // a 16550 at 115200 / 14
        {9600, 9792, true}, {9600, 9408, true},   // exactly 2 %
        {9600, 9793, false}, {9600, 9407, false},
        {75, 9600, false}, {3400, 38400, false}, {8192, 0, false},
        {4000000000u, 4000000000u, true},
    };
    for (const R &r : cases)
        EXPECT_EQ(RateHonoured(r.wanted, r.actual), r.ok) << r.wanted << " -> " << r.actual;
}

} // namespace
