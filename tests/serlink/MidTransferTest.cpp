// A device that fails part-way through a transfer: the call fails as a whole,
// whatever had moved before.  The other end goes away while the library waits
// for more, once the bytes already moved are seen to have moved.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "PortFixture.h"
#include "SystemError.h"

namespace {

const char *const kWineHangUp = "Wine ends a transfer cut off by a hang-up as if by its time-out";

class MidTransferTest : public PortTest {
protected:
    void SetUp() override
    {
        PortTest::SetUp();
        ASSERT_EQ(scInit(kPort, kMode), 0) << errText;
        ASSERT_EQ(scTimeOut(-1, 0, 0), -1);   // an older failure on record
    }
};

TEST_F(MidTransferTest, ReadThatLosesTheDeviceAfterSomeBytesFails)
{
    if (sys::UnderWine())
        GTEST_SKIP() << kWineHangUp;
    ASSERT_EQ(scTimeOut(0, 0, 20000), 0);   // only the count or a failure ends it
    pty.Send({0xF4, 0x92});
    ASSERT_TRUE(WaitUntil([&] { return pty.WaitingAtSlave() == 2; }));
    std::thread unplug([&] {
        // The two bytes have landed; once they are gone the library holds them.
        WaitUntil([&] { return pty.WaitingAtSlave() == 0; });
        pty.CloseMaster();
    });

    unsigned char buf[5] = {0, 0, 0, 0, 0};
    const int got = scRead(buf, 5);
    unplug.join();
    EXPECT_EQ(got, -1);
    EXPECT_EQ(errCode, 20001);
    EXPECT_EQ(std::string(errText), Expected("Can't read from COM port.", sys::kDeviceGone));
    EXPECT_EQ(buf[0], 0xF4) << "what arrived stays in the buffer";
    EXPECT_EQ(buf[1], 0x92);
}

TEST_F(MidTransferTest, WriteThatLosesTheDeviceAfterSomeBytesFails)
{
    if (sys::UnderWine())
        GTEST_SKIP() << kWineHangUp;
    // Far more than the terminal takes at once, so the write must wait.
    std::vector<unsigned char> bytes(200000, 0x55);
    std::thread unplug([&] {
        WaitUntil([&] { return pty.WaitingAtMaster() > 0; });
        pty.CloseMaster();
    });

    const int sent = scWrite(bytes.data(), static_cast<int>(bytes.size()));
    unplug.join();
    EXPECT_EQ(sent, -1);
    EXPECT_EQ(errCode, 20002);
    EXPECT_EQ(std::string(errText), Expected("Can't write to COM port.", sys::kDeviceGone));
}

// Ending by a time-out after some bytes is no failure: the count, and the
// failure on record stays.
TEST_F(MidTransferTest, ReadEndedByItsTimeOutsAfterSomeBytesSucceeds)
{
    ASSERT_EQ(scTimeOut(30, 0, 20000), 0);
    pty.Send({0xF4, 0x92});
    unsigned char buf[5] = {};
    EXPECT_EQ(scRead(buf, 5), 2);
    EXPECT_EQ(errCode, 20009);
}

} // namespace
