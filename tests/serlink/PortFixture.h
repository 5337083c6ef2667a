#pragma once
// A fixture with a pseudo-terminal mapped as port 1.  The library's one port
// is global to the process, so every test starts and ends with none open.

#include <gtest/gtest.h>

#include <string>

#include "PtyPort.h"
#include "serlink.h"

class PortTest : public ::testing::Test {
public:
    // errText as it must read after a failure with that table text and errno.
    static std::string Expected(const char *tableText, int sysErrno);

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
