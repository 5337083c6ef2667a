// The whole recipe for reading memory: the Help tab's Get_64_Bytes macro run
// by the link object over the real serial library against the simulated
// module, logged to a .alb file, turned into an image by brivano-alb2bin and
// compared with the module's own dump of its memory.
#include "Aldl.h"
#include "ConfigHome.h"
#include "FakeHost.h"
#include "SerialApi.h"
#include "TempFolder.h"
#include "cli.h"
#include "sim_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct ReadCase {
    const char* name;
    const char* blockStart;  // the BlockStart identifier's value
    int iterations;          // BlockIters
    unsigned firstAddress;
};

class SimulatorRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SimulatorRead, ImageFromTheLogIsTheModulesMemory)
{
    const auto& c = GetParam();
    TempFolder dir;
    const ConfigHome config(dir / "config");

    // Memory no two blocks of which look alike, so a block out of place shows.
    Bytes memory(65536);
    std::mt19937 random(20240611);
    for (auto& b : memory)
        b = static_cast<std::uint8_t>(random());
    writeBytes(dir / "memory.bin", memory);

    ecmsim::testing::SimProcess sim(
        {"--port", "1", "--image", dir / "memory.bin", "--dump-image", dir / "dump.bin", "--baud", "115200"},
        {{"XDG_CONFIG_HOME", dir / "config"}});
    std::string portLine;
    ASSERT_FALSE(sim.waitReady(&portLine).empty());

    FakeHost host;
    // Time-outs far above a reply's time: they only end a broken run.
    host.port = {"1", "8192", "None", "8", "1", "1000", "100", "2000"};
    TAldl link(&host, &RealSerialApi());
    link.Radix = 16;
    ASSERT_TRUE(link.OpenLog(dir / "read.alb"));
    ASSERT_TRUE(link.OpenPort()) << (host.messages.empty() ? "" : host.messages.back());

    link.Macro->Compile({"Get_64_Bytes=GetBus,(BlockMode,BlockStart+BlockLength):BlockIters"},
                        {"GetBus=$00", "BlockMode=$02", std::string("BlockStart=") + c.blockStart, "BlockLength=$40",
                         "BlockIters=" + std::to_string(c.iterations)});
    link.SelectMacro(0);
    int steps = 0;
    for (link.ReqLen = link.FirstFrame(link.ReqBuf); link.ReqLen > 0; link.ReqLen = link.NextFrame(link.ReqBuf)) {
        link.ReqLen = TAldl::AddChecksum(link.ReqBuf, link.ReqLen);
        try {
            link.Transact(true, 0xF4, 0x56);
        } catch (const EAldl& e) {
            FAIL() << "step " << steps + 1 << " (" << link.SentText() << "): " << e.what();
        }
        link.LogExchange();
        ++steps;
    }
    link.EndMacro();
    link.ClosePort();
    link.CloseLog();
    ASSERT_EQ(steps, 1 + c.iterations);

    const std::string size = std::to_string(c.iterations * 64);
    const std::vector<std::string> args = {dir / "read.alb", "--skip-other-modes", "--size", size, "-o",
                                           dir / "read.bin"};
    std::vector<const char*> argv;
    for (const auto& a : args)
        argv.push_back(a.c_str());
    std::ostringstream out, err;
    ASSERT_EQ(alb2bin::run(argv, out, err), alb2bin::ExitOk) << err.str();
    EXPECT_EQ(out.str(), "brivano-alb2bin: " + std::to_string(c.iterations) + " blocks, " + size +
                             " bytes written to " + (dir / "read.bin") + " (1 reply of other modes left out)\n");

    const Bytes dump = readBytes(dir / "dump.bin");
    ASSERT_EQ(dump, memory);
    Bytes expected;
    for (int i = 0; i < c.iterations * 64; ++i)
        expected.push_back(dump[(c.firstAddress + static_cast<unsigned>(i)) % 65536]);
    EXPECT_EQ(readBytes(dir / "read.bin"), expected);
}

INSTANTIATE_TEST_SUITE_P(Alb2bin, SimulatorRead,
                         ::testing::Values(ReadCase{"help_example", "$C000", 3, 0xC000},
                                           ReadCase{"one_kilobyte", "$8000", 16, 0x8000},
                                           // The two-byte address word wraps from $FFC0 to $0000.
                                           ReadCase{"across_the_top_of_memory", "$FF80", 4, 0xFF80}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
