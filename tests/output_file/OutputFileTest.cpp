// Which names reach one file, and what stands in the way of writing one,
// in a fresh folder of files, links and folders.
#include "OutputFile.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <sys/types.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Builds the same small tree for each test: one file with a hard and a symbolic link to it, a link
// to a name that does not exist, and a folder with a link to it.
class OutputFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Written first because a hard link needs an existing file. A symbolic link does not,
        // which is what lets dangling.csv point at the absent new.csv.
        writeBytes(dir / "log.alt", {1});
        fs::create_directory(dir / "sub");
        fs::create_hard_link(dir / "log.alt", dir / "hard.alt");
        fs::create_symlink(dir / "log.alt", dir / "soft.alt");
        fs::create_symlink(dir / "new.csv", dir / "dangling.csv");
        fs::create_symlink(dir / "sub", dir / "sublink");
    }
    TempFolder dir;
};

TEST_F(OutputFiles, SameFileByInodeOrByResolvedPath)
{
    struct Case {
        std::string a, b;
        bool same;
    };
    // The two ways of matching need different rows: hard.alt has a path of its own and shares just
    // the inode, while new.csv does not exist, has no inode and can be matched by path alone.
    const Case cases[] = {
        {dir / "log.alt", dir / "log.alt", true},
        {dir / "log.alt", dir / "./sub/../log.alt", true},
        {dir / "log.alt", dir / "hard.alt", true},
        {dir / "log.alt", dir / "soft.alt", true},
        // Not there yet: the same name however it is spelt.
        {dir / "new.csv", dir / "sub/../new.csv", true},
        {dir / "new.csv", dir / "dangling.csv", true},
        {dir / "sublink/x.csv", dir / "sub/x.csv", true},
        {dir / "log.alt", dir / "new.csv", false},
        {dir / "new.csv", dir / "sub/new.csv", false},
        {dir / "new.csv", dir / "new.csv.tmp", false},
        {dir / "log.alt", "", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(SameFile(c.a, c.b), c.same) << c.a << " / " << c.b;
        // Asked both ways round, since the answer must not depend on which name comes first.
        EXPECT_EQ(SameFile(c.b, c.a), c.same) << c.b << " / " << c.a;
    }
}

TEST_F(OutputFiles, FirstSameFileLooksOnlyAtPairsWithAnOutput)
{
    const std::vector<TRunFile> files = {
        {"the profile", dir / "log.alt", false},
        {"the settings", dir / "hard.alt", false},   // two inputs may be one file
        {"the log", dir / "out.alt", true},
        {"the CSV file", dir / "sub/../out.alt", true},
    };
    // The pair (0, 1) is one file too but holds no output, so it is passed over. The answer is the
    // pair of indices, counted from 0, of the log and the CSV file.
    EXPECT_EQ(FirstSameFile(files), std::make_optional(std::make_pair<std::size_t, std::size_t>(2, 3)));
    const std::vector<TRunFile> csvOverProfile = {
        {"the profile", dir / "log.alt", false},
        {"the CSV file", dir / "soft.alt", true},
    };
    EXPECT_EQ(FirstSameFile(csvOverProfile), std::make_optional(std::make_pair<std::size_t, std::size_t>(0, 1)));
    // Without the CSV file the log stands alone, and the inputs that share a file are no conflict.
    EXPECT_FALSE(FirstSameFile(std::vector<TRunFile>(files.begin(), files.begin() + 3)));
}

TEST_F(OutputFiles, CheckedBeforeAnythingIsOpened)
{
    using P = TOutputProblem;
    constexpr auto Stream = TOutputKind::Stream;
    constexpr auto Whole = TOutputKind::WholeFile;
    struct Case {
        std::string path;
        bool replace;
        TOutputKind kind;
        P problem;
        int err;
    };
    // An error number is expected just with CannotWrite: ENOENT for a missing folder, ENOTDIR
    // where log.alt is used as one. A trailing slash names a folder, so "new.csv/" is not a file
    // even though nothing is there.
    const Case cases[] = {
        {dir / "new.csv", false, Stream, P::None, 0},
        {dir / "new.bin", false, Whole, P::None, 0},
        {dir / "no/new.csv", true, Stream, P::CannotWrite, ENOENT},
        {dir / "no/new.bin", true, Whole, P::CannotWrite, ENOENT},
        {dir / "log.alt/new.csv", true, Stream, P::CannotWrite, ENOTDIR},
        {dir / "log.alt", false, Stream, P::Exists, 0},
        {dir / "log.alt", false, Whole, P::Exists, 0},
        {dir / "log.alt", true, Stream, P::None, 0},
        {dir / "log.alt", true, Whole, P::None, 0},
        {dir / "sub", true, Stream, P::NotAFile, 0},
        {dir / "sub", true, Whole, P::NotAFile, 0},
        {dir / "new.csv/", false, Stream, P::NotAFile, 0},
        // A stream writes into a device or through a link; a whole file would replace it.
        {"/dev/null", true, Stream, P::None, 0},
        {"/dev/null", true, Whole, P::NotAFile, 0},
        {dir / "soft.alt", true, Stream, P::None, 0},
        {dir / "soft.alt", true, Whole, P::NotAFile, 0},
        {"/dev/null", false, Stream, P::Exists, 0},
    };
    for (const Case &c : cases) {
        const TOutputCheck got = CheckOutputPath(c.path, c.replace, c.kind);
        EXPECT_EQ(got.Problem, c.problem) << c.path << (c.kind == Stream ? " stream" : " whole");
        EXPECT_EQ(got.Errno, c.err) << c.path;
    }
    // new.csv and new.bin were accepted above and are still absent: the check looks at a path
    // without creating it.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"dangling.csv", "hard.alt", "log.alt", "soft.alt", "sub",
                                                     "sublink"}))
        << "nothing is created";
}

// --force over an image kept private must not leave it readable by all: the
// replaced file keeps its mode and group, a new one gets what the mask gives.
TEST_F(OutputFiles, AReplacedWholeFileKeepsItsModeAndGroup)
{
    // A group other than our own that the file may be given: any for root,
    // else one we are a member of.
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
    // The first call asked for the number of groups, this one fills them in. A result of -1
    // becomes 0, so a failure leaves an empty list.
    groups.resize(static_cast<std::size_t>(std::max(::getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
    std::optional<gid_t> other;
    for (const gid_t g : groups)
        if (g != ::getegid())
            other = g;
    // Root may give a file to any group number, whether or not a group of that number exists.
    if (!other && ::geteuid() == 0)
        other = ::getegid() + 1;

    // umask returns the old mask, which is put back after the last write so that later tests are
    // not affected.
    const mode_t mask = ::umask(027);
    // A new file would get 0640 under this mask. 0600 is tighter than that, and 0604 has a read
    // bit for others that the mask would remove, so both show that the mode comes from the old
    // file.
    for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0604}}) {
        SCOPED_TRACE(mode);
        const std::string path = dir / "image.bin";
        writeBytes(path, {1, 2});
        // chmod is not subject to the mask, so the file really has the mode under test.
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        if (other) {
            // An owner of -1 leaves the owner as it is and changes the group alone.
            ASSERT_EQ(::chown(path.c_str(), static_cast<uid_t>(-1), *other), 0);
        }
        WriteWholeFile(path, std::vector<std::uint8_t>{3, 4, 5}, true);
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // 07777 keeps the permission bits and drops the file type that st_mode also holds.
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(st.st_size, 3);
        if (other) {
            EXPECT_EQ(st.st_gid, *other);
        }
        // Removed so that the next mode starts with a new file and not with the one just replaced.
        fs::remove(path);
    }
    WriteWholeFile(dir / "new.bin", std::vector<std::uint8_t>{1}, false);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "new.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "0666 less the mask 027, not the temporary file's 0600";
}

TEST_F(OutputFiles, AFolderThatCannotBeWrittenIsNamedAsSuch)
{
    // Permission bits do not stop root, so the refusal this test waits for would not come.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes any folder";
    // 0555 lets the folder be read and entered but not written, so the file's absence can be seen
    // while creating it would fail with EACCES.
    ASSERT_EQ(::chmod((dir / "sub").c_str(), 0555), 0);
    for (const TOutputKind kind : {TOutputKind::Stream, TOutputKind::WholeFile}) {
        const TOutputCheck got = CheckOutputPath(dir / "sub/new.bin", false, kind);
        EXPECT_EQ(got.Problem, TOutputProblem::CannotWrite);
        EXPECT_EQ(got.Errno, EACCES);
    }
    ::chmod((dir / "sub").c_str(), 0755);
}

}  // namespace
