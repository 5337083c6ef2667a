// brivano-ports on a scratch sysfs and /dev: the devices are pseudo-terminals
// behind the names real adapters have, the port map lives in a temporary
// config folder.
#include "cli.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <pty.h>
#include <pwd.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The exit code and both output streams of one run, kept apart so that a test can check that a
// refusal prints nothing to `out` and a success nothing to `err`.
struct Outcome {
    int code;
    std::string out;
    std::string err;
};

bool Contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// A terminal that needs no hardware. Its slave end is a character device and also a terminal, so
// it passes both checks that `map` makes before it accepts a target.
class PtyDevice {
public:
    PtyDevice()
    {
        char name[128];
        // On success both descriptors stay open until the destructor, because the slave's path
        // exists only while the master is open. A throw here leaves nothing to close, as the
        // destructor of a half-built object does not run.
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
        // mkdtemp writes the unique name over the X's in place, so this has to be a writable array
        // and not a pointer to a literal.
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

        // The two USB ttys sit at different depths. ttyUSB0 has a folder of its own below the
        // interface 1-1:1.0, while ttyACM1 hangs directly on 1-2:1.0. The folder holding idVendor
        // is therefore two levels above the first device and one above the second, and the listing
        // must find both.
        UsbTty("ttyUSB0", "usb1/1-1", "1-1:1.0/ttyUSB0", "usb-serial/drivers/ftdi_sio", "0403", "6001",
               "FT232R USB UART");
        UsbTty("ttyACM1", "usb1/1-2", "1-2:1.0", "usb/drivers/cdc_acm", "2341", "0043", "Arduino Uno");
        // The type file is all that tells these two slots apart: same driver, same parent folder,
        // and below the same terminal behind both /dev names. "0" marks the empty slot that the
        // listing leaves out.
        PlatformTty("ttyS0", "0");
        PlatformTty("ttyS1", "4");
        // Unlike the others this tty gets no `device` link and no driver, as there is no hardware
        // behind it.
        fs::create_directories(sys_ + "/devices/virtual/tty/tty0");
        fs::create_directory_symlink("../../devices/virtual/tty/tty0", sys_ + "/class/tty/tty0");

        fs::create_symlink(usb_.path(), dev_ + "/ttyUSB0");
        fs::create_symlink(acm_.path(), dev_ + "/ttyACM1");
        // One pseudo-terminal serves ttyS1, ttyS0 and tty0. The last two can be opened as well, so
        // when the listing omits them it must be because of what sysfs says and not because a node
        // is missing.
        fs::create_symlink(uart_.path(), dev_ + "/ttyS1");
        fs::create_symlink(uart_.path(), dev_ + "/ttyS0");
        fs::create_symlink(uart_.path(), dev_ + "/tty0");
        byId_ = dev_ + "/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K1234-if00-port0";
        // Relative to its own folder, so two steps up from serial/by-id reach dev_. The name leads
        // to ttyUSB0, which is itself a link to the pseudo-terminal.
        fs::create_symlink("../../ttyUSB0", byId_);
        std::ofstream(dev_ + "/plain") << "not a device";

        // An unset variable and an empty one are different things to restore, hence the separate
        // flag. The environment belongs to the whole process, so whatever is set here would leak
        // into later tests.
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
        // Links are removed without being followed, so the pseudo-terminals and anything else
        // outside root_ stay untouched.
        fs::remove_all(root_);
    }

    // A USB device folder with its numbers and an interface-level tty.
    void UsbTty(const std::string &name, const std::string &usbDevice, const std::string &interfacePath,
                const std::string &driver, const char *vendor, const char *product, const char *text)
    {
        // For ttyUSB0 `usb` ends in usb1/1-1 and `device` in usb1/1-1/1-1:1.0/ttyUSB0. The vendor,
        // product and text files go into the first, the driver link and the tty folder into the
        // second.
        const std::string usb = sys_ + "/devices/pci0000:00/" + usbDevice;
        const std::string device = usb + "/" + interfacePath;
        fs::create_directories(device + "/tty/" + name);
        std::ofstream(usb + "/idVendor") << vendor << "\n";
        std::ofstream(usb + "/idProduct") << product << "\n";
        std::ofstream(usb + "/product") << text << "\n";
        fs::create_directory_symlink(fs::relative(sys_ + "/bus/" + driver, device), device + "/driver");
        // Three steps up from device/tty/<name> is the parent of `device`, so adding the last part
        // of interfacePath comes back to `device`. For ttyACM1 that is ../../../1-2:1.0.
        fs::create_directory_symlink("../../../" + fs::path(interfacePath).filename().string(),
                                     device + "/tty/" + name + "/device");
        // fs::relative resolves links in both of its paths, so the class entry must not exist
        // before the target is worked out; the target folder was made at the top of this method.
        fs::create_directory_symlink(fs::relative(device + "/tty/" + name, sys_ + "/class/tty"),
                                     sys_ + "/class/tty/" + name);
    }
    void PlatformTty(const std::string &name, const char *type)
    {
        const std::string device = sys_ + "/devices/platform/serial8250";
        const std::string tty = device + "/tty/" + name;
        fs::create_directories(tty);
        // Every platform tty shares this one device folder, and making a link that already exists
        // throws, so only the first call makes the driver link.
        if (!fs::exists(device + "/driver"))
            fs::create_directory_symlink("../../../bus/platform/drivers/serial8250", device + "/driver");
        fs::create_directory_symlink("../../../serial8250", tty + "/device");
        std::ofstream(tty + "/type") << type << "\n";
        fs::create_directory_symlink(fs::relative(tty, sys_ + "/class/tty"), sys_ + "/class/tty/" + name);
    }

    // Calls the tool's entry point in this process, with no program name in front of the
    // arguments. With `roots` the scratch folders go before the command; without it the test must
    // give them itself, by environment or by option, or the real machine would be read.
    Outcome Run(std::vector<std::string> args, bool roots = true)
    {
        if (roots)
            args.insert(args.begin(), {"--sys", sys_, "--dev", dev_});
        // The pointers lead into the strings of `args`, so the list must be complete before this
        // loop and stay unchanged until run returns.
        std::vector<const char *> argv;
        for (const auto &a : args)
            argv.push_back(a.c_str());
        std::ostringstream out, err;
        const int code = ports::run(argv, out, err);
        return {code, out.str(), err.str()};
    }
    std::string Entry(int port) const { return mapDir_ + "/com" + std::to_string(port); }
    // Hands `path` (not what a link leads to) to kStranger.
    static void GiveAway(const std::string &path) { ASSERT_EQ(lchown(path.c_str(), kStranger, kStranger), 0) << path; }
    // Mirrors how the tool names an owner: the account name if there is one, otherwise "user
    // number 65534". Machines differ in whether kStranger has an account, so expected messages are
    // built with this.
    static std::string UserName(uid_t uid)
    {
        const passwd *p = getpwuid(uid);
        return p ? p->pw_name : "user number " + std::to_string(uid);
    }
    // Used as both user and group. It only has to differ from root and from the user running the
    // tests.
    static constexpr uid_t kStranger = 65534;
    // Reads one hop, giving the text stored in the entry and not the device at the end of the
    // chain. That lets tests tell the stable name from ttyUSB0. Throws when the entry is not a
    // link.
    std::string LinkOf(int port) const { return fs::read_symlink(Entry(port)).string(); }

    // As members these are open before SetUp links to them and close only after TearDown has
    // removed the links.
    PtyDevice usb_, acm_, uart_;
    std::string root_, sys_, dev_, config_, mapDir_, byId_;
    bool hadConfig_ = false;
    std::string oldConfig_;
};

TEST_F(PortsTool, ListsTheDevicesWithWhatNamesThem)
{
    // No map exists yet, so the port numbers expected here are the defaults: ttyUSB0 is port 1 and
    // ttyACM1 port 2, one more than the number in the name. ttyS1 gets none, since port 2 already
    // goes to ttyACM1.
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
    // The trailing slash is deliberate: the path expected below has a single slash between the
    // root and ttyACM1.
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
    // The tool was given ttyUSB0 but stores the by-id name, which goes on meaning this adapter
    // when the number in ttyUSB0 changes.
    EXPECT_EQ(LinkOf(3), byId_);
    EXPECT_EQ(r.out, "port 3 is now " + byId_ + " (" + dev_ + "/ttyUSB0)\n");

    r = Run({});
    // The entry adds to the default and does not replace it: port 1 still leads to ttyUSB0, and
    // port 3 now does too.
    EXPECT_TRUE(Contains(r.out, "may open  ports 1, 3\n")) << r.out;

    // No stable name: the device itself; the entry it replaces is named.
    r = Run({"map", "3", dev_ + "/ttyS1"});
    ASSERT_EQ(r.code, ports::ExitOk) << r.err;
    EXPECT_EQ(LinkOf(3), dev_ + "/ttyS1");
    EXPECT_EQ(r.out, "port 3 is now " + dev_ + "/ttyS1; it was " + byId_ + "\n");

    r = Run({"unmap", "3"});
    ASSERT_EQ(r.code, ports::ExitOk) << r.err;
    // symlink_status looks at the entry itself. Plain exists would follow it and could not tell a
    // removed entry from one whose target is gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(Entry(3))));
    // Without an entry port 3 falls back to a default name, again one less than the port. The
    // scratch /dev has no ttyS2, so the message names the fallback whether or not it exists.
    EXPECT_EQ(r.out, "port 3 no longer leads to " + dev_ + "/ttyS1; it is now " + dev_ + "/ttyS2\n");

    // Removing what is not there counts as success, so unmap can be repeated.
    r = Run({"unmap", "3"});
    EXPECT_EQ(r.code, ports::ExitOk);
    EXPECT_EQ(r.out, "port 3 had no map entry; nothing removed\n");
}

TEST_F(PortsTool, MapEntriesLeadingElsewhereAreListedWithWhyTheyWillNotOpen)
{
    PtyDevice simulator;
    // This has to come first, as it also creates the map folder that the next line links into. The
    // simulator lies outside both scratch roots, so its row has no driver and no USB numbers.
    ASSERT_EQ(Run({"map", "5", simulator.path()}).code, ports::ExitOk);
    // Made by hand because `map` refuses a target that does not exist. It stands for an adapter
    // unplugged after it was mapped.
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
    // A good entry is in place beforehand, so each refusal can be shown to leave it as it was and
    // not merely to add nothing.
    fs::create_symlink(dev_ + "/ttyACM1", Entry(2));
    struct Case {
        const char *name;
        std::string device;
        // The rows fail at different steps. A bare name such as ttyUSB7 is looked up under the
        // device root, and the lookup itself fails; the plain file and the folder exist but are no
        // character devices; /dev/null is one, and fails only the terminal check.
        std::string says;
    } cases[] = {
        {"plain file", dev_ + "/plain", dev_ + "/plain is not a character device; nothing changed"},
        {"folder", dev_ + "/serial", dev_ + "/serial is not a character device; nothing changed"},
        {"missing", "ttyUSB7", dev_ + "/ttyUSB7: No such file or directory; nothing changed"},
        {"no terminal", "/dev/null", "/dev/null is not a terminal (no serial port); nothing changed"},
    };
    for (const Case &c : cases) {
        const Outcome r = Run({"map", "2", c.device});
        EXPECT_EQ(r.code, ports::ExitFailed) << c.name;
        EXPECT_TRUE(Contains(r.err, c.says)) << c.name << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(LinkOf(2), dev_ + "/ttyACM1") << c.name;
    }
}

TEST_F(PortsTool, ReplacesOrRemovesOnlyWhatTheMapMayHold)
{
    // A plain file or a folder as an entry is no link: map and unmap leave it.
    fs::create_directories(mapDir_);
    std::ofstream(Entry(6)) << "notes";
    fs::create_directories(Entry(7));
    const std::vector<std::vector<std::string>> commands = {
        {"map", "6", "ttyUSB0"}, {"unmap", "6"}, {"map", "7", "ttyUSB0"}, {"unmap", "7"}};
    for (const auto &args : commands) {
        const Outcome r = Run(args);
        EXPECT_EQ(r.code, ports::ExitFailed) << args[0] << " " << args[1];
        // The second word of each command is the port, so it also picks the entry the message must
        // name: "6" gives the path ending in com6.
        EXPECT_TRUE(Contains(r.err, Entry(std::stoi(args[1])) + " is neither a link nor a device; left alone"))
            << r.err;
        EXPECT_EQ(r.out, "");
    }
    std::ifstream notes(Entry(6));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(notes), {}), "notes");
    EXPECT_TRUE(fs::is_directory(Entry(7)));
}

// Another user on the machine, or root under sudo -E with the user's HOME:
// the map is written only into folders that are the running user's (or
// root's) all the way, and nothing is made before every one has passed.
TEST_F(PortsTool, WritesOnlyIntoTheUsersOwnMapFolder)
{
    // Stands for a folder that must not be written to. Its files are named com3 because the
    // commands below work on port 3, so following a link would hit exactly them.
    const std::string victim = root_ + "/victim";
    const std::string home = root_ + "/home";
    const std::string stranger = UserName(kStranger);
    struct Case {
        const char *name;
        // Besides skipping the row without root, this decides the expected text: ownership
        // refusals end with advice to run as the right user, link refusals do not.
        bool givesAway;                    // needs root to chown
        // Runs inside the loop after the clean-up, not when the table is built, so each row starts
        // from fresh folders.
        std::function<void()> arrange;
        std::string config;                // XDG_CONFIG_HOME
        std::string says;
        std::string notMade;               // a folder that must not appear
    } cases[] = {
        {"ports is a link to the user's other folder", false,
         [&] {
             fs::create_directories(config_ + "/brivano");
             fs::create_directory_symlink(victim, mapDir_);
         },
         config_, mapDir_ + " is a link, not a folder", ""},
        {"brivano is a link", false,
         [&] {
             fs::create_directories(config_);
             fs::create_directories(victim + "/ports");
             fs::create_directory_symlink(victim, config_ + "/brivano");
         },
         config_, config_ + "/brivano is a link, not a folder", ""},
        {"ports belongs to someone else", true,
         [&] {
             fs::create_directories(mapDir_);
             GiveAway(mapDir_);
         },
         config_, mapDir_ + " belongs to " + stranger + ", not to you", ""},
        {"brivano belongs to someone else", true,
         [&] {
             fs::create_directories(mapDir_);
             GiveAway(config_ + "/brivano");
         },
         config_, config_ + "/brivano belongs to " + stranger + ", not to you", ""},
        {"sudo -E: a home with no .config yet", true, [&] { GiveAway(home); }, home + "/.config",
         home + " belongs to " + stranger + ", not to you", home + "/.config"},
        {"sudo -E: the user's .config", true,
         [&] {
             // Both folders belong to the stranger, yet the message names only `home`: the check
             // goes from the outside in and stops at the first folder that fails.
             fs::create_directories(home + "/.config");
             GiveAway(home);
             GiveAway(home + "/.config");
         },
         home + "/.config", home + " belongs to " + stranger + ", not to you", home + "/.config/brivano"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.givesAway && geteuid() != 0)
            continue;   // only root can give folders away here
        fs::remove_all(config_);
        fs::remove_all(victim);
        fs::remove_all(home);
        fs::create_directories(victim + "/ports");
        fs::create_directories(home);
        // Two files, one for each link. If ports leads to `victim`, entry 3 is victim/com3; if
        // brivano does, it is victim/ports/com3.
        std::ofstream(victim + "/com3") << "precious";
        std::ofstream(victim + "/ports/com3") << "precious";
        c.arrange();
        setenv("XDG_CONFIG_HOME", c.config.c_str(), 1);

        Outcome r = Run({"map", "3", "ttyUSB0"});
        EXPECT_EQ(r.code, ports::ExitFailed);
        EXPECT_EQ(r.err, "brivano-ports: cannot use the port map: " + c.says +
                             (c.givesAway ? "; run brivano-ports as the user whose ports these are" : "") +
                             "; nothing changed\n");
        r = Run({"unmap", "3"});
        EXPECT_EQ(r.code, ports::ExitFailed);
        EXPECT_TRUE(Contains(r.err, c.says)) << r.err;

        // A replaced entry would be a link to a terminal and a removed one would be gone; either
        // makes this check fail.
        EXPECT_TRUE(fs::is_regular_file(victim + "/com3"));
        EXPECT_TRUE(fs::is_regular_file(victim + "/ports/com3"));
        if (!c.notMade.empty()) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(c.notMade)));
        }
        // Entry and mapDir_ are always below config_, so the variable goes back to it before the
        // next row.
        setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    }
}

// The library opens an entry only by the same rules; list says so and names
// no device through such an entry.
TEST_F(PortsTool, ListSaysWhichEntriesAreNotFollowed)
{
    const std::string elsewhere = root_ + "/elsewhere";
    struct Case {
        const char *name;
        bool givesAway;
        std::function<void()> arrange;   // port 2 leads to ttyACM1 through it
        std::string shown;               // what the entry links to
        std::string says;
    } cases[] = {
        {"the map folder is a link", false,
         [&] {
             fs::create_directories(elsewhere);
             fs::create_directories(config_ + "/brivano");
             fs::create_directory_symlink(elsewhere, mapDir_);
             // Written through the link, so the file itself lands in `elsewhere`, while the tool
             // still reaches it by the usual entry path.
             fs::create_symlink(dev_ + "/ttyACM1", Entry(2));
         },
         dev_ + "/ttyACM1", mapDir_ + " is a link, not a folder"},
        {"someone else's link", true,
         [&] {
             fs::create_directories(mapDir_);
             fs::create_symlink(dev_ + "/ttyACM1", Entry(2));
             GiveAway(Entry(2));
         },
         dev_ + "/ttyACM1", Entry(2) + " belongs to " + UserName(kStranger) + ", not to you"},
        // The user's own entry, to a link that someone else may point anywhere.
        {"someone else's link past the entry", true,
         [&] {
             fs::create_directories(mapDir_);
             fs::create_directories(elsewhere);
             fs::create_symlink(dev_ + "/ttyACM1", elsewhere + "/tty");
             GiveAway(elsewhere + "/tty");
             fs::create_symlink(elsewhere + "/tty", Entry(2));
         },
         elsewhere + "/tty", elsewhere + "/tty belongs to " + UserName(kStranger) + ", not to you"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.givesAway && geteuid() != 0)
            continue;
        fs::remove_all(config_);
        fs::remove_all(elsewhere);
        c.arrange();
        const Outcome r = Run({});
        EXPECT_EQ(r.code, ports::ExitOk);
        // Port 2 is the default of ttyACM1, as the first listing test shows. An entry that is not
        // followed still takes the port, so the device shows "no port" and the entry gets a row of
        // its own.
        EXPECT_TRUE(Contains(r.out, dev_ + "/ttyACM1  cdc_acm  2341:0043 \"Arduino Uno\"  may open  no port\n")) << r.out;
        EXPECT_TRUE(Contains(r.out, "  " + c.shown + "  -  -  not followed: " + c.says + "  port 2\n")) << r.out;
    }
}

// Nor is a port mapped through another user's link or folder: the entry would
// not be followed.  The user's own link is the user's choice.
TEST_F(PortsTool, MapsNoWayThroughAnotherUsersLink)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give links away here";
    PtyDevice terminal;
    const std::string shared = root_ + "/shared", theirs = root_ + "/theirs";
    fs::create_directories(shared);
    fs::create_directories(theirs);
    fs::create_symlink(terminal.path(), shared + "/mine");
    fs::create_symlink(terminal.path(), shared + "/tty");
    // The link in `theirs` stays the running user's; only the folder around it is given away. That
    // is enough for a refusal, since the folder's owner could swap the link.
    fs::create_symlink(terminal.path(), theirs + "/tty");
    GiveAway(shared + "/tty");
    GiveAway(theirs);
    // Gives port 3 a known entry for the refused rows to leave alone. The accepted row must stay
    // last, because it replaces this entry.
    ASSERT_EQ(Run({"map", "3", "ttyS1"}).code, ports::ExitOk);
    const std::string stranger = UserName(kStranger);
    struct Case {
        std::string device;
        std::string refused;   // empty: mapped
    } cases[] = {
        {shared + "/tty", shared + "/tty belongs to " + stranger},
        {theirs + "/tty", theirs + " belongs to " + stranger},
        {shared + "/mine", ""},
    };
    for (const Case &c : cases) {
        const Outcome r = Run({"map", "3", c.device});
        if (c.refused.empty()) {
            EXPECT_EQ(r.code, ports::ExitOk) << r.err;
            // The link is stored as given, not the terminal behind it, so pointing it elsewhere
            // later also moves the port.
            EXPECT_EQ(LinkOf(3), c.device);
            continue;
        }
        EXPECT_EQ(r.code, ports::ExitFailed) << c.device;
        EXPECT_EQ(r.err, "brivano-ports: not followed: " + c.refused + ", not to you; nothing changed\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(LinkOf(3), dev_ + "/ttyS1") << c.device;
    }
}

TEST_F(PortsTool, ListLooksOnlyAtThePortsThereAre)
{
    fs::create_directories(mapDir_);
    fs::create_symlink(dev_ + "/ttyS1", Entry(8));
    // Ports run from 1 to 8, so this is the first number past the end and the next one is far past
    // it.
    fs::create_symlink(dev_ + "/ttyS1", Entry(9));
    fs::create_symlink(dev_ + "/ttyS1", Entry(99999999));
    const Outcome r = Run({});
    EXPECT_EQ(r.code, ports::ExitOk);
    // The newline matters: if com9 were read too, the row would end in a list of ports and this
    // text would not be found.
    EXPECT_TRUE(Contains(r.out, dev_ + "/ttyS1  serial8250  -  may open  port 8\n")) << r.out;
    EXPECT_FALSE(Contains(r.out, "port 9")) << r.out;
}

TEST_F(PortsTool, TargetsAreAbsoluteWhateverTheRoots)
{
    // Goes back on every way out, a failed ASSERT included. The body's locals die before TearDown,
    // so the process is out of root_ by the time that folder is deleted.
    struct Cwd {
        fs::path was = fs::current_path();
        ~Cwd() { fs::current_path(was); }
    } cwd;
    fs::current_path(root_);
    // A relative target in a link is resolved from the folder holding the link, here the map
    // folder, so storing "dev/ttyS1" would lead nowhere. The stored path must be absolute, without
    // the doubled slash or the "./" of the roots given.
    const Outcome r = Run({"--sys", "sys", "--dev", "dev/", "map", "3", "ttyS1"}, false);
    ASSERT_EQ(r.code, ports::ExitOk) << r.err;
    EXPECT_EQ(LinkOf(3), dev_ + "/ttyS1");
    // Through the stable name: the by-id folder under the relative root.
    ASSERT_EQ(Run({"--sys", "sys", "--dev", "./dev", "map", "4", "ttyUSB0"}, false).code, ports::ExitOk);
    EXPECT_EQ(LinkOf(4), byId_);
}

TEST_F(PortsTool, BadCommandLinesExitWith2)
{
    // Covers numbers on both sides of 1 to 8, a word in place of a number, missing arguments, an
    // unknown command and an unknown option.
    const std::vector<std::vector<std::string>> cases = {
        {"map", "0", "ttyUSB0"}, {"map", "9", "ttyUSB0"}, {"map", "255", "ttyUSB0"}, {"map", "one", "ttyUSB0"},
        {"map", "1"},            {"unmap"},                {"unmap", "-1"},           {"unmap", "9"},
        {"frobnicate"},          {"--bogus"},
    };
    for (const auto &args : cases) {
        const Outcome r = Run(args);
        EXPECT_EQ(r.code, ports::ExitUsage) << args[0];
        EXPECT_FALSE(fs::exists(mapDir_ + "/com1")) << args[0];
    }
    // Shows that the range check comes after parsing: "$2" is read as port 2 and accepted.
    EXPECT_EQ(Run({"map", "$2", "ttyACM1"}).code, ports::ExitOk) << "port numbers read as Brivano's fields do";
    EXPECT_EQ(Run({"--help"}).code, ports::ExitOk);
}

} // namespace
