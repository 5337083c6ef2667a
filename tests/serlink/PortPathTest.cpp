#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "PtyPort.h"
#include "portpath.h"

using namespace serlink;
namespace fs = std::filesystem;

namespace {

// A map folder and a stand-in for /dev.
class PortPathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        map = tmp.path() + "/ports";
        dev = tmp.path() + "/dev";
        fs::create_directories(map);
        fs::create_directories(dev);
    }
    void Touch(const std::string &path) { std::ofstream(path).put('x'); }

    TempDir tmp;
    std::string map, dev;
};

TEST_F(PortPathTest, ResolvesByMapThenUsbThenAcmThenSerial)
{
    Touch(dev + "/target");
    fs::create_symlink(dev + "/target", map + "/com3");
    fs::create_symlink(dev + "/missing", map + "/com4");   // dangling: still the user's choice
    Touch(dev + "/ttyUSB1");
    Touch(dev + "/ttyUSB2");                              // port 3 is mapped elsewhere
    Touch(dev + "/ttyACM1");                              // port 2 has a ttyUSB1 first
    Touch(dev + "/ttyACM5");
    Touch(dev + "/ttyS5");                                // port 6 has a ttyACM5 first

    struct Case { int port; std::string expected; } cases[] = {
        {3, map + "/com3"},
        {4, map + "/com4"},
        {2, dev + "/ttyUSB1"},
        {5, dev + "/ttyS4"},
        {6, dev + "/ttyACM5"},
        {1, dev + "/ttyS0"},
        {0, ""},
        {-2, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ResolvePort(c.port, map, dev), c.expected) << "port " << c.port;
}

TEST_F(PortPathTest, WithoutMapFallsToDevices)
{
    Touch(dev + "/ttyUSB0");
    EXPECT_EQ(ResolvePort(1, "", dev), dev + "/ttyUSB0");
    EXPECT_EQ(ResolvePort(1, tmp.path() + "/no-such-folder", dev), dev + "/ttyUSB0");
}

TEST(PortMapDir, FollowsXdgConfigHomeElseHome)
{
    const char *oldXdg = std::getenv("XDG_CONFIG_HOME");
    const char *oldHome = std::getenv("HOME");
    std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";

    setenv("HOME", "/home/tester", 1);
    struct Case { const char *xdg; std::string expected; } cases[] = {
        {"/cfg", "/cfg/brivano/ports"},
        {"relative/cfg", "/home/tester/.config/brivano/ports"},   // relative values are ignored
        {"", "/home/tester/.config/brivano/ports"},
        {nullptr, "/home/tester/.config/brivano/ports"},
    };
    for (const Case &c : cases) {
        if (c.xdg)
            setenv("XDG_CONFIG_HOME", c.xdg, 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(PortMapDir(), c.expected) << (c.xdg ? c.xdg : "(unset)");
    }

    if (oldXdg) setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
    if (oldHome) setenv("HOME", savedHome.c_str(), 1); else unsetenv("HOME");
}

TEST(ComPortNumber, ReadsOnlyTheDeviceNameShape)
{
    struct Case { const char *name; int expected; } cases[] = {
        {"COM1:", 1}, {"com12:", 12}, {"CoM8:", 8}, {"COM2147483647:", 2147483647},
        {"COM0:", 0}, {"COM-1:", 0}, {"COM1", 0}, {"COM:", 0}, {"COM1:x", 0},
        {"COM2147483648:", 0}, {"LPT1:", 0}, {"", 0}, {nullptr, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ComPortNumber(c.name), c.expected) << (c.name ? c.name : "(null)");
}

} // namespace
