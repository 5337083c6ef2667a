// A write either puts the whole new file in place or leaves the old one
// byte for byte: read-only files, missing folders, a full disk and a crash
// before the final rename must never cost the user the file.

#include "IniFile.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string Profile = "[ALDL]\r\nMessageID=$F4\r\n\r\n[WORDS]\r\nClrMalf=$0a\r\n\r\n[MACROS]\r\nM=1\r\n";

// Puts the store's system calls back however a test ends.
class IoSeam {
public:
    IoSeam() : Saved(IniFileIo) {}
    ~IoSeam() { IniFileIo = Saved; }

private:
    TIniFileIo Saved;
};

mode_t ModeOf(const std::string &path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

struct FailureCase {
    const char *Name;
    std::function<void(TempFolder &)> Arrange;   // makes the writes fail
};

class WriteFailure : public ::testing::TestWithParam<FailureCase> {};

// Every kind of change fails, and no byte of the folder changes.
TEST_P(WriteFailure, LeavesEveryByteAndNoTemporaryFile)
{
    const FailureCase &c = GetParam();
    TempFolder dir;
    PutBytes(dir.Path("vs.ald"), Profile);
    PutBytes(dir.Path("other.ini"), "[X]\nY=1\n");
    IoSeam seam;
    c.Arrange(dir);
    const std::vector<std::string> namesBefore = dir.Names();

    TIniFile ini(dir.Path("vs.ald"));
    EXPECT_FALSE(ini.WriteString("ALDL", "MessageID", "$F5"));   // replace
    EXPECT_FALSE(ini.WriteString("ALDL", "Wait", "10"));         // append to a section
    EXPECT_FALSE(ini.WriteString("PORT", "port", "1"));          // append a section
    EXPECT_FALSE(ini.EraseSection("WORDS"));
    EXPECT_FALSE(WriteLinesToSection(ini, "MACROS", {"M=2", "N=3"}));

    ::chmod(dir.Path("vs.ald").c_str(), 0644);   // to read it back as any user
    EXPECT_EQ(GetBytes(dir.Path("vs.ald")), Profile);
    EXPECT_EQ(GetBytes(dir.Path("other.ini")), "[X]\nY=1\n");
    EXPECT_EQ(dir.Names(), namesBefore);
    // The file still reads as before.
    EXPECT_EQ(ini.ReadString("ALDL", "MessageID", "-"), "$F4");
}

std::vector<FailureCase> FailureCases()
{
    return {
        {"ReadOnlyFile",
         [](TempFolder &d) { ::chmod(d.Path("vs.ald").c_str(), 0444); }},
        {"NoWriteBitAtAll",
         [](TempFolder &d) { ::chmod(d.Path("vs.ald").c_str(), 0); }},
        {"DiskFullWhileWriting",
         [](TempFolder &) {
             IniFileIo.Write = [](int, const void *, std::size_t) -> ssize_t {
                 errno = ENOSPC;
                 return -1;
             };
         }},
        {"ShortWritesThenDiskFull",
         [](TempFolder &) {
             static int calls;
             calls = 0;
             IniFileIo.Write = [](int fd, const void *p, std::size_t n) -> ssize_t {
                 if (++calls > 3) {
                     errno = ENOSPC;
                     return -1;
                 }
                 return ::write(fd, p, n > 5 ? 5 : n);
             };
         }},
        {"CrashBeforeRename",
         [](TempFolder &) {
             IniFileIo.Rename = [](const char *, const char *) {
                 errno = EIO;
                 return -1;
             };
         }},
    };
}

INSTANTIATE_TEST_SUITE_P(Store, WriteFailure, ::testing::ValuesIn(FailureCases()),
                         [](const auto &info) { return std::string(info.param.Name); });

TEST(WriteSafety, MissingFolderCreatesNothing)
{
    TempFolder dir;
    TIniFile ini(dir.Path("absent\\vs.ald"));
    EXPECT_FALSE(ini.WriteString("S", "K", "v"));
    EXPECT_TRUE(ini.EraseSection("S"));   // nothing to erase, nothing written
    EXPECT_TRUE(dir.Names().empty());
}

// A write that changes nothing needs no write access, so a read-only file
// whose values are already stored is not an error.
TEST(WriteSafety, ReadOnlyFileWithNothingToChange)
{
    TempFolder dir;
    const std::string path = dir.Path("vs.ald");
    PutBytes(path, Profile);
    ::chmod(path.c_str(), 0444);
    TIniFile ini(path);
    EXPECT_TRUE(ini.WriteString("ALDL", "messageid", "$F4"));
    EXPECT_TRUE(ini.EraseSection("PORT"));
    EXPECT_EQ(GetBytes(path), Profile);
}

// The new file takes the old one's permissions; a new file gets the usual
// ones (0666 less the umask), not the temporary file's 0600.
TEST(WriteSafety, PermissionsKept)
{
    TempFolder dir;
    const std::string path = dir.Path("vs.ald");
    PutBytes(path, Profile);
    ::chmod(path.c_str(), 0640);
    TIniFile ini(path);
    ASSERT_TRUE(ini.WriteString("ALDL", "MessageID", "$F5"));
    EXPECT_EQ(ModeOf(path), 0640u);

    mode_t mask = ::umask(027);
    TIniFile fresh(dir.Path("new.ini"));
    bool ok = fresh.WriteString("S", "K", "v");
    ::umask(mask);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ModeOf(dir.Path("new.ini")), 0640u);
}

// A link to the file stays a link and the file it names gets the change, also
// when the link is relative or names a file yet to be made.
TEST(WriteSafety, WritesThroughSymbolicLinks)
{
    TempFolder dir;
    std::filesystem::create_directory(dir.Root() / "real");
    PutBytes(dir.Path("real/vs.ald"), "[S]\r\nK=1\r\n");
    std::filesystem::create_symlink("real/vs.ald", dir.Root() / "link.ald");
    std::filesystem::create_symlink("link.ald", dir.Root() / "link2.ald");
    std::filesystem::create_symlink("real/later.ald", dir.Root() / "dangling.ald");

    TIniFile twoHops(dir.Path("link2.ald"));
    ASSERT_TRUE(twoHops.WriteString("S", "K", "2"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Root() / "link.ald"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Root() / "link2.ald"));
    EXPECT_EQ(GetBytes(dir.Path("real/vs.ald")), "[S]\r\nK=2\r\n");

    TIniFile dangling(dir.Path("dangling.ald"));
    ASSERT_TRUE(dangling.WriteString("S", "K", "3"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Root() / "dangling.ald"));
    EXPECT_EQ(GetBytes(dir.Path("real/later.ald")), "[S]\r\nK=3\r\n");
    EXPECT_EQ(dangling.ReadString("S", "K", "-"), "3");
}

TEST(WriteSafety, LoopOfLinksFails)
{
    TempFolder dir;
    std::filesystem::create_symlink("b.ini", dir.Root() / "a.ini");
    std::filesystem::create_symlink("a.ini", dir.Root() / "b.ini");
    TIniFile ini(dir.Path("a.ini"));
    EXPECT_EQ(ini.ReadString("S", "K", "d"), "d");
    EXPECT_FALSE(ini.WriteString("S", "K", "v"));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.ini", "b.ini"}));
}

// Each write reaches the file before the next read, through another object
// on the same file too.
TEST(WriteSafety, NoCopyKeptBetweenCalls)
{
    TempFolder dir;
    const std::string path = dir.Path("vs.ald");
    TIniFile a(path), b(path);
    ASSERT_TRUE(a.WriteString("S", "K", "1"));
    EXPECT_EQ(b.ReadString("S", "K", "-"), "1");
    PutBytes(path, "[S]\nK=edited by hand\n");
    EXPECT_EQ(a.ReadString("S", "K", "-"), "edited by hand");
    ASSERT_TRUE(b.EraseSection("S"));
    EXPECT_EQ(a.ReadString("S", "K", "-"), "-");
}

} // namespace

namespace {

// Saving a memo section erases it and writes it back: done in one step, the
// result is the two-step result, and a failure leaves the old section.
TEST(ReplaceSection, SameFileAsEraseThenWriteInOneStep)
{
    const std::vector<std::pair<std::string, Lines>> cases = {
        {Profile, {"A=1", "B=2", "a=3"}},
        {Profile, {}},
        {"", {"A=1"}},
        {"[MACROS]\nM=1\n[WORDS]\nX=1\n", {"N=2"}},
        {"; comment\r\n[MACROS]\r\n\r\nM=1\r\n", {"M=2", "=skipped"}},
    };
    for (const auto &[before, lines] : cases) {
        TempFolder dir;
        PutBytes(dir.Path("two.ini"), before);
        PutBytes(dir.Path("one.ini"), before);
        TIniFile two(dir.Path("two.ini"));
        ASSERT_TRUE(two.EraseSection("MACROS"));
        ASSERT_TRUE(WriteLinesToSection(two, "MACROS", lines));
        TIniFile one(dir.Path("one.ini"));
        ASSERT_TRUE(ReplaceSectionWithLines(one, "MACROS", lines));
        EXPECT_EQ(GetBytes(dir.Path("one.ini")), GetBytes(dir.Path("two.ini"))) << before;
    }
}

TEST(ReplaceSection, FailureLeavesTheOldSection)
{
    TempFolder dir;
    PutBytes(dir.Path("vs.ald"), Profile);
    IoSeam seam;
    IniFileIo.Rename = [](const char *, const char *) {
        errno = EIO;
        return -1;
    };
    TIniFile ini(dir.Path("vs.ald"));
    EXPECT_FALSE(ReplaceSectionWithLines(ini, "MACROS", {"New=2"}));
    EXPECT_EQ(GetBytes(dir.Path("vs.ald")), Profile);
    // A line that cannot be stored refuses the whole section, not half of it.
    IniFileIo.Rename = ::rename;
    EXPECT_FALSE(ReplaceSectionWithLines(ini, "MACROS", {"A=1", "[B]=2"}));
    EXPECT_EQ(GetBytes(dir.Path("vs.ald")), Profile);
}

} // namespace
