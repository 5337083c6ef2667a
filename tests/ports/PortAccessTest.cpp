// Why a port's device will not open, in the words the Port tab and
// brivano-ports show.  The device is a pseudo-terminal's slave, whose owner,
// group and mode the test may set; the user is a made-up one.
#include "PortAccess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <pty.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string GroupNameOf(gid_t gid)
{
    const group *g = getgrgid(gid);
    return g ? g->gr_name : "";
}

std::string UserNameOf(uid_t uid)
{
    const passwd *p = getpwuid(uid);
    return p ? p->pw_name : "";
}

class PortAccessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[128];
        ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
        device_ = name;
        // The group serial devices have on Debian when we may give it, else ours.
        if (const group *g = getgrnam("dialout"))
            (void)chown(device_.c_str(), static_cast<uid_t>(-1), g->gr_gid);
        struct stat st {};
        ASSERT_EQ(stat(device_.c_str(), &st), 0);
        owner_ = st.st_uid;
        group_ = st.st_gid;
        char tmpl[] = "/tmp/port-access-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override
    {
        close(slave_);
        close(master_);
        fs::remove_all(dir_);
    }
    // Someone else than the device's owner, in the given groups.
    PortUser Stranger(std::vector<gid_t> groups, std::vector<gid_t> listed = {}) const
    {
        PortUser u;
        u.Uid = owner_ + 1000;
        u.Groups = std::move(groups);
        u.Listed = std::move(listed);
        return u;
    }
    void Mode(mode_t mode) { ASSERT_EQ(chmod(device_.c_str(), mode), 0); }

    int master_ = -1, slave_ = -1;
    std::string device_, dir_;
    uid_t owner_ = 0;
    gid_t group_ = 0;
};

TEST_F(PortAccessTest, SaysWhoMayOpenTheDeviceAndWhatToDo)
{
    if (group_ == 0)
        GTEST_SKIP() << "no group but root to give the device";
    const std::string group = GroupNameOf(group_);
    const std::string addYourself = "no permission: add yourself to the group " + group + " and log in again";
    struct Case {
        const char *name;
        mode_t mode;
        PortUser user;
        std::string expected;
    } cases[] = {
        {"in the group", 0660, Stranger({group_}), ""},
        {"not in the group", 0660, Stranger({group_ + 1}), addYourself},
        {"in no group", 0660, Stranger({}), addYourself},
        {"added, this login not yet", 0660, Stranger({group_ + 1}, {group_ + 1, group_}),
         "no permission: you are in the group " + group + " since this login began; log in again"},
        {"group may only read", 0640, Stranger({group_}), "no permission: only " + UserNameOf(owner_) + " may open it"},
        {"owner only", 0600, Stranger({group_}), "no permission: only " + UserNameOf(owner_) + " may open it"},
        {"everyone", 0666, Stranger({}), ""},
        {"root", 0600, PortUser{}, ""},
    };
    for (const Case &c : cases) {
        Mode(c.mode);
        EXPECT_EQ(PortDeviceProblem(device_, c.user), c.expected) << c.name;
    }
}

// The owner's bits count for the owner; a mode that lets no one in is said
// to be the fault, whoever asks.
TEST_F(PortAccessTest, ModeThatKeepsTheOwnerOrEveryoneOut)
{
    // Root, who passes anyway, hands the device to someone else first.
    if (owner_ == 0) {
        ASSERT_EQ(chown(device_.c_str(), 4321, static_cast<gid_t>(-1)), 0);
    }
    PortUser owner;
    owner.Uid = owner_ == 0 ? 4321 : owner_;
    struct Case {
        mode_t mode;
        PortUser user;
        std::string expected;
    } cases[] = {
        {0600, owner, ""},
        {0400, owner, "no permission: the device's mode 0400 allows no one to write it"},
        {0444, Stranger({group_}), "no permission: the device's mode 0444 allows no one to write it"},
        {0200, owner, "no permission: the device's mode 0200 allows no one to read it"},
        {0240, owner, "no permission: the device's mode 0240 allows no one to both read and write it"},
        {0460, owner, "no permission: the device is yours, but its mode 0460 does not let its owner read and write it"},
        {0066, owner, "no permission: the device is yours, but its mode 0066 does not let its owner read and write it"},
    };
    for (const Case &c : cases) {
        Mode(c.mode);
        EXPECT_EQ(PortDeviceProblem(device_, c.user), c.expected) << std::oct << c.mode;
    }
}

// An entry of the user's port map is judged by the map's owner rules first:
// the library would not follow it.
TEST_F(PortAccessTest, MapEntryTheLibraryWouldNotFollow)
{
    const std::string config = dir_ + "/config", map = config + "/brivano/ports";
    fs::create_directories(config + "/brivano");
    fs::create_directories(dir_ + "/elsewhere");
    fs::create_directory_symlink(dir_ + "/elsewhere", map);
    fs::create_symlink(device_, map + "/com1");
    fs::create_symlink(device_, dir_ + "/com1");
    Mode(0666);
    const char *old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    PortUser me;
    me.Uid = geteuid();
    EXPECT_EQ(PortDeviceProblem(map + "/com1", me), "not followed: " + map + " is a link, not a folder");
    // The same link outside the map is only a path to a device.
    EXPECT_EQ(PortDeviceProblem(dir_ + "/com1", me), "");
    if (old)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

TEST_F(PortAccessTest, MissingOrNotADevice)
{
    const std::string file = dir_ + "/plain";
    std::ofstream(file) << "x";
    fs::create_symlink(dir_ + "/serial/by-id/usb-FTDI_FT232R-if00-port0", dir_ + "/com1");
    fs::create_symlink(device_, dir_ + "/com2");
    struct Case {
        std::string path;
        std::string expected;
    } cases[] = {
        {dir_ + "/ttyUSB0", "no such device: plug the adapter in, or map the port with brivano-ports"},
        {dir_ + "/com1", "no such device: " + dir_ +
                             "/serial/by-id/usb-FTDI_FT232R-if00-port0 is not there; plug that adapter in, or map "
                             "the port again with brivano-ports"},
        {file, "not a serial device: map the port to one with brivano-ports"},
        {dir_, "not a serial device: map the port to one with brivano-ports"},
        {dir_ + "/com2", ""},
    };
    Mode(0666);
    for (const Case &c : cases) {
        errno = EXDEV;
        EXPECT_EQ(PortDeviceProblem(c.path, Stranger({})), c.expected) << c.path;
        EXPECT_EQ(errno, EXDEV) << "errno is the caller's";
    }
}

// The running process, asked of the kernel: its own pseudo-terminal opens.
TEST_F(PortAccessTest, CurrentUserIsAskedOfTheKernel)
{
    const PortUser me = PortUser::Current();
    EXPECT_EQ(me.Uid, geteuid());
    EXPECT_TRUE(me.AskKernel);
    EXPECT_NE(std::find(me.Groups.begin(), me.Groups.end(), getegid()), me.Groups.end());
    Mode(0600);
    EXPECT_EQ(PortDeviceProblem(device_, me), "");
}

} // namespace
