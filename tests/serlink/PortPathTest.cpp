/*
 * Checks how a port number turns into a device path, and who may own the folders and links on that
 * way. The tests that touch the file system build a small tree in a temporary folder, run the
 * portpath.h functions on it, and compare the path, errno and MapFault that come back with a table
 * row. To play another user, entries are handed to a foreign uid, which takes root; rows that
 * depend on it are skipped or expect no fault otherwise. The rows of the two larger tables share
 * one folder, so it is emptied before each of them.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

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
        // ResolvePort takes both folders as arguments, so the expected paths do not depend on the
        // devices of the machine running the test.
        map = tmp.path() + "/ports";
        dev = tmp.path() + "/dev";
        fs::create_directories(map);
        fs::create_directories(dev);
    }
    // The unnamed stream is closed at the end of the statement, so the file exists in full before
    // the next step.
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

    // Ports count from 1 and device names from 0: port 2 is looked for as ttyUSB1 and port 6 as
    // ttyACM5. Port 5 finds neither ttyUSB4 nor ttyACM4 and gets ttyS4, although no such file was
    // made: the serial name is the last resort and is given without a check that it exists. Zero
    // and negative ports give an empty path.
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
    // An empty map path means there is no map; a map folder that does not exist must lead to the
    // same device.
    EXPECT_EQ(ResolvePort(1, "", dev), dev + "/ttyUSB0");
    EXPECT_EQ(ResolvePort(1, tmp.path() + "/no-such-folder", dev), dev + "/ttyUSB0");
}

TEST(PortMapDir, FollowsXdgConfigHomeElseHome)
{
    const char *oldXdg = std::getenv("XDG_CONFIG_HOME");
    const char *oldHome = std::getenv("HOME");
    // The strings are copied because the setenv calls below may invalidate what getenv returned.
    // After that the old pointers serve just as null tests, which tell an unset variable from an
    // empty one.
    std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";

    setenv("HOME", "/home/tester", 1);
    struct Case { const char *xdg; std::string expected; } cases[] = {
        {"/cfg", "/cfg/brivano/ports"},
        {"relative/cfg", "/home/tester/.config/brivano/ports"},   // relative values are ignored
        {"", "/home/tester/.config/brivano/ports"},
        {nullptr, "/home/tester/.config/brivano/ports"},
    };
    for (const Case &c : cases) {
        // Null and "" are separate rows: the first removes the variable, the second leaves it set
        // but empty, and both must fall back to HOME.
        if (c.xdg)
            setenv("XDG_CONFIG_HOME", c.xdg, 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(PortMapDir(), c.expected) << (c.xdg ? c.xdg : "(unset)");
    }

    // EXPECT_EQ does not leave the test on a mismatch, so the environment is put back even after a
    // failed row and later tests in this process see the old values.
    if (oldXdg) setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
    if (oldHome) setenv("HOME", savedHome.c_str(), 1); else unsetenv("HOME");
}

// The folders on the way to the map as the running user makes and uses them.
// Giving things to someone else needs root; those rows are passed over
// otherwise.
class MapFolderTest : public ::testing::Test {
protected:
    // Uses lchown so that a link itself changes hands while its target stays with the user. False
    // means that the test is not run by root or that the change failed.
    bool GiveAway(const std::string &relative) const
    {
        return geteuid() == 0 && lchown((tmp.path() + "/" + relative).c_str(), kStranger, kStranger) == 0;
    }
    void Folder(const std::string &relative) const { fs::create_directories(tmp.path() + "/" + relative); }
    // The link's own name comes first and its target second, the reverse of
    // create_directory_symlink. Both are taken below the temporary folder, and the link stores an
    // absolute path.
    void Link(const std::string &relative, const std::string &to) const
    {
        fs::create_directory_symlink(tmp.path() + "/" + to, tmp.path() + "/" + relative);
    }
    // Whether an entry com1 was written anywhere below the temporary folder.
    bool EntryWritten() const
    {
        // The iterator does not descend through folder links, but their targets lie below the
        // temporary folder too, so an entry written through a link is found at its real place.
        // Comparing the name alone also counts a dangling com1.
        for (const auto &e : fs::recursive_directory_iterator(tmp.path()))
            if (e.path().filename() == "com1")
                return true;
        return false;
    }

    // Has to differ from the uid running the test, as the refusals rest on a foreign owner. lchown
    // takes the bare number, so no account with it is needed.
    static constexpr uid_t kStranger = 65534;
    TempDir tmp;
};

TEST_F(MapFolderTest, MakesAndUsesOnlyTheUsersOwnFolders)
{
    struct Case {
        const char *name;
        std::function<bool()> arrange;   // false: cannot be arranged here
        std::string dir;                 // the map folder, below the temporary one
        MapFault::Kind what;
        std::string at;                  // where the fault is
        // For a refused row this is both the errno OpenMapDir leaves and the value MakeMapDir
        // returns.
        int err;
        // A path that must still be missing after the refusal; empty: not checked. With "home"
        // owned by another, for instance, the walk has to stop before it makes home/.config.
        std::string notMade;
    } cases[] = {
        {"nothing there yet", [] { return true; }, "cfg/brivano/ports", MapFault::None, "", 0, ""},
        {"a link of the user's own on the way", [&] { Folder("dotfiles"); Link("cfg", "dotfiles"); return true; },
         "cfg/brivano/ports", MapFault::None, "", 0, ""},
        {"a file on the way", [&] { std::ofstream(tmp.path() + "/cfg") << "x"; return true; }, "cfg/brivano/ports",
         MapFault::NotFolder, "cfg", ENOTDIR, ""},
        {"ports is a link", [&] { Folder("cfg/brivano"); Folder("other"); Link("cfg/brivano/ports", "other"); return true; },
         "cfg/brivano/ports", MapFault::Link, "cfg/brivano/ports", EACCES, ""},
        {"brivano is a link", [&] { Folder("cfg"); Folder("other/ports"); Link("cfg/brivano", "other"); return true; },
         "cfg/brivano/ports", MapFault::Link, "cfg/brivano", EACCES, ""},
        {"a home of another (sudo -E)", [&] { Folder("home"); return GiveAway("home"); }, "home/.config/brivano/ports",
         MapFault::NotOwned, "home", EACCES, "home/.config"},
        {"brivano of another", [&] { Folder("cfg/brivano"); return GiveAway("cfg/brivano"); }, "cfg/brivano/ports",
         MapFault::NotOwned, "cfg/brivano", EACCES, "cfg/brivano/ports"},
        {"a link of another on the way", [&] { Folder("dotfiles"); Link("cfg", "dotfiles"); return GiveAway("cfg"); },
         "cfg/brivano/ports", MapFault::NotOwned, "cfg", EACCES, "dotfiles/brivano"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Rows reuse names such as cfg, so what the row before left would change the outcome of
        // this one.
        for (const auto &e : fs::directory_iterator(tmp.path()))
            fs::remove_all(e.path());
        if (!c.arrange())
            continue;
        const std::string dir = tmp.path() + "/" + c.dir;
        MapFault fault;
        // Planted so that the check for an empty Path below shows that a success clears it, not
        // merely that nobody wrote to it.
        fault.Path = "stale";
        errno = 0;
        // True asks for missing folders to be made, which the row "nothing there yet" needs; the
        // call with false in the next test must make none.
        const int fd = OpenMapDir(dir, geteuid(), true, fault);
        EXPECT_EQ(fault.What, c.what);
        if (c.what == MapFault::None) {
            ASSERT_GE(fd, 0);
            close(fd);
            EXPECT_EQ(fault.Path, "");
            // Masking with perms::all (0777) drops the set-id and sticky bits; what remains must
            // be exactly 0700, with nothing for group or others.
            EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
            EXPECT_EQ(LinkMapEntry(dir, 1, "/dev/ttyS0"), 0);
            EXPECT_TRUE(EntryWritten());
            continue;
        }
        EXPECT_EQ(fd, -1);
        EXPECT_EQ(errno, c.err);
        EXPECT_EQ(fault.Path, tmp.path() + "/" + c.at);
        if (c.what == MapFault::NotOwned) {
            EXPECT_EQ(fault.Owner, kStranger);
        }
        if (!c.notMade.empty()) {
            // symlink_status looks at the name itself, so even a dangling link left there would
            // count as made.
            EXPECT_FALSE(fs::exists(fs::symlink_status(tmp.path() + "/" + c.notMade)));
        }
        // The calls that take no user id must refuse the same folder, and no com1 may turn up
        // anywhere, not even behind a link.
        EXPECT_EQ(MakeMapDir(dir), c.err);
        EXPECT_NE(LinkMapEntry(dir, 1, "/dev/ttyS0"), 0);
        EXPECT_FALSE(EntryWritten());
    }
}

TEST_F(MapFolderTest, EntriesAreFollowedOnlyWhenTheUsersOwn)
{
    const std::string map = tmp.path() + "/cfg/brivano/ports";
    Folder("cfg/brivano/ports");
    fs::create_symlink("/dev/ttyS0", map + "/com1");
    fs::create_symlink("/dev/ttyS1", map + "/com2");
    // Without root com2 stays the user's own, and its row below then expects no fault instead of
    // being skipped.
    const bool gaveAway = GiveAway("cfg/brivano/ports/com2");
    struct Case {
        std::string entry;
        MapFault::Kind what;
    } cases[] = {
        {map + "/com1", MapFault::None},
        {map + "/com3", MapFault::None},   // no entry: nothing to follow
        {map + "/com2", gaveAway ? MapFault::NotOwned : MapFault::None},
    };
    for (const Case &c : cases) {
        // A marker that no row expects as an error: finding it unchanged afterwards shows that the
        // call kept the caller's errno.
        errno = EXDEV;
        const MapFault fault = MapEntryFault(c.entry, geteuid());
        EXPECT_EQ(fault.What, c.what) << c.entry;
        EXPECT_EQ(fault.Path, c.what == MapFault::None ? "" : c.entry);
        EXPECT_EQ(errno, EXDEV) << "errno is the caller's";
    }
    // Reading makes nothing: a map that is not there is no fault.
    MapFault fault;
    // What is None here although the open failed, so a caller has to look at the descriptor and
    // errno to tell a missing map from an opened one.
    EXPECT_EQ(OpenMapDir(tmp.path() + "/none/brivano/ports", geteuid(), false, fault), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(fault.What, MapFault::None);
    EXPECT_FALSE(fs::exists(tmp.path() + "/none"));
    // A relative path is refused even when making is allowed, and nothing may appear in the
    // working directory.
    EXPECT_EQ(OpenMapDir("relative/brivano/ports", geteuid(), true, fault), -1);
    EXPECT_FALSE(fs::exists("relative"));
}

// Past the entry: another user whose link or folder lies on the way from the
// entry to the device could turn the port to any device later, so the way is
// refused; the user's own and root's links (as /dev/serial/by-id holds) pass.
// A way that breaks off is not followed either: someone else may fill the gap.
TEST_F(MapFolderTest, TheWayPastAnEntryIsTheUsersOrRoots)
{
    // Faults are compared as text with base plus a relative path. Resolving links in the temporary
    // folder's own path first keeps the two spellings alike.
    const std::string base = fs::canonical(tmp.path()).string();
    const std::string map = base + "/cfg/brivano/ports", entry = map + "/com1";
    // Unlike the fixture's Link, this stores the target just as given, so a row can hold a
    // relative one, and it makes the parent folders.
    auto link = [&](const std::string &relative, const std::string &to) {
        fs::create_directories(fs::path(base + "/" + relative).parent_path());
        fs::create_symlink(to, base + "/" + relative);
    };
    auto file = [&](const std::string &relative) {
        fs::create_directories(fs::path(base + "/" + relative).parent_path());
        std::ofstream(base + "/" + relative) << "x";
    };
    auto give = [&](const std::string &relative) { return GiveAway(relative); };
    const std::string viaMine = base + "/mine/tty";
    struct Case {
        const char *name;
        std::string to;                  // what the entry com1 leads to
        std::function<bool()> arrange;   // false: cannot be arranged here
        std::string at;                  // the link or folder refused; empty: none
        int openErr;                     // OpenMapEntryDir's errno; 0: opens
    } cases[] = {
        {"the user's own link to the device", viaMine, [&] { link("mine/tty", base + "/dev/ttyS0"); return true; }, "",
         0},
        {"relative links as by-id holds them", viaMine,
         [&] {
             // A relative target counts from the folder holding the link. From mine this one leads
             // to dev/serial/by-id/usb-x; from dev/serial/by-id, two levels up is dev, so
             // ../../ttyUSB0 ends at dev/ttyUSB0.
             link("mine/tty", "../dev/serial/by-id/usb-x");
             link("dev/serial/by-id/usb-x", "../../ttyUSB0");
             file("dev/ttyUSB0");
             return true;
         },
         "", 0},
        {"another's link in the user's folder", viaMine,
         [&] { link("mine/tty", base + "/dev/ttyS0"); return give("mine/tty"); }, "mine/tty", EACCES},
        {"another's link in another's folder", base + "/bob/tty",
         [&] { link("bob/tty", base + "/dev/ttyS0"); return give("bob/tty") && give("bob"); }, "bob/tty", EACCES},
        {"a device in another's folder", base + "/bob/tty", [&] { file("bob/tty"); return give("bob"); }, "bob",
         EACCES},
        {"another's folder further on", base + "/bob/sub/tty", [&] { file("bob/sub/tty"); return give("bob"); }, "bob",
         EACCES},
        {"another's link to a folder on the way", base + "/mine/dev/ttyS0",
         [&] { link("mine/dev", base + "/dev"); return give("mine/dev"); }, "mine/dev", EACCES},
        {"back up into another's folder", "../../../bob/tty", [&] { file("bob/tty"); return give("bob"); }, "bob",
         EACCES},
        {"a gap in another's folder", base + "/bob/tty",
         [&] { fs::create_directories(base + "/bob"); return give("bob"); }, "bob", EACCES},
        {"a gap in a folder of the user's", viaMine, [&] { return true; }, "", ENOENT},
        {"a loop", viaMine, [&] { link("mine/tty", viaMine); return true; }, "", ELOOP},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto &e : fs::directory_iterator(tmp.path()))
            fs::remove_all(e.path());
        fs::create_directories(map);
        file("dev/ttyS0");
        // A link may be made before its target exists, so the row's own files can follow. The
        // entry lies in cfg/brivano/ports, so ../../../bob/tty climbs three levels to base and
        // comes down in bob.
        fs::create_symlink(c.to, entry);
        if (!c.arrange())
            continue;
        errno = EXDEV;
        const MapFault fault = MapEntryFault(entry, geteuid());
        EXPECT_EQ(errno, EXDEV) << "errno is the caller's";
        // A gap or a loop among the user's own folders is no ownership fault: What stays None, and
        // it is OpenMapEntryDir below that fails, with ENOENT or ELOOP.
        EXPECT_EQ(fault.What, c.at.empty() ? MapFault::None : MapFault::NotOwned);
        EXPECT_EQ(fault.Path, c.at.empty() ? "" : base + "/" + c.at);
        if (!c.at.empty()) {
            EXPECT_EQ(fault.Owner, kStranger);
        }
        // A path to be mapped is judged by the same rules.
        const MapFault asPath = PathFault(entry, geteuid());
        EXPECT_EQ(asPath.What, fault.What);
        EXPECT_EQ(asPath.Path, fault.Path);

        const int fd = OpenMapEntryDir(entry, geteuid());
        if (c.openErr == 0) {
            EXPECT_GE(fd, 0);
            close(fd);
        } else {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(errno, c.openErr);
        }
    }
}

TEST(ComPortNumber, ReadsOnlyTheDeviceNameShape)
{
    // The colon is required, letter case is not, and nothing may follow. 2147483647 is the largest
    // 32-bit int; one more gives 0 instead of wrapping. Since 0 also answers COM0: and a null
    // name, it means "no port" throughout.
    struct Case { const char *name; int expected; } cases[] = {
        {"COM1:", 1}, {"com12:", 12}, {"CoM8:", 8}, {"COM2147483647:", 2147483647},
        {"COM0:", 0}, {"COM-1:", 0}, {"COM1", 0}, {"COM:", 0}, {"COM1:x", 0},
        {"COM2147483648:", 0}, {"LPT1:", 0}, {"", 0}, {nullptr, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ComPortNumber(c.name), c.expected) << (c.name ? c.name : "(null)");
}

} // namespace
