/*
 * Checks that a PortMapEntry object keeps a symbolic link to a terminal in a folder for as long as
 * it lives, and which existing entries it may replace. The fixture only names a folder under a
 * fresh temporary directory; a test that needs something there beforehand creates the folder
 * first. Inner braces end the entry's life, so checks inside them see the live link and checks
 * after them see what destruction left. The last test needs no entry: it derives the folder path
 * from environment variables, which it puts back afterwards.
 */
#include "port_map.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <string>

using namespace ecmsim;
namespace fs = std::filesystem;

namespace {

class PortMap : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running. With an empty temporary path, folder_
    // would become /config/brivano/ports at the root of the real file system.
    void SetUp() override { ASSERT_FALSE(tmp_.path().empty()); }

    // Returns the link's own target text without following it, so a target that does not exist,
    // such as /dev/pts/42, can still be compared. A missing path, a file or a folder gives
    // nullopt.
    std::optional<std::string> linkAt(const std::string& path)
    {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(path, ec)))
            return std::nullopt;
        return fs::read_symlink(path, ec).string();
    }
    void makeFolder() { fs::create_directories(folder_); }
    void writeFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    std::string readFile(const std::string& path)
    {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Members are initialised in declaration order: tmp_ must stay above folder_, and folder_
    // above entry_, because each is built from the one before.
    ecmsim::testing::TempFolder tmp_;
    const std::string folder_ = tmp_.path() + "/config/brivano/ports";
    const std::string entry_ = folder_ + "/com3";
};

}  // namespace

TEST_F(PortMap, CreatesFoldersAndLinkAndRemovesItAtTheEnd)
{
    {
        PortMapEntry entry(folder_, 3, "/dev/pts/42", false);
        EXPECT_EQ(entry.path(), entry_);
        EXPECT_EQ(linkAt(entry_), "/dev/pts/42");
        EXPECT_TRUE(entry.replaced().empty());
        struct stat st {};
        ASSERT_EQ(::stat(folder_.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    // symlink_status looks at the link itself. A plain exists(entry_) follows it and would also
    // report false for a leftover link whose terminal is gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(entry_)));
    EXPECT_TRUE(fs::is_directory(folder_)) << "folders stay";
    EXPECT_TRUE(fs::is_empty(folder_)) << "no temporary left behind";
}

TEST_F(PortMap, StaleLinkToATerminalIsReplaced)
{
    makeFolder();
    fs::create_symlink("/dev/pts/7", entry_);
    {
        // The link to /dev/pts/7 gives way even though the last argument, which forces
        // replacement, is false. replaced() then holds the old target.
        PortMapEntry entry(folder_, 3, "/dev/pts/42", false);
        EXPECT_EQ(linkAt(entry_), "/dev/pts/42");
        EXPECT_EQ(entry.replaced(), "/dev/pts/7");
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(entry_)));
}

TEST_F(PortMap, OtherEntriesAreRefusedAndLeftAlone)
{
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        std::function<bool(const std::string&)> unchanged;
    };
    // The ptmx case shows that lying under /dev/pts is not enough to count as a stale terminal
    // link.
    const Case cases[] = {
        {"regular file", [&](auto& p) { writeFile(p, "mine"); }, [&](auto& p) { return readFile(p) == "mine"; }},
        {"link to a serial adapter", [](auto& p) { fs::create_symlink("/dev/ttyUSB0", p); },
         [&](auto& p) { return linkAt(p) == "/dev/ttyUSB0"; }},
        {"link to something under /dev/pts that is no terminal", [](auto& p) { fs::create_symlink("/dev/pts/ptmx", p); },
         [&](auto& p) { return linkAt(p) == "/dev/pts/ptmx"; }},
        {"folder", [](auto& p) { fs::create_directory(p); }, [](auto& p) { return fs::is_directory(p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's entry, so that each make finds the name free.
        fs::remove_all(folder_);
        makeFolder();
        c.make(entry_);
        EXPECT_THROW(PortMapEntry(folder_, 3, "/dev/pts/42", false), std::runtime_error);
        EXPECT_TRUE(c.unchanged(entry_));
    }
}

TEST_F(PortMap, ForceReplacesAFileButNeverAFolder)
{
    makeFolder();
    writeFile(entry_, "mine");
    {
        PortMapEntry entry(folder_, 3, "/dev/pts/42", true);
        EXPECT_EQ(linkAt(entry_), "/dev/pts/42");
    }
    // The replaced file is not restored: once the forced entry ends, nothing stands at its path.
    EXPECT_FALSE(fs::exists(fs::symlink_status(entry_)));

    fs::create_directory(entry_);
    EXPECT_THROW(PortMapEntry(folder_, 3, "/dev/pts/42", true), std::runtime_error);
    EXPECT_TRUE(fs::is_directory(entry_));
}

TEST_F(PortMap, EntryRepointedByOthersIsNotRemoved)
{
    {
        PortMapEntry entry(folder_, 3, "/dev/pts/42", false);
        // Swaps the link while the entry object is alive, so its destructor meets a target it did
        // not set and must leave it.
        fs::remove(entry_);
        fs::create_symlink("/dev/ttyS0", entry_);
    }
    EXPECT_EQ(linkAt(entry_), "/dev/ttyS0");

    // Without this the second half could not start, since an unforced entry refuses a link to a
    // serial device.
    fs::remove(entry_);
    {
        PortMapEntry entry(folder_, 3, "/dev/pts/42", false);
        fs::remove(entry_);
        writeFile(entry_, "someone else's");
    }
    EXPECT_EQ(readFile(entry_), "someone else's");
}

TEST(PortMapFolder, FollowsXdgConfigHomeElseHome)
{
    // Restores one environment variable when the scope ends, also after a failed check. The value
    // is copied into a string because later setenv calls may invalidate the pointer from getenv; a
    // variable that was unset is unset again, not set to empty.
    struct Saved {
        std::string name;
        std::optional<std::string> value;
        explicit Saved(const char* n) : name(n)
        {
            if (const char* v = std::getenv(n))
                value = v;
        }
        ~Saved()
        {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    };
    Saved xdg("XDG_CONFIG_HOME"), home("HOME");

    struct Case {
        const char* xdg;  // nullptr: unset
        const char* home;
        const char* folder;
    };
    // A trailing slash must not be doubled, and an empty or relative XDG_CONFIG_HOME counts as
    // unset, so HOME decides.
    const Case cases[] = {
        {"/tmp/cfg", "/home/u", "/tmp/cfg/brivano/ports"},
        {"/tmp/cfg/", "/home/u", "/tmp/cfg/brivano/ports"},
        {nullptr, "/home/u", "/home/u/.config/brivano/ports"},
        {"", "/home/u", "/home/u/.config/brivano/ports"},
        {"relative/cfg", "/home/u", "/home/u/.config/brivano/ports"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        if (c.xdg)
            ::setenv("XDG_CONFIG_HOME", c.xdg, 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        ::setenv("HOME", c.home, 1);
        EXPECT_EQ(portMapFolder(), c.folder);
    }
}
