#pragma once
// A fixture with a pseudo-terminal mapped as port 1.  The library's one port
// is global to the process, so every test starts and ends with none open.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "PtyPort.h"
#include "serlink.h"

class PortTest : public ::testing::Test {
public:
    // errText as it must read after a failure with that table text and system error.
    static std::string Expected(const char *tableText, int sysError);

protected:
    static constexpr int kPort = 1;
    static constexpr const char *kMode = "Baud=8192 Parity=N Data=8 Stop=1";

    void SetUp() override
    {
        scDone();
        map.Map(kPort, pty.slavePath());
    }
    void TearDown() override { scDone(); }

    PortMap map;
    Pty pty;
};

// Polls until `done` holds; the bound only guards against a hang.
template <typename Done>
bool WaitUntil(Done done)
{
    for (int i = 0; i < 20000; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return false;
}
