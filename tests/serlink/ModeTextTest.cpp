#include <gtest/gtest.h>

#include <ostream>

#include "modetext.h"

using namespace serlink;

namespace {

// What the old positional form sets besides the line: no handshake, XON/XOFF
// ("x") or hardware handshake ("p").
ModeSettings OldForm(ModeSettings m, char suffix = 0)
{
    bool hw = suffix == 'p';
    m.xon = suffix == 'x';
    m.dsrOutputFlow = hw;
    m.ctsOutputFlow = hw;
    m.dtr = hw ? LineControl::Handshake : LineControl::On;
    m.rts = hw ? LineControl::Handshake : LineControl::On;
    return m;
}

struct Readable {
    const char *text;
    ModeSettings expected;
};
void PrintTo(const Readable &c, std::ostream *os) { *os << '"' << c.text << '"'; }

class ModeTextReads : public ::testing::TestWithParam<Readable> {};

TEST_P(ModeTextReads, GivesTheSettingsAskedFor)
{
    ModeSettings got;
    ASSERT_TRUE(ParseModeText(GetParam().text, got));
    EXPECT_EQ(got, GetParam().expected);
}

const Readable kReadable[] = {
    // The program's own texts.
    {"Baud=8192 Parity=N Data=8 Stop=1", {.baud = 8192, .parity = Parity::None, .dataBits = 8, .stopBits = StopBits::One}},
    {"Baud=3400 Parity=E Data=7 Stop=2", {.baud = 3400, .parity = Parity::Even, .dataBits = 7, .stopBits = StopBits::Two}},
    {"Baud=7200 Parity=O Data=6 Stop=1.5", {.baud = 7200, .parity = Parity::Odd, .dataBits = 6, .stopBits = StopBits::OneHalf}},
    {"Baud=14400 Parity=M Data=5 Stop=1", {.baud = 14400, .parity = Parity::Mark, .dataBits = 5, .stopBits = StopBits::One}},
    // Keys and letters in any case; any rate; short forms of the classic rates.
    {"bAuD=75 pArItY=s", {.baud = 75, .parity = Parity::Space}},
    {"BAUD=115200", {.baud = 115200}},
    {"baud=4294967295", {.baud = 4294967295u}},
    {"Baud=0009600", {.baud = 9600}},
    {"Baud=96", {.baud = 9600}},
    {"Baud=19", {.baud = 19200}},
    {"Baud=11", {.baud = 110}},
    {"parity=e", {.parity = Parity::Even}},
    {"Data=8", {.dataBits = 8}},
    {"Stop=2", {.stopBits = StopBits::Two}},
    // Blanks between and after settings; the last of a repeated key counts.
    {"Baud=9600   Parity=N  ", {.baud = 9600, .parity = Parity::None}},
    {"Baud=9600 Baud=4800", {.baud = 4800}},
    // The device prefix.
    {"COM1: Baud=9600", {.baud = 9600}},
    {"com12:baud=9600", {.baud = 9600}},
    {"COM3 Parity=N", {.parity = Parity::None}},
    // The other keys of the mode command, with their values.
    {"to=on xon=OFF odsr=on octs=off idsr=on",
     {.endlessTimeout = true, .xon = false, .dsrOutputFlow = true, .ctsOutputFlow = false, .dsrSensitivity = true}},
    {"dtr=hs rts=tg", {.dtr = LineControl::Handshake, .rts = LineControl::Toggle}},
    {"DTR=off RTS=On", {.dtr = LineControl::Off, .rts = LineControl::On}},
    // The old positional form; an empty field keeps the setting.
    {"9600,n,8,1", OldForm({.baud = 9600, .parity = Parity::None, .dataBits = 8, .stopBits = StopBits::One})},
    {"96,E,7,2", OldForm({.baud = 9600, .parity = Parity::Even, .dataBits = 7, .stopBits = StopBits::Two})},
    {"COM2:8192,m,8,1.5", OldForm({.baud = 8192, .parity = Parity::Mark, .dataBits = 8, .stopBits = StopBits::OneHalf})},
    {"COM2: 8192", OldForm({.baud = 8192})},
    {"19200", OldForm({.baud = 19200})},
    {",o,,2", OldForm({.parity = Parity::Odd, .stopBits = StopBits::Two})},
    {"9600,n,8,1,x", OldForm({.baud = 9600, .parity = Parity::None, .dataBits = 8, .stopBits = StopBits::One}, 'x')},
    {"9600,n,8,1,P ", OldForm({.baud = 9600, .parity = Parity::None, .dataBits = 8, .stopBits = StopBits::One}, 'p')},
    // Blanks around the items of the old form, as the mode command allows.
    {"96, n, 8, 1", OldForm({.baud = 9600, .parity = Parity::None, .dataBits = 8, .stopBits = StopBits::One})},
    {"9600 ,e , 7 ,2", OldForm({.baud = 9600, .parity = Parity::Even, .dataBits = 7, .stopBits = StopBits::Two})},
    {"9600,  n,8,  1.5 ,  x  ", OldForm({.baud = 9600, .parity = Parity::None, .dataBits = 8, .stopBits = StopBits::OneHalf}, 'x')},
    {"COM1: 8192, n, 8, 1", OldForm({.baud = 8192, .parity = Parity::None, .dataBits = 8, .stopBits = StopBits::One})},
    {"9600, n", OldForm({.baud = 9600, .parity = Parity::None})},
    {"9600, , 8", OldForm({.baud = 9600, .dataBits = 8})},
    {"9600,n,8,1, ", OldForm({.baud = 9600, .parity = Parity::None, .dataBits = 8, .stopBits = StopBits::One})},
};
INSTANTIATE_TEST_SUITE_P(Table, ModeTextReads, ::testing::ValuesIn(kReadable));

class ModeTextRefuses : public ::testing::TestWithParam<const char *> {};

TEST_P(ModeTextRefuses, AndLeavesTheSettingsAlone)
{
    const ModeSettings before{.baud = 1234, .parity = Parity::Odd, .dataBits = 6};
    ModeSettings got = before;
    EXPECT_FALSE(ParseModeText(GetParam(), got));
    EXPECT_EQ(got, before);
}

const char *const kRefused[] = {
    // Nothing to read.
    "", "COM1:", "COM1: ",
    // A leading blank, a missing or empty value, a blank or tab where a value belongs.
    " Baud=9600", "Parity=", "Baud=9600 Parity=", "Baud=", "=9600", "Baud =9600", "Baud= 9600",
    "Baud=9600\tParity=N", "Baud=9600,Parity=N", "Baud=9600 Parity",
    // Unknown keys and values.
    "Speed=9600", "Baud=9600 Retry=e", "Baud=96oo", "Baud=-9600", "Baud=+9600", "Baud=0",
    "Baud=4294967296", "Baud=99999999999999999999", "Parity=X", "Parity=NO", "Parity=None",
    "Data=4", "Data=9", "Data=", "Stop=3", "Stop=1.0", "Stop=0", "Stop=15", "to=yes", "xon=1",
    "dtr=tg", "rts=toggle",
    // A malformed device prefix.
    "COM0: Baud=9600", "COM1Baud=9600", "COM1;Baud=9600",
    // The two forms mixed, or a positional text gone wrong.
    "9600,n,8,1 Parity=E", "Baud=9600 9600,n,8,1", "9600,n,8,1,z", "9600,n,8,1,x,",
    "9600,n,4,1", "9600,q", "0,n,8,1", "hello",
    // Blanks go around items, never inside one or in place of a comma; the
    // text still may not begin with one, and a tab is no blank.
    "96 00,n,8,1", "9600 n 8 1", "9600,n,8 1", "9600,n,8,1 .5", " 9600, n, 8, 1", "9600,\tn,8,1",
    "9600, n, 8, 1, x, ",
};
INSTANTIATE_TEST_SUITE_P(Table, ModeTextRefuses, ::testing::ValuesIn(kRefused));

struct Applied {
    const char *text;
    LineSettings expected;
};
void PrintTo(const Applied &c, std::ostream *os) { *os << '"' << c.text << '"'; }

class ModeTextApplies : public ::testing::TestWithParam<Applied> {};

// The device had 4800 7E2 with every flow control on.
TEST_P(ModeTextApplies, OnTopOfTheDevicesSettings)
{
    LineSettings line{4800, Parity::Even, 7, StopBits::Two, true, true, true};
    ModeSettings mode;
    ASSERT_TRUE(ParseModeText(GetParam().text, mode));
    ApplyMode(mode, line);
    EXPECT_EQ(line, GetParam().expected);
}

const Applied kApplied[] = {
    {"Baud=8192 Parity=N Data=8 Stop=1", {8192, Parity::None, 8, StopBits::One, false, false, false}},
    {"Parity=M", {4800, Parity::Mark, 7, StopBits::Two, false, false, false}},
    {"Stop=1.5", {4800, Parity::Even, 7, StopBits::OneHalf, false, false, false}},
    // 110 bits per second means two stop bits unless the text says otherwise.
    {"Baud=110 Stop=1", {110, Parity::Even, 7, StopBits::One, false, false, false}},
    {"Baud=11", {110, Parity::Even, 7, StopBits::Two, false, false, false}},
    // Flow control only where the text asks for it.
    {"xon=on", {4800, Parity::Even, 7, StopBits::Two, false, true, true}},
    {"octs=on", {4800, Parity::Even, 7, StopBits::Two, true, false, false}},
    {"rts=hs", {4800, Parity::Even, 7, StopBits::Two, true, false, false}},
    {"9600,n,8,1,p", {9600, Parity::None, 8, StopBits::One, true, false, false}},
};
INSTANTIATE_TEST_SUITE_P(Table, ModeTextApplies, ::testing::ValuesIn(kApplied));

} // namespace
