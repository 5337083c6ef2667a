#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>
#ifndef _WIN32
#include <cerrno>
#include <cstdio>
#include <unistd.h>
#endif

#include "Exclusive.h"
#include "PortFixture.h"
#include "SystemError.h"

namespace {

using namespace tty;

const char *const kNotInitialised = "Com port is not initialised, call scInit() first.";
const char *const kCannotOpen = "Can't create connection to com port.";
const char *const kCannotBuild = "Can't build Device Control Block.";

// --- No port open ---------------------------------------------------------

TEST(NoPort, EveryCallNeedingOneFailsWith20000AndTheThreadsError)
{
    unsigned char buf[8] = {};
    struct Case { const char *name; std::function<int()> call; } cases[] = {
        {"scDone", [] { return scDone(); }},
        {"scRead", [&] { return scRead(buf, 5); }},
        {"scWrite", [&] { return scWrite(buf, 5); }},
        {"scTimeOut", [] { return scTimeOut(5, 1, 10); }},
        {"scPurge", [] { return scPurge(); }},
        {"scDrain", [] { return scDrain(50, 100); }},
    };
    scDone();
    int sysErrors[] = {sys::kNotFound, sys::kAccessDenied};
    for (const Case &c : cases) {
        for (int sysError : sysErrors) {
            sys::SetThreadError(sysError);
            EXPECT_EQ(c.call(), -1) << c.name;
            EXPECT_EQ(errCode, 20000) << c.name;
            EXPECT_EQ(scErrCode(), 20000) << c.name;
            EXPECT_EQ(std::string(errText), PortTest::Expected(kNotInitialised, sysError)) << c.name;
            EXPECT_EQ(scErrText(), errText) << c.name;
        }
    }
}

// --- Opening --------------------------------------------------------------

using OpenTest = PortTest;

TEST_F(OpenTest, LastFailureOutlivesLaterSuccesses)
{
    scDone();   // no port: records 20000
    const std::string text = errText;
    ASSERT_EQ(errCode, 20000);

    ASSERT_EQ(scInit(kPort, kMode), 0);
    unsigned char frame[] = {0xF4, 0x56, 0x00};
    EXPECT_EQ(scWrite(frame, 3), 3);
    EXPECT_EQ(scTimeOut(0, 0, 1), 0);
    EXPECT_EQ(scDone(), 0);

    EXPECT_EQ(scErrCode(), 20000);
    EXPECT_EQ(std::string(scErrText()), text);
}

TEST_F(OpenTest, PortThatNamesNoDeviceLeavesNoPortOpen)
{
    map.Map(2, "/nonexistent/brivano-no-such-device");
    struct Case { int port; int sysErrno; };
    std::vector<Case> cases = {
        {2, sys::kNotFound},     // a map entry pointing nowhere
        {0, sys::kNotFound},
        {-7, sys::kNotFound},
    };
#ifndef _WIN32
    // Something that is not a terminal (a Windows port is a serial device or nothing).
    TempDir tmp;
    std::string notTerminal = tmp.path() + "/plain-file";
    std::ofstream(notTerminal) << "not a tty";
    map.Map(3, notTerminal);
    cases.push_back({3, ENOTTY});
#endif
    for (const Case &c : cases) {
        EXPECT_EQ(scInit(c.port, kMode), -1) << "port " << c.port;
        EXPECT_EQ(errCode, 20003) << "port " << c.port;
        EXPECT_EQ(std::string(errText), Expected(kCannotOpen, c.sysErrno)) << "port " << c.port;
        unsigned char buf[5];
        EXPECT_EQ(scRead(buf, 5), -1) << "port " << c.port;
        EXPECT_EQ(errCode, 20000) << "port " << c.port;
    }
}

#ifndef _WIN32
// Another user on the machine must not choose the device this user (or root
// with this user's HOME) opens: the map is followed only when it is the
// caller's own, or root's, all the way.
TEST_F(OpenTest, MapOfAnotherUserIsNotFollowed)
{
    const std::string ports = map.dir();
    const std::string brivano = ports.substr(0, ports.rfind('/'));
    const uid_t me = geteuid(), stranger = 65534;
    struct Case {
        std::string path;
        bool link;   // true: the folder moved away and a link put in its place; false: given away
    } cases[] = {
        {ports, true},
        {brivano, true},
        {map.EntryPath(kPort), false},
        {ports, false},
        {brivano, false},
    };
    for (const Case &c : cases) {
        const std::string moved = c.path + ".real";
        if (c.link) {
            ASSERT_EQ(std::rename(c.path.c_str(), moved.c_str()), 0);
            ASSERT_EQ(symlink(moved.c_str(), c.path.c_str()), 0);
        } else if (me != 0 || lchown(c.path.c_str(), stranger, stranger) != 0) {
            continue;   // only root can give things away here
        }
        EXPECT_EQ(scInit(kPort, kMode), -1) << c.path;
        EXPECT_EQ(errCode, 20003) << c.path;
        EXPECT_EQ(std::string(errText), Expected(kCannotOpen, EACCES)) << c.path;
        EXPECT_EQ(scDone(), -1) << c.path;   // nothing was left open
        if (c.link) {
            unlink(c.path.c_str());
            std::rename(moved.c_str(), c.path.c_str());
        } else {
            lchown(c.path.c_str(), me, me);
        }
        EXPECT_EQ(scInit(kPort, kMode), 0) << c.path << ": " << errText;
        scDone();
    }
}

// Nor past the entry: a link of another user's on the way to the terminal
// lets that user lead the port to any device later.
TEST_F(OpenTest, AnotherUsersLinkPastTheEntryIsNotFollowed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a link away here";
    TempDir other;
    const std::string link = other.path() + "/tty";
    ASSERT_EQ(symlink(pty.slavePath().c_str(), link.c_str()), 0);
    map.Map(kPort, link);
    ASSERT_EQ(scInit(kPort, kMode), 0) << "the user's own link: " << errText;
    scDone();
    ASSERT_EQ(lchown(link.c_str(), 65534, 65534), 0);
    EXPECT_EQ(scInit(kPort, kMode), -1);
    EXPECT_EQ(errCode, 20003);
    EXPECT_EQ(std::string(errText), Expected(kCannotOpen, EACCES));
    EXPECT_EQ(scDone(), -1);   // nothing was left open
}
#endif

TEST_F(OpenTest, HoldsThePortForItselfUntilDone)
{
    if (!SecondOpenerRefused())
        GTEST_SKIP() << kSharedUnderWine;
    ASSERT_EQ(scInit(kPort, kMode), 0);
    EXPECT_TRUE(KeptFromOthers(kPort, pty));

    ASSERT_EQ(scDone(), 0);
    EXPECT_TRUE(OpenToOthers(kPort, pty));
}

TEST_F(OpenTest, RefusesAPortSomeoneElseHolds)
{
    if (!SecondOpenerRefused())
        GTEST_SKIP() << kSharedUnderWine;
    for (const OtherOpener &other : OtherOpeners()) {
        OtherHold held = other.take(kPort, pty);
        ASSERT_TRUE(held.taken()) << other.how;
        EXPECT_EQ(scInit(kPort, kMode), -1) << other.how;
        EXPECT_EQ(errCode, 20003) << other.how;
        EXPECT_EQ(std::string(errText), Expected(kCannotOpen, sys::kBusy)) << other.how;
        EXPECT_EQ(scDone(), -1) << other.how;   // nothing was left open
    }
    EXPECT_EQ(scInit(kPort, kMode), 0);
}

TEST_F(OpenTest, OpeningAgainReleasesThePortHeldBefore)
{
    Pty second;
    map.Map(2, second.slavePath());
    ASSERT_EQ(scInit(kPort, kMode), 0);
    ASSERT_EQ(scInit(2, kMode), 0);

    EXPECT_TRUE(OpenToOthers(kPort, pty));
    if (SecondOpenerRefused()) {
        EXPECT_TRUE(KeptFromOthers(2, second));
    }
    ASSERT_EQ(scDone(), 0);
    EXPECT_EQ(scDone(), -1);
}

// --- Line settings --------------------------------------------------------

// A pseudo-terminal keeps eight data bits and no parity whatever it is told
// (there is no wire); what it keeps of the parity kind, the stop bits and the
// rate is checked here, the full encoding in the parts tests.
struct LineCase {
    const char *mode;
    unsigned baud;
    unsigned parityKind;   // PARODD, CMSPAR as wanted
    bool moreStopBits;     // CSTOPB
    bool standardRate;     // one of the rates every system knows by name
};
void PrintTo(const LineCase &c, std::ostream *os) { *os << '"' << c.mode << '"'; }

class LineTest : public PortTest, public ::testing::WithParamInterface<LineCase> {
protected:
    // The device starts at 4800 bits/s with two stop bits, cooked, with
    // every flow control and hang-up on close.
    void SetUp() override
    {
        PortTest::SetUp();
        TtyState s = pty.Tty();
        s.cflag = (s.cflag & ~kCLOCAL) | kCSTOPB | kCRTSCTS | kHUPCL;
        s.iflag |= kIXON | kIXOFF | kIXANY | kICRNL;
        s.lflag |= kICANON | kECHO | kISIG;
        s.oflag |= kOPOST;
        s.ospeed = 4800;
        pty.SetTty(s);
    }
};

TEST_P(LineTest, AppliesTheModeRawWithoutFlowControl)
{
    const LineCase &c = GetParam();
    if (!c.standardRate && sys::UnderWine())
        GTEST_SKIP() << "Wine sets a rate it has no name for as 38400";
    ASSERT_EQ(scInit(kPort, c.mode), 0) << errText;
    TtyState s = pty.Tty();

    EXPECT_EQ(s.ospeed, c.baud);
    EXPECT_EQ(s.ispeed, c.baud);
    EXPECT_EQ(s.cflag & (kPARODD | kCMSPAR), c.parityKind);
    EXPECT_EQ((s.cflag & kCSTOPB) != 0, c.moreStopBits);

    EXPECT_EQ(s.cflag & (kCREAD | kCLOCAL), kCREAD | kCLOCAL);
    EXPECT_EQ(s.cflag & (kHUPCL | kCRTSCTS), 0u);
    // Wine leaves IXANY as it was, which does nothing while IXON is off.
    const unsigned anyRestarts = sys::UnderWine() ? 0 : kIXANY;
    EXPECT_EQ(s.iflag & (kIXON | kIXOFF | anyRestarts | kICRNL), 0u);
    EXPECT_EQ(s.lflag & (kICANON | kECHO | kISIG), 0u);
    EXPECT_EQ(s.oflag & kOPOST, 0u);
}

const LineCase kLines[] = {
    {"Baud=8192 Parity=N Data=8 Stop=1", 8192, 0, false, false},
    {"Baud=3400 Parity=E Data=7 Stop=2", 3400, 0, true, false},
    {"Baud=7200 Parity=O Data=6 Stop=1.5", 7200, kPARODD, true, false},
    {"Baud=14400 Parity=M Data=8 Stop=1", 14400, kPARODD | kCMSPAR, false, false},
    {"Baud=75 Parity=S Data=5 Stop=1", 75, kCMSPAR, false, true},
    // The same kinds at rates every system knows.
    {"Baud=2400 Parity=E Data=7 Stop=2", 2400, 0, true, true},
    {"Baud=1200 Parity=O Data=6 Stop=1.5", 1200, kPARODD, true, true},
    {"Baud=19200 Parity=M Data=8 Stop=1", 19200, kPARODD | kCMSPAR, false, true},
    // What the text does not name stays as the device had it.
    {"Parity=N", 4800, 0, true, true},
    {"Baud=115200", 115200, 0, true, true},
    // Flow control and modem lines asked for are switched off all the same.
    {"9600,n,8,1,x", 9600, 0, false, true},
    {"COM1: baud=19200 xon=on octs=on rts=hs dtr=hs", 19200, 0, true, true},
};
INSTANTIATE_TEST_SUITE_P(Table, LineTest, ::testing::ValuesIn(kLines));

class BadModeTest : public LineTest {};

TEST_F(BadModeTest, TextThatCannotBeReadKeepsThePortOpenAndUnchanged)
{
    const char *texts[] = {"Parity=", "Baud=9600 Parity=X", " Baud=9600", "Data=4", "9600,n,8,1 Stop=2", ""};
    for (const char *text : texts) {
        const TtyState before = pty.Tty();
        EXPECT_EQ(scInit(kPort, text), -1) << text;
        EXPECT_EQ(errCode, 20007) << text;
        EXPECT_EQ(std::string(errText), Expected(kCannotBuild, sys::kInvalidArgument)) << text;

        const TtyState after = pty.Tty();
        EXPECT_EQ(after.ospeed, before.ospeed) << text;
        EXPECT_EQ(after.cflag, before.cflag) << text;
        EXPECT_EQ(after.lflag, before.lflag) << text;
        if (SecondOpenerRefused()) {
            EXPECT_TRUE(KeptFromOthers(kPort, pty)) << text;
        }
        EXPECT_EQ(scDone(), 0) << text;
    }
}

// A text that does not fit the 128-byte mode copy is refused before the open.
TEST_F(BadModeTest, TooLongTextIsRefusedWithNoPortOpen)
{
    std::string fits = "Baud=9600" + std::string(127 - 9, ' ');
    ASSERT_EQ(fits.size(), 127u);
    EXPECT_EQ(scInit(kPort, fits.c_str()), 0);
    EXPECT_EQ(scDone(), 0);

    std::string tooLong = fits + " ";
    struct Case { const char *name; const char *text; } cases[] = {
        {"128 characters", tooLong.c_str()},
        {"null", nullptr},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(scInit(kPort, c.text), -1) << c.name;
        EXPECT_EQ(errCode, 20007) << c.name;
        EXPECT_EQ(std::string(errText), Expected(kCannotBuild, sys::kInvalidArgument)) << c.name;
        EXPECT_TRUE(OpenToOthers(kPort, pty)) << c.name;
        EXPECT_EQ(scDone(), -1) << c.name;
        EXPECT_EQ(errCode, 20000) << c.name;
    }
}

// --- Transfers that fail at once ------------------------------------------

using TransferTest = PortTest;

TEST_F(TransferTest, CountsOfZeroOrLessTransferNothing)
{
    ASSERT_EQ(scInit(kPort, kMode), 0);
    ASSERT_EQ(scTimeOut(-1, 0, 0), -1);   // a failure on record, which must stay
    pty.Send({1, 2, 3});
    unsigned char buf[4] = {9, 9, 9, 9};
    for (int count : {0, -1, INT_MIN}) {
        EXPECT_EQ(scRead(buf, count), 0) << count;
        EXPECT_EQ(scRead(nullptr, count), 0) << count;
        EXPECT_EQ(scWrite(buf, count), 0) << count;
    }
    EXPECT_EQ(errCode, 20009);
    EXPECT_EQ(buf[0], 9);
    EXPECT_TRUE(pty.Receive(100).empty());
}

TEST_F(TransferTest, NullBufferIsAFailure)
{
    ASSERT_EQ(scInit(kPort, kMode), 0);
    EXPECT_EQ(scRead(nullptr, 3), -1);
    EXPECT_EQ(errCode, 20001);
    EXPECT_EQ(std::string(errText), Expected("Can't read from COM port.", sys::kBadBuffer));
    EXPECT_EQ(scWrite(nullptr, 3), -1);
    EXPECT_EQ(errCode, 20002);
    EXPECT_EQ(std::string(errText), Expected("Can't write to COM port.", sys::kBadBuffer));
}

TEST_F(TransferTest, OtherSideClosedIsAFailureNotAnEmptyRead)
{
    ASSERT_EQ(scInit(kPort, kMode), 0);
    ASSERT_EQ(scTimeOut(0, 0, 3000), 0);   // bounds the test should the read wait
    pty.CloseMaster();

    unsigned char buf[5] = {};
    // Wine shows a read no hang-up: it ends by its time-out with nothing.
    if (!sys::UnderWine()) {
        EXPECT_EQ(scRead(buf, 5), -1);
        EXPECT_EQ(errCode, 20001);
        EXPECT_EQ(std::string(errText), Expected("Can't read from COM port.", sys::kDeviceGone));
    }
    EXPECT_EQ(scWrite(buf, 5), -1);
    EXPECT_EQ(errCode, 20002);
    EXPECT_EQ(std::string(errText), Expected("Can't write to COM port.", sys::kDeviceGone));
    EXPECT_EQ(scDone(), 0);
}

TEST_F(TransferTest, WritesReachTheLineAndReadsGetWhatArrives)
{
    ASSERT_EQ(scInit(kPort, kMode), 0);
    const unsigned char frame[] = {0xF4, 0x56, 0x00, 0xB6, 0x0A, 0x0D};   // no newline mapping
    ASSERT_EQ(scWrite(frame, 6), 6);
    EXPECT_EQ(pty.Receive(2000), std::vector<unsigned char>(frame, frame + 6));

    pty.Send({0x0D, 0x0A, 0x03, 0x11, 0x13, 0x7F});   // no echo, signals or XON/XOFF
    unsigned char buf[6] = {};
    ASSERT_EQ(scTimeOut(0, 0, 5000), 0);
    ASSERT_EQ(scRead(buf, 6), 6);
    EXPECT_EQ(std::vector<unsigned char>(buf, buf + 6), (std::vector<unsigned char>{0x0D, 0x0A, 0x03, 0x11, 0x13, 0x7F}));
    EXPECT_TRUE(pty.Receive(100).empty());
}

TEST_F(TransferTest, BytesLeftFromBeforeTheOpenAreNotRead)
{
    pty.Send({0x0A, 0xF4, 0x56, 0x00, 0xB6});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));   // let the terminal take them in before the open
    ASSERT_EQ(scInit(kPort, kMode), 0);
    ASSERT_EQ(scTimeOut(0, 0, 200), 0);
    unsigned char buf[5] = {};
    EXPECT_EQ(scRead(buf, 5), 0) << "a fresh port starts with empty queues";
    pty.Send({0x42});
    ASSERT_EQ(scTimeOut(0, 0, 5000), 0);
    EXPECT_EQ(scRead(buf, 1), 1);
    EXPECT_EQ(buf[0], 0x42);
}

// --- Keeping in step with the line ---------------------------------------

TEST_F(TransferTest, PurgeThrowsAwayWhatWaitsNotWhatComesLater)
{
    ASSERT_EQ(scInit(kPort, kMode), 0);
    ASSERT_EQ(scTimeOut(0, 0, 5000), 0);
    pty.Send({0xF4, 0x58, 0x01, 0x11});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));   // let them arrive
    const unsigned char request[] = {0xF4, 0x57, 0x01, 0x00, 0xB4};
    ASSERT_EQ(scWrite(request, 5), 5);
    EXPECT_EQ(scPurge(), 0);
    EXPECT_EQ(pty.Receive(2000), std::vector<unsigned char>(request, request + 5)) << "what was sent still goes";
    pty.Send({0x42});
    unsigned char buf[4] = {};
    ASSERT_EQ(scRead(buf, 1), 1);
    EXPECT_EQ(buf[0], 0x42);
}

// Bytes keep coming for a while, then stop: the drain takes them all, ends
// once the line is quiet, and leaves the caller's time-outs in force.
TEST_F(TransferTest, DrainReadsUntilTheLineGoesQuiet)
{
    ASSERT_EQ(scInit(kPort, kMode), 0);
    ASSERT_EQ(scTimeOut(0, 0, 5000), 0);
    std::thread chatter([this] {
        for (int i = 0; i < 10; ++i) {
            pty.Send({static_cast<unsigned char>(i), 0x55});
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const int drained = scDrain(200, 10000);
    chatter.join();
    EXPECT_EQ(drained, 20);

    std::thread late([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        pty.Send({0x42});
    });
    unsigned char buf[1] = {};
    EXPECT_EQ(scRead(buf, 1), 1) << "the read waits by the caller's time-outs again, not the drain's";
    late.join();
    EXPECT_EQ(buf[0], 0x42);
}

TEST_F(TransferTest, DrainEndsAtItsLimitOnALineThatNeverGoesQuiet)
{
    ASSERT_EQ(scInit(kPort, kMode), 0);
    std::atomic<bool> done{false};
    std::thread chatter([&] {
        while (!done) {
            pty.Send({0x55});
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const int drained = scDrain(100, 300);
    done = true;
    chatter.join();
    EXPECT_GT(drained, 0);

    const int before = errCode;
    EXPECT_EQ(scDrain(0, 100), -1);
    EXPECT_EQ(errCode, 20001);
    EXPECT_EQ(scDrain(10, -1), -1);
    EXPECT_NE(before, 20001);
}

// --- Port paths -----------------------------------------------------------

TEST_F(PortTest, PortPathShowsWhereAPortLeadsAndRecordsNothing)
{
    char buf[512];
    std::string entry = map.DevicePath(kPort);
    EXPECT_EQ(scPortPath(kPort, buf, sizeof buf), static_cast<int>(entry.size()));
    EXPECT_EQ(std::string(buf), entry);

    scDone();   // 20000
    char small[8] = "unused";
    struct Case { int port; char *buf; int size; } failing[] = {
        {kPort, small, static_cast<int>(sizeof small)},
        {kPort, buf, static_cast<int>(entry.size())},   // no room for the terminator
        {0, buf, 512},
        {-1, buf, 512},
        {kPort, nullptr, 512},
        {kPort, buf, 0},
    };
    for (const Case &c : failing)
        EXPECT_EQ(scPortPath(c.port, c.buf, c.size), -1) << c.port << " " << c.size;
    EXPECT_STREQ(small, "unused");
    EXPECT_EQ(errCode, 20000);
}

// --- Checksums ------------------------------------------------------------

TEST(Checksum, AddsAndChecksTheTwosComplementByte)
{
    struct Case { std::vector<unsigned char> run; unsigned char sum; } cases[] = {
        {{0xF4, 0x56, 0x00}, 0xB6},
        {{}, 0x00},
        {{0x00}, 0x00},
        {{0x01}, 0xFF},
        {{0xFF, 0xFF, 0xFF}, 0x03},
        {std::vector<unsigned char>(300, 0x80), 0x00},
    };
    for (const Case &c : cases) {
        std::vector<unsigned char> buf = c.run;
        buf.push_back(0xEE);
        const unsigned n = static_cast<unsigned>(c.run.size());
        EXPECT_EQ(scAddChkSum(buf.data(), n), static_cast<int>(n) + 1);
        EXPECT_EQ(buf[n], c.sum);
        EXPECT_EQ(scChkSum(buf.data(), n + 1), 1);
        buf[n] ^= 0x01;
        EXPECT_EQ(scChkSum(buf.data(), n + 1), 0);
    }
    const unsigned char frame[] = {0xF4, 0x56, 0x00, 0xB6};
    EXPECT_EQ(scChkSum(frame, 3), 0);
    EXPECT_EQ(scChkSum(frame, 0), 1);
    EXPECT_EQ(scAddChkSum(nullptr, 3), -1);
    EXPECT_EQ(scChkSum(nullptr, 0), 1);
}

} // namespace
