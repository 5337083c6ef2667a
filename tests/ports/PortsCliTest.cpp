// brivano-ports on a scratch sysfs and /dev: the devices are pseudo-terminals
// behind the names real adapters have, the port map lives in a temporary
// config folder.
#include "cli.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int code;
    std::string out;
    std::string err;
};

bool Contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

class PtyDevice {
public:
    PtyDevice()
    {
        char name[128];
        if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        path_ = name;
    }
    ~PtyDevice()
    {
        close(slave_);
        close(master_);
    }
    const std::string &path() const { return path_; }

private:
    int master_ = -1, slave_ = -1;
    std::string path_;
};

// A machine with an FTDI adapter (ttyUSB0, with a stable name), an Arduino on
// ttyACM1, a built-in port ttyS1, an empty built-in slot ttyS0 and a
// virtual console tty0.
class PortsTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/brivano-ports-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        sys_ = root_ + "/sys";
        dev_ = root_ + "/dev";
        config_ = root_ + "/config";
        mapDir_ = config_ + "/brivano/ports";
        fs::create_directories(dev_ + "/serial/by-id");
        fs::create_directories(sys_ + "/class/tty");
        fs::create_directories(sys_ + "/bus/usb-serial/drivers/ftdi_sio");
        fs::create_directories(sys_ + "/bus/usb/drivers/cdc_acm");
        fs::create_directories(sys_ + "/bus/platform/drivers/serial8250");

        UsbTty("ttyUSB0", "usb1/1-1", "1-1:1.0/ttyUSB0", "usb-serial/drivers/ftdi_sio", "0403", "6001",
               "FT232R USB UART");
        UsbTty("ttyACM1", "usb1/1-2", "1-2:1.0", "usb/drivers/cdc_acm", "2341", "0043", "Arduino Uno");
        PlatformTty("ttyS0", "0");
        PlatformTty("ttyS1", "4");
        fs::create_directories(sys_ + "/devices/virtual/tty/tty0");
        fs::create_directory_symlink("../../devices/virtual/tty/tty0", sys_ + "/class/tty/tty0");

        fs::create_symlink(usb_.path(), dev_ + "/ttyUSB0");
        fs::create_symlink(acm_.path(), dev_ + "/ttyACM1");
        fs::create_symlink(uart_.path(), dev_ + "/ttyS1");
        fs::create_symlink(uart_.path(), dev_ + "/ttyS0");
        fs::create_symlink(uart_.path(), dev_ + "/tty0");
        byId_ = dev_ + "/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K1234-if00-port0";
        fs::create_symlink("../../ttyUSB0", byId_);
        std::ofstream(dev_ + "/plain") << "not a device";

        hadConfig_ = std::getenv("XDG_CONFIG_HOME") != nullptr;
        if (hadConfig_)
            oldConfig_ = std::getenv("XDG_CONFIG_HOME");
        setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    }
    void TearDown() override
    {
        if (hadConfig_)
            setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(root_);
    }

    // A USB device folder with its numbers and an interface-level tty.
    void UsbTty(const std::string &name, const std::string &usbDevice, const std::string &interfacePath,
                const std::string &driver, const char *vendor, const char *product, const char *text)
    {
        const std::string usb = sys_ + "/devices/pci0000:00/" + usbDevice;
        const std::string device = usb + "/" + interfacePath;
        fs::create_directories(device + "/tty/" + name);
        std::ofstream(usb + "/idVendor") << vendor << "\n";
        std::ofstream(usb + "/idProduct") << product << "\n";
        std::ofstream(usb + "/product") << text << "\n";
        fs::create_directory_symlink(fs::relative(sys_ + "/bus/" + driver, device), device + "/driver");
        fs::create_directory_symlink("../../../" + fs::path(interfacePath).filename().string(),
                                     device + "/tty/" + name + "/device");
        fs::create_directory_symlink(fs::relative(device + "/tty/" + name, sys_ + "/class/tty"),
                                     sys_ + "/class/tty/" + name);
    }
    void PlatformTty(const std::string &name, const char *type)
    {
        const std::string device = sys_ + "/devices/platform/serial8250";
        const std::string tty = device + "/tty/" + name;
        fs::create_directories(tty);
        if (!fs::exists(device + "/driver"))
            fs::create_directory_symlink("../../../bus/platform/drivers/serial8250", device + "/driver");
        fs::create_directory_symlink("../../../serial8250", tty + "/device");
        std::ofstream(tty + "/type") << type << "\n";
        fs::create_directory_symlink(fs::relative(tty, sys_ + "/class/tty"), sys_ + "/class/tty/" + name);
    }

    Outcome Run(std::vector<std::string> args, bool roots = true)
    {
        if (roots)
            args.insert(args.begin(), {"--sys", sys_, "--dev", dev_});
        std::vector<const char *> argv;
        for (const auto &a : args)
            argv.push_back(a.c_str());
        std::ostringstream out, err;
        const int code = ports::run(argv, out, err);
        return {code, out.str(), err.str()};
    }
    std::string Entry(int port) const { return mapDir_ + "/com" + std::to_string(port); }
    std::string LinkOf(int port) const { return fs::read_symlink(Entry(port)).string(); }

    PtyDevice usb_, acm_, uart_;
    std::string root_, sys_, dev_, config_, mapDir_, byId_;
    bool hadConfig_ = false;
    std::string oldConfig_;
};

TEST_F(PortsTool, ListsTheDevicesWithWhatNamesThem)
{
    const Outcome r = Run({});
    EXPECT_EQ(r.code, ports::ExitOk) << r.err;
    // In name order; the empty slot ttyS0 and the console tty0 are left out.
    EXPECT_EQ(r.out, "-  " + dev_ + "/ttyACM1  cdc_acm  2341:0043 \"Arduino Uno\"  may open  port 2\n" + "-  " + dev_ +
                         "/ttyS1  serial8250  -  may open  no port\n" + byId_ + "  " + dev_ +
                         "/ttyUSB0  ftdi_sio  0403:6001 \"FT232R USB UART\"  may open  port 1\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(PortsTool, RootsComeFromTheEnvironmentToo)
{
    setenv("BRIVANO_SYS_ROOT", sys_.c_str(), 1);
    setenv("BRIVANO_DEV_ROOT", (dev_ + "/").c_str(), 1);
    const Outcome r = Run({"list"}, false);
    unsetenv("BRIVANO_SYS_ROOT");
    unsetenv("BRIVANO_DEV_ROOT");
    EXPECT_EQ(r.code, ports::ExitOk);
    EXPECT_TRUE(Contains(r.out, dev_ + "/ttyACM1  cdc_acm")) << r.out;
}

TEST_F(PortsTool, MapsThroughTheStableNameAndUnmaps)
{
    Outcome r = Run({"map", "3", "ttyUSB0"});
    ASSERT_EQ(r.code, ports::ExitOk) << r.err;
    EXPECT_EQ(LinkOf(3), byId_);
    EXPECT_EQ(r.out, "port 3 is now " + byId_ + " (" + dev_ + "/ttyUSB0)\n");

    r = Run({});
    EXPECT_TRUE(Contains(r.out, "may open  ports 1, 3\n")) << r.out;

    // No stable name: the device itself; the entry it replaces is named.
    r = Run({"map", "3", dev_ + "/ttyS1"});
    ASSERT_EQ(r.code, ports::ExitOk) << r.err;
    EXPECT_EQ(LinkOf(3), dev_ + "/ttyS1");
    EXPECT_EQ(r.out, "port 3 is now " + dev_ + "/ttyS1; it was " + byId_ + "\n");

    r = Run({"unmap", "3"});
    ASSERT_EQ(r.code, ports::ExitOk) << r.err;
    EXPECT_FALSE(fs::exists(fs::symlink_status(Entry(3))));
    EXPECT_EQ(r.out, "port 3 no longer leads to " + dev_ + "/ttyS1; it is now " + dev_ + "/ttyS2\n");

    r = Run({"unmap", "3"});
    EXPECT_EQ(r.code, ports::ExitOk);
    EXPECT_EQ(r.out, "port 3 had no map entry; nothing removed\n");
}

TEST_F(PortsTool, MapEntriesLeadingElsewhereAreListedWithWhyTheyWillNotOpen)
{
    PtyDevice simulator;
    ASSERT_EQ(Run({"map", "5", simulator.path()}).code, ports::ExitOk);
    fs::create_symlink(dev_ + "/serial/by-id/usb-gone-if00-port0", Entry(4));
    const Outcome r = Run({});
    EXPECT_TRUE(Contains(r.out, "-  " + simulator.path() + "  -  -  may open  port 5\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "-  " + dev_ + "/serial/by-id/usb-gone-if00-port0  -  -  no such device: " + dev_ +
                                    "/serial/by-id/usb-gone-if00-port0 is not there; plug that adapter in, or map "
                                    "the port again with brivano-ports  port 4\n"))
        << r.out;
}

TEST_F(PortsTool, RefusesWhatIsNoCharacterDeviceAndChangesNothing)
{
    fs::create_directories(mapDir_);
    fs::create_symlink(dev_ + "/ttyACM1", Entry(2));
    struct Case {
        const char *name;
        std::string device;
        std::string says;
    } cases[] = {
        {"plain file", dev_ + "/plain", dev_ + "/plain is not a character device; nothing changed"},
        {"folder", dev_ + "/serial", dev_ + "/serial is not a character device; nothing changed"},
        {"missing", "ttyUSB7", dev_ + "/ttyUSB7: No such file or directory; nothing changed"},
    };
    for (const Case &c : cases) {
        const Outcome r = Run({"map", "2", c.device});
        EXPECT_EQ(r.code, ports::ExitFailed) << c.name;
        EXPECT_TRUE(Contains(r.err, c.says)) << c.name << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(LinkOf(2), dev_ + "/ttyACM1") << c.name;
    }
}

TEST_F(PortsTool, WritesOnlyIntoTheUsersOwnMapFolder)
{
    // A plain file as an entry is no link: unmap leaves it.
    fs::create_directories(mapDir_);
    std::ofstream(Entry(6)) << "notes";
    Outcome r = Run({"unmap", "6"});
    EXPECT_EQ(r.code, ports::ExitFailed);
    EXPECT_TRUE(Contains(r.err, Entry(6) + " is neither a link nor a device; left alone")) << r.err;
    EXPECT_TRUE(fs::is_regular_file(Entry(6)));

    // A folder as an entry is never replaced.
    fs::create_directories(Entry(7));
    r = Run({"map", "7", "ttyUSB0"});
    EXPECT_EQ(r.code, ports::ExitFailed);
    EXPECT_TRUE(fs::is_directory(Entry(7)));

    // A map folder that belongs to someone else is not written to.
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give the folder away here";
    ASSERT_EQ(chown(mapDir_.c_str(), 4321, 4321), 0);
    r = Run({"map", "1", "ttyUSB0"});
    EXPECT_EQ(r.code, ports::ExitFailed);
    EXPECT_TRUE(Contains(r.err, "belongs to another user")) << r.err;
    EXPECT_FALSE(fs::exists(fs::symlink_status(Entry(1))));
}

TEST_F(PortsTool, BadCommandLinesExitWith2)
{
    const std::vector<std::vector<std::string>> cases = {
        {"map", "0", "ttyUSB0"}, {"map", "256", "ttyUSB0"}, {"map", "one", "ttyUSB0"}, {"map", "1"},
        {"unmap"},              {"unmap", "-1"},           {"frobnicate"},            {"--bogus"},
    };
    for (const auto &args : cases) {
        const Outcome r = Run(args);
        EXPECT_EQ(r.code, ports::ExitUsage) << args[0];
        EXPECT_FALSE(fs::exists(mapDir_ + "/com1")) << args[0];
    }
    EXPECT_EQ(Run({"map", "$2", "ttyACM1"}).code, ports::ExitOk) << "port numbers read as Brivano's fields do";
    EXPECT_EQ(Run({"--help"}).code, ports::ExitOk);
}

} // namespace
