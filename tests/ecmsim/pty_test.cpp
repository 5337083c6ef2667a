// The built simulator on a real pseudo-terminal.
#include "module_fixture.h"
#include "sim_process.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

using namespace ecmsim;
using namespace ecmsim::testing;
namespace fs = std::filesystem;

namespace {

Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Frames found in `bytes`, as the module's own parser splits them. The
// bytes may begin inside a frame; the whole of them is all there is so far.
std::vector<Bytes> framesIn(const Bytes& bytes, std::uint8_t base = 0x56)
{
    FrameParser parser(base);
    std::vector<Chunk> chunks;
    parser.feed(bytes, chunks);
    parser.expire(chunks);
    std::vector<Bytes> frames;
    for (const Chunk& c : chunks)
        if (c.kind == Chunk::Kind::Frame)
            frames.push_back(c.bytes);
    return frames;
}

}  // namespace

TEST(Simulator, BlockReadEchoesAndReturnsTheDumpedImage)
{
    TempFolder tmp;
    const std::string dump = tmp.path() + "/image.bin";
    SimProcess sim({"--dump-image", dump});
    const std::string pty = sim.waitReady();
    const Bytes image = readFile(dump);
    ASSERT_EQ(image.size(), 0x10000u);

    Client client(pty);
    ASSERT_TRUE(client.isOpen());
    for (std::uint32_t address : {0xC000u, 0xFFF0u}) {
        SCOPED_TRACE(address);
        const Bytes request = withChecksum({0xF4, 0x58, 0x02, static_cast<std::uint8_t>(address >> 8),
                                            static_cast<std::uint8_t>(address)});
        ASSERT_TRUE(client.send(request));
        EXPECT_EQ(client.receive(request.size()), request) << "echo";
        const Bytes reply = client.receive(68);
        ASSERT_EQ(reply.size(), 68u);
        EXPECT_EQ(reply[0], 0xF4);
        EXPECT_EQ(reply[1], 0x56 + 64);
        EXPECT_EQ(reply[2], 0x02);
        for (std::uint32_t i = 0; i < 64; ++i)
            ASSERT_EQ(reply[3 + i], image[(address + i) & 0xFFFF]) << "byte " << i;
        EXPECT_TRUE(sumsToZero(reply));
    }
}

// A client that comes once the simulator has seen the last one leave: a
// plain client does not end its exclusive mode itself; the simulator lifts it
// when it has seen the close and emptied what was left. A bare read-only
// descriptor watches for that and stays open as long as the client, so that
// the simulator, which counts opens and closes, never sees the terminal left
// in between. (Read-only, so that its close never merges with the client's
// in the simulator's notifications.)
class Arrival {
public:
    Arrival(const std::string& pty, Client::Manners manners, bool waits)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(GenerousMs);
        int exclusive = waits ? 1 : 0;
        while (exclusive != 0 && std::chrono::steady_clock::now() < until) {
            // Refused while the exclusive mode lasts; root gets in and watches it end.
            if (watch_ < 0)
                watch_ = ::open(pty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            if (watch_ >= 0)
                ::ioctl(watch_, TIOCGEXCL, &exclusive);
            if (exclusive != 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(exclusive, 0) << "the simulator never lifted the last client's exclusive mode";
        client_ = std::make_unique<Client>(pty, manners);
    }
    ~Arrival()
    {
        client_.reset();
        if (watch_ >= 0)
            ::close(watch_);
    }
    Arrival(const Arrival&) = delete;
    Arrival& operator=(const Arrival&) = delete;
    Client& operator*() { return *client_; }
    Client* operator->() { return client_.get(); }

private:
    int watch_ = -1;
    std::unique_ptr<Client> client_;
};

TEST(Simulator, NextClientNeverSeesWhatTheLastOneLeftUnread)
{
    struct Case {
        const char* name;
        Client::Manners manners;  // a client with serial-port manners may come at once;
        bool waits;               // a plain one comes once the simulator has seen the last leave
    };
    const Case cases[] = {{"serial-port client at once", Client::Manners::SerialPort, false},
                          {"plain client once the last has left", Client::Manners::Plain, true}};
    const Bytes block = withChecksum({0xF4, 0x58, 0x02, 0x00, 0x00});
    const Bytes ping = {0xF4, 0x56, 0x00, 0xB6};

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimProcess sim({});
        const std::string pty = sim.waitReady();
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            {
                Arrival leaving(pty, c.manners, c.waits);
                ASSERT_TRUE(leaving->isOpen());
                ASSERT_TRUE(leaving->send(block));
                // Leave in the middle of the 68-byte reply, with some of it unread.
                ASSERT_EQ(leaving->receive(block.size() + 3).size(), block.size() + 3);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            Arrival next(pty, c.manners, c.waits);
            ASSERT_TRUE(next->isOpen()) << "the exclusive mode of the last client must not lock this one out";
            for (int exchange = 0; exchange < 2; ++exchange) {
                ASSERT_TRUE(next->send(ping));
                EXPECT_EQ(byteList(next->receive(8)), byteList(Bytes{0xF4, 0x56, 0x00, 0xB6, 0xF4, 0x56, 0x00, 0xB6}));
            }
        }
    }
}

TEST(Simulator, ExclusiveModeOfAClientEndsWithIt)
{
    SimProcess sim({});
    const std::string pty = sim.waitReady();
    {
        Client first(pty, Client::Manners::Plain);
        ASSERT_TRUE(first.isOpen());
        int exclusive = 0;
        ASSERT_EQ(::ioctl(first.fd(), TIOCGEXCL, &exclusive), 0);
        ASSERT_EQ(exclusive, 1);
    }
    // The simulator lifts it once it has seen the close; until then an open
    // may be refused (or, for root, succeed with the flag still set).
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(GenerousMs);
    int exclusive = 1;
    while (exclusive != 0 && std::chrono::steady_clock::now() < until) {
        const int fd = ::open(pty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::ioctl(fd, TIOCGEXCL, &exclusive);
            ::close(fd);
        }
        if (exclusive != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(exclusive, 0);
}

TEST(Simulator, PortMapEntryLivesExactlyAsLongAsTheSimulator)
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        TempFolder config;
        const std::string entry = config.path() + "/brivano/ports/com5";
        SimProcess sim({"--port", "5"}, {{"XDG_CONFIG_HOME", config.path()}});
        std::string portLine;
        const std::string pty = sim.waitReady(&portLine);
        EXPECT_EQ(portLine, "PORT " + entry);
        ASSERT_TRUE(fs::is_symlink(fs::symlink_status(entry)));
        EXPECT_EQ(fs::read_symlink(entry), pty);

        {
            Client client(entry);  // the way the program reaches it
            ASSERT_TRUE(client.isOpen());
            ASSERT_TRUE(client.send({0xF4, 0x56, 0x0A, 0xAC}));
            EXPECT_EQ(client.receive(8), (Bytes{0xF4, 0x56, 0x0A, 0xAC, 0xF4, 0x56, 0x0A, 0xAC}));
        }
        sim.signal(sig);
        EXPECT_EQ(sim.waitExit(), std::optional<int>(0));
        EXPECT_FALSE(fs::exists(fs::symlink_status(entry)));
    }
}

TEST(Simulator, ForeignPortMapEntryIsRefusedAndKept)
{
    TempFolder config;
    const std::string folder = config.path() + "/brivano/ports";
    fs::create_directories(folder);
    std::ofstream(folder + "/com2") << "not ours";
    SimProcess sim({"--port", "2"}, {{"XDG_CONFIG_HOME", config.path()}});
    EXPECT_EQ(sim.readLine(), std::nullopt) << "nothing on standard output";
    EXPECT_EQ(sim.waitExit(), std::optional<int>(1));
    EXPECT_EQ(readFile(folder + "/com2"), (Bytes{'n', 'o', 't', ' ', 'o', 'u', 'r', 's'}));
}

TEST(Simulator, StreamIsContinuousAndEveryByteSentIsCounted)
{
    SimProcess sim({"--flood", "--baud", "115200", "--duration", "1"});
    const std::string pty = sim.waitReady();
    // Emptying the queues on open could drop the first bytes, sent as the open is seen.
    Client client(pty, Client::Manners::Plain);
    ASSERT_TRUE(client.isOpen());
    // Not reading until the count is out: what waits in the terminal must
    // still arrive, and what could not be written must not be counted.
    const auto sent = sim.readLine();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a slow reader
    const Bytes got = client.receiveUntilHangup();
    ASSERT_TRUE(sent && sent->starts_with("SENT ")) << sent.value_or("<nothing>");
    EXPECT_EQ(sent->substr(5), std::to_string(got.size()));
    EXPECT_EQ(sim.waitExit(), std::optional<int>(0));
    ASSERT_FALSE(got.empty());
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], static_cast<std::uint8_t>(i)) << "at byte " << i;
}

TEST(Simulator, ChatterStopsOnMode8AndResumesOnMode9)
{
    SimProcess sim({"--chatter", "10"});
    const std::string pty = sim.waitReady();
    Client client(pty);
    ASSERT_TRUE(client.isOpen());

    auto waitForChatter = [&] {
        Bytes seen;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(GenerousMs);
        while (std::chrono::steady_clock::now() < until) {
            const Bytes more = client.receiveAny(50);
            seen.insert(seen.end(), more.begin(), more.end());
            for (const Bytes& f : framesIn(seen))
                if (f.size() == 7 && f[0] == 0xF4 && f[1] == 0x59 && f[2] == 0x00)
                    return true;
        }
        return false;
    };
    ASSERT_TRUE(waitForChatter());

    const Bytes silence = withChecksum({0xF4, 0x56, 0x08});
    ASSERT_TRUE(client.send(silence));
    // Chatter already on its way may come first; then echo and acknowledgement.
    Bytes seen;
    int copies = 0;
    while (copies < 2) {
        const Bytes more = client.receiveAny(GenerousMs);
        ASSERT_FALSE(more.empty()) << "no acknowledgement";
        seen.insert(seen.end(), more.begin(), more.end());
        copies = 0;
        for (const Bytes& f : framesIn(seen))
            copies += f == silence;
    }
    // Thirty chatter intervals of quiet.
    EXPECT_EQ(client.receiveAny(300), Bytes{});

    const Bytes resume = withChecksum({0xF4, 0x56, 0x09});
    ASSERT_TRUE(client.send(resume));
    EXPECT_EQ(client.receive(8), (Bytes{resume[0], resume[1], resume[2], resume[3], resume[0], resume[1], resume[2],
                                        resume[3]}));
    EXPECT_TRUE(waitForChatter());
}
