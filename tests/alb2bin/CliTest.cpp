/*
 * Calls alb2bin::run inside the test process with arguments and two string streams, then checks
 * the exit code, the texts and the files left in a fresh TempFolder. Logs come from the LogBuilder
 * helpers, so the expected image follows from the same block numbers. Two tables cover refused
 * arguments and failed runs, with placeholders such as LOG swapped for real paths just before the
 * run. The single tests cover successful images, number formats, file modes and a symbolic link at
 * the output.
 */
#include "LogBuilder.h"
#include "TempFolder.h"
#include "cli.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

struct Outcome {
    int code;
    std::string out;
    std::string err;
};

// The pointers in argv point into the strings of args, so args must stay alive and unchanged until
// run returns. No program name goes in front: the first element is already the first argument.
Outcome runTool(const std::vector<std::string>& args)
{
    std::vector<const char*> argv;
    for (const auto& a : args)
        argv.push_back(a.c_str());
    std::ostringstream out, err;
    const int code = alb2bin::run(argv, out, err);
    return {code, out.str(), err.str()};
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// A good log of three blocks after the GetBus reply, as a read macro leaves it.
class Alb2binCli : public ::testing::Test {
protected:
    // Members are built in the order they are declared, so dir must stand before logPath, which is
    // made from it.
    TempFolder dir;
    // 4 + 3 * 68 = 208 bytes: the GetBus reply carries no data, while a read reply has three
    // header bytes, 64 data bytes and a checksum.
    const Bytes log = getBusReply() + readReply(0) + readReply(1) + readReply(2);
    const std::string logPath = dir / "read.alb";

    void SetUp() override { writeBytes(logPath, log); }
};

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    const char* says;
};

class Alb2binUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(Alb2binUsage, IsRefusedWithExitCode2AndNoFile)
{
    TempFolder dir;
    // A lone read reply converts without options, so a refusal here comes from the arguments and
    // not from the log.
    writeBytes(dir / "read.alb", readReply(0));
    std::vector<std::string> args;
    for (const auto& a : GetParam().args)
        args.push_back(a == "LOG" ? dir / "read.alb" : a);
    const auto r = runTool(args);
    EXPECT_EQ(r.code, alb2bin::ExitUsage);
    EXPECT_TRUE(contains(r.err, GetParam().says)) << r.err;
    EXPECT_TRUE(contains(r.err, "Try brivano-alb2bin --help.")) << r.err;
    EXPECT_EQ(dir.names(), std::vector<std::string>{"read.alb"});
}

// The values -1 and -64 are taken as the values of --base and --size and refused as numbers, not
// reported as unknown options. F4 fails because it has no hexadecimal prefix, unlike $F4. Standard
// input has no file name from which to derive an image name, so it needs --output.
INSTANTIATE_TEST_SUITE_P(
    Alb2bin, Alb2binUsage,
    ::testing::Values(UsageCase{"no_log", {}, "no log given"},
                      UsageCase{"two_logs", {"LOG", "other.alb"}, "one log at a time"},
                      UsageCase{"unknown_option", {"--allow", "LOG"}, "unknown option \"--allow\""},
                      UsageCase{"id_too_big", {"--id", "300", "LOG"}, "--id needs a number from 0 to 255, not \"300\""},
                      UsageCase{"id_no_number", {"--id=F4", "LOG"}, "--id needs a number from 0 to 255, not \"F4\""},
                      UsageCase{"negative_base", {"--base", "-1", "LOG"}, "--base needs a number from 0 to 255"},
                      UsageCase{"negative_size", {"--size", "-64", "LOG"}, "--size needs a number"},
                      UsageCase{"output_without_name", {"LOG", "-o"}, "-o needs a value"},
                      UsageCase{"value_for_a_flag", {"--force=yes", "LOG"}, "--force takes no value"},
                      UsageCase{"standard_input_without_output", {"-"}, "needs --output"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Alb2binCli, WritesTheImageBesideTheLogAndSaysWhatItDid)
{
    // The GetBus reply has mode $00, so without this option the run would stop at reply 1.
    const auto r = runTool({logPath, "--skip-other-modes"});
    ASSERT_EQ(r.code, alb2bin::ExitOk) << r.err;
    EXPECT_EQ(readBytes(dir / "read.bin"), blocks(0, 3));
    EXPECT_EQ(r.out, "brivano-alb2bin: 3 blocks, 192 bytes written to " + (dir / "read.bin") +
                         " (1 reply of other modes left out)\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(Alb2binCli, NumbersReadAsTheProgramsFieldsDo)
{
    // Replaces the log from SetUp with one block under another ID and base; its length byte is $55
    // + $40 = $95. The size x40 is 64, which is exactly that block.
    writeBytes(logPath, readReply(5, 0xE4, 0x55));
    const auto r = runTool({"--id", "$E4", "--base=0x55", "--size", "x40", "-q", logPath, "-o", dir / "image"});
    ASSERT_EQ(r.code, alb2bin::ExitOk) << r.err;
    EXPECT_EQ(readBytes(dir / "image"), blocks(5, 1));
    EXPECT_EQ(r.out, "");
}

TEST_F(Alb2binCli, ImageToStandardOutputKeepsTheSummaryOffIt)
{
    const auto r = runTool({"--skip-other-modes", "-o", "-", logPath});
    ASSERT_EQ(r.code, alb2bin::ExitOk) << r.err;
    // The whole stream is compared, so even one byte of summary text mixed into the image fails
    // the test.
    EXPECT_EQ(Bytes(r.out.begin(), r.out.end()), blocks(0, 3));
    EXPECT_TRUE(contains(r.err, "192 bytes written to standard output")) << r.err;
}

// After any failure the folder holds exactly what it held before: no image,
// no partial image, no temporary file, an old image untouched.
enum class Before { Nothing, OldImage, Folder };  // what stands at read.bin

struct FailureCase {
    const char* name;
    std::vector<std::string> args;  // LOG and a leading OUT stand for the paths
    Before before;
    const char* says;
};

// The fixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class Alb2binFailure : public Alb2binCli, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(Alb2binFailure, LeavesTheFolderAsItWas)
{
    const auto& c = GetParam();
    const Bytes old = {1, 2, 3};
    if (c.before == Before::OldImage)
        writeBytes(dir / "read.bin", old);
    if (c.before == Before::Folder)
        std::filesystem::create_directory(dir / "read.bin");
    // Taken after the old image or folder is put in place and before the run, so a temporary file
    // left behind shows up as an extra name.
    const auto before = dir.names();

    std::vector<std::string> args;
    // A copy, because the placeholder is replaced in it. Only the leading OUT is swapped, so
    // OUT/image.bin becomes read.bin/image.bin in the test folder, and with Before::Nothing there
    // is no folder read.bin to hold it.
    for (std::string a : c.args) {
        if (a == "LOG")
            a = logPath;
        else if (a.starts_with("OUT"))
            a.replace(0, 3, dir / "read.bin");
        args.push_back(a);
    }
    const auto r = runTool(args);

    EXPECT_EQ(r.code, alb2bin::ExitFailed);
    EXPECT_TRUE(contains(r.err, c.says)) << r.err;
    EXPECT_TRUE(contains(r.err, "No image written.")) << r.err;
    EXPECT_EQ(dir.names(), before);
    // The list of names cannot show changed contents, so the old bytes are compared as well.
    if (c.before == Before::OldImage) {
        EXPECT_EQ(readBytes(dir / "read.bin"), old);
    }
    // Matters most when the output is the log itself: even --force must not overwrite the input.
    EXPECT_EQ(readBytes(logPath), log);
}

// With --id $F0 the GetBus reply is wrong in both ID and mode, and the ID is the fault reported. A
// size of 256 would need four blocks, but the log holds three, 192 bytes.
INSTANTIATE_TEST_SUITE_P(
    Alb2bin, Alb2binFailure,
    ::testing::Values(
        FailureCase{"other_mode_without_skip", {"LOG"}, Before::Nothing,
                    "read.alb: reply 1 at offset 0 ($0): a reply of mode $00"},
        FailureCase{"bad_log_over_old_image", {"--force", "--id", "$F0", "LOG"}, Before::OldImage,
                    "reply 1 at offset 0 ($0): message ID $F4, expected $F0"},
        FailureCase{"image_exists", {"--skip-other-modes", "LOG"}, Before::OldImage, "read.bin exists (--force replaces it)"},
        FailureCase{"size_differs", {"--skip-other-modes", "--size", "256", "LOG"}, Before::Nothing,
                    "the image has 192 bytes, expected 256: a block is missing"},
        FailureCase{"output_is_the_log", {"--skip-other-modes", "--force", "-o", "LOG", "LOG"}, Before::Nothing,
                    "is the log itself"},
        FailureCase{"output_is_a_folder", {"--skip-other-modes", "--force", "-o", "OUT", "LOG"}, Before::Folder,
                    "read.bin exists and is not a regular file"},
        FailureCase{"output_in_a_missing_folder", {"--skip-other-modes", "-o", "OUT/image.bin", "LOG"}, Before::Nothing,
                    "cannot create a temporary file beside the output"},
        FailureCase{"missing_log", {"--skip-other-modes", "-o", "OUT", "missing.alb"}, Before::Nothing,
                    "cannot open missing.alb: No such file or directory"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Alb2binCli, ForceReplacesAnOldImageAndKeepsItsMode)
{
    writeBytes(dir / "read.bin", {1, 2, 3});
    // 0640 differs from a private 0600 and from the 0644 that a new file gets under the common
    // umask 022, so neither can pass for the old mode.
    ASSERT_EQ(::chmod((dir / "read.bin").c_str(), 0640), 0);
    const auto r = runTool({"-f", "--skip-other-modes", logPath});
    ASSERT_EQ(r.code, alb2bin::ExitOk) << r.err;
    EXPECT_EQ(readBytes(dir / "read.bin"), blocks(0, 3));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "read.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"read.alb", "read.bin"}));
}

TEST_F(Alb2binCli, NewImageGetsTheUsualModeNotTheTemporaryFilesPrivateOne)
{
    // The umask belongs to the whole process. It is fixed here so that the result does not depend
    // on the caller's, giving 0666 less 022 = 0644, and it is put back before the first ASSERT,
    // which could leave the test early.
    const mode_t old = ::umask(022);
    const auto r = runTool({"--skip-other-modes", logPath});
    ::umask(old);
    ASSERT_EQ(r.code, alb2bin::ExitOk) << r.err;
    struct stat st {};
    ASSERT_EQ(::stat((dir / "read.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(Alb2binCli, ALinkAtTheOutputIsNotFollowed)
{
    writeBytes(dir / "target", {9});
    std::filesystem::create_symlink(dir / "target", dir / "read.bin");
    // The link's target is a regular file, so the refusal shows that the link itself is examined.
    // Force does not override that.
    const auto r = runTool({"-f", "--skip-other-modes", logPath});
    EXPECT_EQ(r.code, alb2bin::ExitFailed);
    EXPECT_TRUE(contains(r.err, "is not a regular file")) << r.err;
    EXPECT_EQ(readBytes(dir / "target"), Bytes{9});
}

}  // namespace
