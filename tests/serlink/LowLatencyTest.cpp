// Low-latency mode through a faked driver: the library's ioctl for the
// serial settings is replaced, everything else runs on a pseudo-terminal.
#include <gtest/gtest.h>

#include <cerrno>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <vector>

#include "PortFixture.h"
#include "lowlatency.h"

using namespace serlink;

namespace {

// A driver's serial settings and what was asked of them.
struct FakeDriver {
    bool hasMode = true;      // false: TIOCGSERIAL fails (ENOTTY)
    bool refusesSet = false;  // TIOCSSERIAL fails (EPERM)
    serial_struct settings{};
    std::vector<int> flagsWritten;
    int gets = 0;
};
FakeDriver g_driver;

int FakeIoctl(int, unsigned long request, void *arg)
{
    auto *s = static_cast<serial_struct *>(arg);
    if (request == TIOCGSERIAL) {
        ++g_driver.gets;
        if (!g_driver.hasMode) {
            errno = ENOTTY;
            return -1;
        }
        *s = g_driver.settings;
        return 0;
    }
    if (request == TIOCSSERIAL) {
        if (g_driver.refusesSet) {
            errno = EPERM;
            return -1;
        }
        // Everything but the flags must come back as the driver gave it.
        const serial_struct &had = g_driver.settings;
        EXPECT_EQ(s->type, had.type);
        EXPECT_EQ(s->baud_base, had.baud_base);
        EXPECT_EQ(s->close_delay, had.close_delay);
        EXPECT_EQ(s->custom_divisor, had.custom_divisor);
        EXPECT_EQ(s->closing_wait, had.closing_wait);
        g_driver.settings = *s;
        g_driver.flagsWritten.push_back(s->flags);
        return 0;
    }
    ADD_FAILURE() << "unexpected request " << request;
    errno = EINVAL;
    return -1;
}

class LowLatencyTest : public PortTest {
protected:
    void SetUp() override
    {
        PortTest::SetUp();
        g_driver = FakeDriver{};
        g_driver.settings.type = PORT_16550A;
        g_driver.settings.baud_base = 115200;
        g_driver.settings.close_delay = 50;
        g_driver.settings.flags = ASYNC_SKIP_TEST;
        saved_ = g_serialIoctl;
        g_serialIoctl = FakeIoctl;
    }
    void TearDown() override
    {
        PortTest::TearDown();
        g_serialIoctl = saved_;
    }

private:
    SerialIoctl saved_ = nullptr;
};

TEST_F(LowLatencyTest, SwitchedOnAtOpenAndBackOffAtClose)
{
    ASSERT_EQ(scInit(kPort, kMode), 0) << errText;
    ASSERT_EQ(g_driver.flagsWritten.size(), 1u);
    EXPECT_EQ(g_driver.flagsWritten[0], ASYNC_SKIP_TEST | ASYNC_LOW_LATENCY);

    // Someone changes another flag while the port is open: that stays.
    g_driver.settings.flags |= ASYNC_SPD_HI;
    ASSERT_EQ(scDone(), 0);
    ASSERT_EQ(g_driver.flagsWritten.size(), 2u);
    EXPECT_EQ(g_driver.flagsWritten[1], ASYNC_SKIP_TEST | ASYNC_SPD_HI);
}

TEST_F(LowLatencyTest, OpeningAnotherPortPutsTheFirstBack)
{
    Pty second;
    map.Map(2, second.slavePath());
    ASSERT_EQ(scInit(kPort, kMode), 0) << errText;
    ASSERT_EQ(scInit(2, kMode), 0) << errText;
    // On for the first, off for it, on for the second (one fake driver plays both).
    EXPECT_EQ(g_driver.flagsWritten, (std::vector<int>{ASYNC_SKIP_TEST | ASYNC_LOW_LATENCY, ASYNC_SKIP_TEST,
                                                       ASYNC_SKIP_TEST | ASYNC_LOW_LATENCY}));
    ASSERT_EQ(scDone(), 0);
    EXPECT_EQ(g_driver.settings.flags, ASYNC_SKIP_TEST);
}

TEST_F(LowLatencyTest, AlreadyOnIsLeftOnAtClose)
{
    g_driver.settings.flags |= ASYNC_LOW_LATENCY;
    ASSERT_EQ(scInit(kPort, kMode), 0) << errText;
    ASSERT_EQ(scDone(), 0);
    EXPECT_TRUE(g_driver.flagsWritten.empty());
    EXPECT_EQ(g_driver.settings.flags, ASYNC_SKIP_TEST | ASYNC_LOW_LATENCY);
}

// A driver without the mode, or one that refuses it, changes no result and
// no text: the open succeeds, the failure on record stays, and a later
// failure's system text is its own.
TEST_F(LowLatencyTest, DriverWithoutTheModeIsNoFailure)
{
    struct Case { const char *name; bool hasMode; bool refusesSet; } cases[] = {
        {"no such mode", false, false},
        {"refused", true, true},
    };
    for (const Case &c : cases) {
        g_driver.hasMode = c.hasMode;
        g_driver.refusesSet = c.refusesSet;
        scDone();
        errno = EXDEV;
        ASSERT_EQ(scDone(), -1) << c.name;
        const std::string before = errText;

        EXPECT_EQ(scInit(kPort, kMode), 0) << c.name;
        EXPECT_EQ(errCode, 20000) << c.name;
        EXPECT_EQ(std::string(errText), before) << c.name;
        EXPECT_EQ(scDone(), 0) << c.name;
        EXPECT_GE(g_driver.gets, 1) << c.name;
        EXPECT_TRUE(g_driver.flagsWritten.empty()) << c.name;
    }
}

TEST_F(LowLatencyTest, RefusalLeavesErrnoAsItWas)
{
    g_driver.hasMode = false;
    errno = EXDEV;
    EXPECT_FALSE(EnterLowLatency(pty.slave()));
    EXPECT_EQ(errno, EXDEV);
    g_driver.hasMode = true;
    g_driver.refusesSet = true;
    EXPECT_FALSE(EnterLowLatency(pty.slave()));
    EXPECT_EQ(errno, EXDEV);
    LeaveLowLatency(pty.slave());
    EXPECT_EQ(errno, EXDEV);
}

// The real ioctl on a pseudo-terminal: no such mode, no harm.
TEST(LowLatencyReal, PseudoTerminalHasNoSuchMode)
{
    Pty pty;
    errno = EXDEV;
    EXPECT_FALSE(EnterLowLatency(pty.slave()));
    EXPECT_EQ(errno, EXDEV);
}

} // namespace
