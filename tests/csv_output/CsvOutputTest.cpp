// The CSV file brivano-run --from writes of a log: byte for byte the file
// drive.csv beside this test, kept from before rows were buffered and
// numbers written in place; and a write that fails is still said.
#include "Aldl.h"
#include "Common.h"
#include "cli.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A folder that lives as long as the object. Its name differs only by process, so two of these
// alive at once in one process would share it, and the first to go would delete the other's files.
struct TempDir {
    fs::path Path = fs::temp_directory_path() / ("csv_output_test_" + std::to_string(::getpid()));
    TempDir() { fs::create_directories(Path); }
    ~TempDir() { fs::remove_all(Path); }
    std::string operator/(const char *name) const { return (Path / name).string(); }
};

// Builds a whole frame: ID, length, mode, data, checksum, hence four bytes more than the data.
// Mode 1 with the single byte 0 gives $F4,$57,$01,$00,$B4.
std::vector<uint8_t> Frame(uint8_t mode, const std::vector<uint8_t> &data)
{
    std::vector<uint8_t> f(data.size() + 4);
    f[0] = 0xF4;
    f[1] = static_cast<uint8_t>(0x56 + data.size());
    f[2] = mode;
    std::copy(data.begin(), data.end(), f.begin() + 3);
    // The checksum covers everything before it, so the other bytes must be in place first.
    f.back() = TAldl::Checksum(f.data(), static_cast<int32_t>(f.size() - 1));
    return f;
}

// A data stream of three messages, a failed exchange now and then.
std::string Trace(int exchanges)
{
    static const uint8_t messages[] = {0, 1, 2};
    // The reply length for each message number, by index. The request carries the message number,
    // but the reply does not repeat it.
    static const std::size_t sizes[] = {24, 12, 16};
    TAldl link;
    link.Radix = 16;
    std::string text;
    for (int n = 0; n < exchanges; ++n) {
        const std::size_t m = static_cast<std::size_t>(n) % 3;
        const auto request = Frame(0x01, {messages[m]});
        std::vector<uint8_t> data(sizes[m]);
        // The bytes depend only on n and i, so each run gives the same log. The last term changes
        // the pattern every 50 exchanges. For n = 100 and i = 2 the sum is 700+26+6 = 732, stored
        // as 220.
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<uint8_t>(n * 7 + i * 13 + (n / 50) * (i + 1));
        const auto reply = Frame(0x01, data);
        // True for n = 96, 193 and so on, which makes 30 failed exchanges out of 3000.
        if (n % 97 == 96) {
            text += "Sent: " + link.BytesToText(request.data(), static_cast<int32_t>(request.size())) + "\r\n";
            text += "Error: Reply message is short by: 3 bytes\r\n";
            text += "Echo: " + link.BytesToText(request.data(), static_cast<int32_t>(request.size())) + "\r\n";
            text += "Head: " + link.BytesToText(reply.data(), 3) + "\r\n";
            // Three bytes are held back to agree with the error line above, and the checksum line
            // stays empty because the reply broke off before it.
            text += "Data: " + link.BytesToText(data.data(), static_cast<int32_t>(data.size()) - 3) + "\r\n";
            text += "CSum: \r\n";
            continue;
        }
        text += "Send: " + link.BytesToText(request.data(), static_cast<int32_t>(request.size())) + "\r\n";
        text += "Recv: " + link.BytesToText(reply.data(), static_cast<int32_t>(reply.size())) + "\r\n";
    }
    return text;
}

// Numbers of every form a formula gives: whole, fractions short and long,
// negative, large and small enough for exponents, none at all; words; codes.
const char Profile[] = "[ALDL]\nMessageID=$F4\nBaseLength=$56\n[VALUES]\n"
                       "Plain=$01/0, 0, , count\n"
                       "Coolant=$01/0, 1, X-40, C\n"
                       "Throttle=$01/0, 2, X/2.55, %\n"
                       "Quarter=$01/0, 3, X*0.25, V\n"
                       "Signed=$01/0, 4, (X-128)*0.5, deg\n"
                       "Big=$01/0, 5, X*1000000, Hz\n"
                       "Small=$01/0, 6, X/3000000, s\n"
                       "Gap=$01/0, 7, \"X < 40 ? 0/0 : X\", x\n"
                       "Seventh=$01/1, 0, -X/7, y\n"
                       "Word=$01/1, 1-2, X*12345.678, z\n"
                       "Speed=$01/1, 3-4, 2949120/X, rpm\n"
                       "Tiny=$01/2, 0, X*1e-300, t\n"
                       "Huge=$01/2, 1, X*1e300, h\n"
                       "Third=$01/2, 2, X/3, u\n"
                       "[CODES]\n"
                       "12=$01/2, 5.0, \"NO REFERENCE PULSES\"\n"
                       "14=$01/2, 5.1, \"COOLANT, HIGH\"\n"
                       "21=$01/2, 6.7, \"TPS \"\"HIGH\"\"\"\n";

std::string Slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the tool within this process and returns its exit status. The arguments start with the
// first option, without a program name. What it prints as normal output is dropped; only the error
// text reaches the caller.
int RunTool(const std::vector<std::string> &args, std::string &errors)
{
    std::vector<const char *> argv;
    for (const std::string &a : args)
        argv.push_back(a.c_str());
    // The pointers in argv belong to the strings in args, which therefore must stay unchanged
    // until run returns.
    std::ostringstream out, err;
    const int status = brivano_run::run(argv, out, err);
    errors = err.str();
    return status;
}

} // namespace

TEST(CsvOutput, ALogsCsvIsByteForByteAsItWas)
{
    TempDir dir;
    std::ofstream(dir / "drive.alt", std::ios::binary) << Trace(3000);
    std::ofstream(dir / "vs.ald", std::ios::binary) << Profile;
    std::string errors;
    ASSERT_EQ(RunTool({"--from", dir / "drive.alt", "--csv", dir / "drive.csv", "--profile", dir / "vs.ald", "-f"}, errors), 0)
        << errors;
    const std::string written = Slurp(dir / "drive.csv");
    // With this variable set, the file kept for comparison is replaced by the new output and then
    // read back, so such a run compares the output with itself and proves nothing about a change.
    if (std::getenv("BRIVANO_WRITE_GOLDEN"))
        std::ofstream(GOLDEN_CSV, std::ios::binary) << written;
    const std::string golden = Slurp(GOLDEN_CSV);
    // Slurp gives an empty text for a file it can't open, so a missing golden file is stopped
    // here.
    ASSERT_GT(golden.size(), 100000u);
    // Has to stop the test, because std::mismatch below is given no end for golden and would read
    // past it if written were longer.
    ASSERT_EQ(written.size(), golden.size());
    const auto differs = std::mismatch(written.begin(), written.end(), golden.begin());
    // On a difference, 400 bytes are shown from the last multiple of 200 at or before it: byte
    // 1234 shows the text from 1200.
    EXPECT_TRUE(differs.first == written.end())
        << "first difference at byte " << (differs.first - written.begin()) << ": "
        << written.substr(static_cast<std::size_t>(differs.first - written.begin()) / 200 * 200, 400);
}

TEST(CsvOutput, AWriteThatFailsIsSaid)
{
    // A Linux device that can be opened but fails each write as if the disk were full; systems
    // without it skip the test.
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    TempDir dir;
    std::ofstream(dir / "drive.alt", std::ios::binary) << Trace(3000);
    std::ofstream(dir / "vs.ald", std::ios::binary) << Profile;
    std::string errors;
    // The failure has to show in both places: the exit status for scripts, and a message naming
    // the file for the user.
    EXPECT_NE(RunTool({"--from", dir / "drive.alt", "--csv", "/dev/full", "--profile", dir / "vs.ald", "-f"}, errors), 0);
    EXPECT_NE(errors.find("Can't write CSV file /dev/full"), std::string::npos) << errors;
}
