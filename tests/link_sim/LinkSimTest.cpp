// The link object talking to the simulated module through the real serial
// library: a memory read, every injected fault with its exact message, chatter.
#include "Aldl.h"
#include "ConfigHome.h"
#include "FakeHost.h"
#include "sim_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// Each test gets its own folder, which holds the configuration and the simulator's memory dump.
// The link keeps a pointer to host, so host must stay declared before it: members are built in
// this order and destroyed in reverse.
class LinkSim : public ::testing::Test {
protected:
    fs::path dir;
    std::unique_ptr<ConfigHome> config;
    std::unique_ptr<ecmsim::testing::SimProcess> sim;
    FakeHost host;
    TAldl link{&host, &RealSerialApi()};

    void SetUp() override
    {
        // The process id and test name keep tests that run at the same time out of each other's
        // folders; anything left under the same name is cleared first.
        dir = fs::temp_directory_path() / ("brivano-linksim-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "config");
        // Start hands this same folder to the simulator as XDG_CONFIG_HOME, so both ends work from
        // one configuration.
        config = std::make_unique<ConfigHome>((dir / "config").string());
        // Time-outs well above a reply's time on a loaded machine; they only end broken exchanges.
        host.port = {"1", "8192", "None", "8", "1", "200", "20", "500"};
        link.Radix = 16;
    }
    void TearDown() override
    {
        // The simulator goes before the folder, since its dump and its configuration lie in there.
        sim.reset();
        config.reset();
        fs::remove_all(dir);
    }
    // Port 1 here must match the first entry of host.port. The wait for readiness comes before any
    // OpenPort or Image call, which need the simulator up and its dump written.
    void Start(std::vector<std::string> args)
    {
        args.insert(args.end(), {"--port", "1", "--dump-image", (dir / "image.bin").string()});
        sim = std::make_unique<ecmsim::testing::SimProcess>(
            args, ecmsim::testing::SimProcess::Env{{"XDG_CONFIG_HOME", (dir / "config").string()}});
        std::string port;
        ASSERT_FALSE(sim->waitReady(&port).empty());
    }
    void Request(std::string_view text)
    {
        // The inner call fills ReqBuf and gives the byte count, then the checksum is added behind
        // those bytes: $F4,$56,$0A becomes four bytes ending in $AC, whose sum $200 has a low byte
        // of zero.
        link.ReqLen = TAldl::AddChecksum(link.ReqBuf, TAldl::TextToBytes(text, link.ReqBuf));
    }
    // Turns the link's exception into its text, with an empty string for success, so a test can
    // compare the exact message. Another type of exception passes through and fails the test.
    std::string Exchange(bool echo = true)
    {
        try {
            link.Transact(echo, 0xF4, 0x56);
        } catch (const EAldl &e) {
            return e.what();
        }
        return "";
    }
    // A dump that cannot be opened gives an empty vector, which the caller's size check catches.
    std::vector<uint8_t> Image()
    {
        std::ifstream in(dir / "image.bin", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

TEST_F(LinkSim, MemoryReadReturnsTheImage)
{
    Start({});
    ASSERT_TRUE(link.OpenPort()) << (host.messages.empty() ? "" : host.messages.back());
    const auto image = Image();
    ASSERT_EQ(image.size(), 65536u);
    // The last address runs over the end of memory: 16 bytes up to $FFFF, then 48 from $0000,
    // hence the mask on the image index below.
    for (unsigned address : {0xC000u, 0x1234u, 0xFFF0u}) {
        Request(Format("$F4,$58,$02,$%02X,$%02X", address >> 8, address & 0xFF));
        ASSERT_EQ(Exchange(), "") << std::hex << address;
        // 64 data bytes plus id, length, mode and checksum. The echo is the request's five bytes
        // and its checksum.
        ASSERT_EQ(link.ReplyLen, 68);
        EXPECT_EQ(link.EchoLen, 6);
        for (unsigned i = 0; i < 64; ++i)
            ASSERT_EQ(link.DataBuf[i], image[(address + i) & 0xFFFF]) << std::hex << address << "+" << i;
    }
    Request("$F4,$56,$0A");
    EXPECT_EQ(Exchange(), "");
    EXPECT_EQ(link.RecvText(), "$F4,$56,$0A,$AC");
    link.ClosePort();
}

TEST_F(LinkSim, EveryInjectedFaultGivesItsMessage)
{
    const struct {
        const char *fault;
        std::string message;
    } cases[] = {
        {"bad-checksum", "Invalid Checksum"},
        {"short", "Reply message is short by: 32 bytes"},
        {"wrong-id", "Invalid message ID received: $F5"},
        {"wrong-mode", "Reply mode: $03 is different to request mode: $02"},
        {"bad-length", "Reply length: $FFFFFFFF(-1) is invalid"},
        {"echo-diff", "Echoed request is different from actual request"},
        // Without its echo the reply is read as the echo.
        {"no-echo", "Echoed request is different from actual request"},
        {"silence", "Request was not echoed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fault);
        // The fault strikes the second request, so the first proves that the link worked. A new
        // simulator for each row starts that count again, while the link object is reused and must
        // recover from the fault before.
        Start({"--fault", std::string(c.fault) + ":2"});
        ASSERT_TRUE(link.OpenPort());
        Request("$F4,$58,$02,$C0,$00");
        EXPECT_EQ(Exchange(), "") << "the first request is answered";
        Request("$F4,$58,$02,$C0,$40");
        EXPECT_EQ(Exchange(), c.message);
        link.ClosePort();
        sim.reset();
    }
}

TEST_F(LinkSim, ChatterPacketsArrive)
{
    Start({"--chatter", "10"});
    ASSERT_TRUE(link.OpenPort());
    std::vector<uint8_t> seen;
    // A pass may bring nothing, so the loop is bounded by passes as well as bytes; only a negative
    // length is an error.
    for (int pass = 0; pass < 200 && seen.size() < 40; ++pass) {
        ReadChatter(link, 7);
        ASSERT_GE(link.ReplyLen, 0) << link.SerialErrorText();
        seen.insert(seen.end(), link.ReplyBuf, link.ReplyBuf + link.ReplyLen);
    }
    link.ClosePort();
    // Listening may begin inside a frame. With seven-byte frames back to back, at most six bytes
    // are a leftover tail, so 14 must hold a whole one.
    ASSERT_GE(seen.size(), 14u);
    // Somewhere in what came there is a whole chatter frame: id, base+3, mode 0, three bytes, checksum.
    bool found = false;
    // Every offset is tried because reads need not start at a frame. Writing i + 7 on the left
    // avoids an unsigned subtraction.
    for (std::size_t i = 0; i + 7 <= seen.size() && !found; ++i)
        found = seen[i] == 0xF4 && seen[i + 1] == 0x59 && seen[i + 2] == 0x00 &&
                TAldl::Checksum(&seen[i], 7) == 0;
    EXPECT_TRUE(found);
}

TEST_F(LinkSim, APortThatNamesNoDevice)
{
    // A map entry that points nowhere wins over any /dev/ttyS device of the machine.
    fs::create_directories(dir / "config/brivano/ports");
    fs::create_symlink(dir / "nothing-here", dir / "config/brivano/ports/com7");
    // Replaces the port from SetUp; no simulator is started, as the open has to fail.
    host.port.Port = "7";
    EXPECT_FALSE(link.OpenPort());
    ASSERT_EQ(host.messages.size(), 1u);
    // Finding the text at position 0 checks only how the message starts; what follows may vary.
    EXPECT_EQ(host.messages[0].rfind("Error: 20003 Can't create connection to com port.", 0), 0u) << host.messages[0];
    link.ClosePort();
}

} // namespace
