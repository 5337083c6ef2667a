// scCancel: a read with every time-out off (it would wait for ever) ends
// when another thread or a signal handler cancels it, later reads end at
// once, and the next scInit waits again.  Only a broken cancel makes these
// tests wait: CTest's time-out is the bound.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <thread>

#include "PortFixture.h"
#include "SystemError.h"

namespace {

class CancelTest : public PortTest {
protected:
    void SetUp() override
    {
        PortTest::SetUp();
        ASSERT_EQ(scInit(kPort, kMode), 0) << errText;
        ASSERT_EQ(scTimeOut(-1, 0, 0), -1);   // an older failure on record, which must stay
        ASSERT_EQ(scTimeOut(0, 0, 0), 0);     // wait for ever
    }

    // Reads 3 bytes on another thread after one has arrived; `whileWaiting`
    // runs once the library has taken that byte and waits for more.
    template <typename Then>
    int ReadOneOfThree(Then whileWaiting, unsigned char *buf)
    {
        pty.Send({0xF4});
        int got = -2;
        std::thread reader([&] { got = scRead(buf, 3); });
        EXPECT_TRUE(WaitUntil([&] { return pty.WaitingAtSlave() == 0; }));
        whileWaiting();
        reader.join();
        return got;
    }
};

TEST_F(CancelTest, FromAnotherThreadEndsAReadThatWaitsForEver)
{
    unsigned char buf[3] = {};
    EXPECT_EQ(ReadOneOfThree([] { EXPECT_EQ(scCancel(), 0); }, buf), 1);
    EXPECT_EQ(buf[0], 0xF4);
    EXPECT_EQ(errCode, 20009) << "a cancel is no failure";
}

// Every read after a cancel ends at once with what is there, until the next scInit.
TEST_F(CancelTest, LaterReadsEndAtOnceWithWhatIsThere)
{
    ASSERT_EQ(scCancel(), 0);
    unsigned char buf[3] = {};
    EXPECT_EQ(scRead(buf, 3), 0);
    pty.Send({1, 2});
    ASSERT_TRUE(WaitUntil([&] { return pty.WaitingAtSlave() == 2; }));
    EXPECT_EQ(scRead(buf, 3), 2);
    EXPECT_EQ(buf[1], 2);
    EXPECT_EQ(errCode, 20009) << "a cancel is no failure";
}

#ifndef _WIN32
TEST_F(CancelTest, FromASignalHandlerKeepsErrno)
{
    struct sigaction sa {};
    struct sigaction old {};
    sa.sa_handler = [](int) { scCancel(); };
    sigemptyset(&sa.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR2, &sa, &old), 0);
    unsigned char buf[3] = {};
    errno = ERANGE;
    EXPECT_EQ(ReadOneOfThree([] { raise(SIGUSR2); }, buf), 1);
    sigaction(SIGUSR2, &old, nullptr);
    errno = ERANGE;
    EXPECT_EQ(scCancel(), 0);
    EXPECT_EQ(errno, ERANGE);
}
#endif

TEST_F(CancelTest, TheNextScInitWaitsAgain)
{
    ASSERT_EQ(scCancel(), 0);
    ASSERT_EQ(scInit(kPort, kMode), 0) << errText;
    ASSERT_EQ(scTimeOut(0, 0, 0), 0);
    unsigned char buf[3] = {};
    // A cancel still pending would end the read with the first byte.
    EXPECT_EQ(ReadOneOfThree([&] { pty.Send({2, 3}); }, buf), 3);
    EXPECT_EQ(buf[2], 3);
}

} // namespace
