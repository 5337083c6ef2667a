// --record on the built simulator: a line for each data stream reply a
// client received, in order, with the values that reply carried.
#include "engine_model.h"
#include "module_fixture.h"
#include "sim_process.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace ecmsim;
using namespace ecmsim::testing;

// Four stream requests and one block read go to a running simulator, and the replies kept here are
// then decoded again and compared with the file it wrote.
TEST(SimulatorRecord, ALineForEveryDataStreamReplySent)
{
    TempFolder tmp;
    const std::string path = tmp.path() + "/sent.txt";
    SimProcess sim({"--record", path, "--baud", "115200"});
    Client client(sim.waitReady());
    ASSERT_TRUE(client.isOpen());

    std::vector<Bytes> replies;
    const Bytes stream = withChecksum({0xF4, 0x56, 0x01});
    const Bytes block = withChecksum({0xF4, 0x58, 0x02, 0x00, 0x00});
    for (int i = 0; i < 5; ++i) {
        // A block read between them has no line.
        const Bytes& request = i == 2 ? block : stream;
        ASSERT_TRUE(client.send(request));
        // The request comes back on the line before the reply and has to be read off first, or its
        // bytes would be taken for the start of the reply.
        ASSERT_EQ(client.receive(request.size()), request);
        // A block reply is 68 bytes: ID, length, mode, 64 bytes of data and the checksum. A stream
        // reply has the same four bytes around its data.
        const Bytes reply = client.receive(i == 2 ? 68 : 4 + DataStreamBytes);
        ASSERT_TRUE(sumsToZero(reply));
        if (i != 2)
            replies.push_back(reply);
    }
    client.close();
    // The file is read only after the simulator has ended, so no line can still be on its way.
    sim.signal(SIGTERM);
    ASSERT_EQ(sim.waitExit(), 0);

    std::ifstream in(path);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line + "\n", "# seconds Counter EngineSpeed Coolant IntakeAir Throttle MAP Battery Speed O2 Spark "
                           "RunTime Running ClosedLoop ChatterOff faults\n");
    // Starting below zero lets the first line carry any time from 0 on, while later lines must
    // each be later than the one before.
    double lastSeconds = -1;
    for (const Bytes& reply : replies) {
        ASSERT_TRUE(std::getline(in, line));
        std::istringstream fields(line);
        double seconds;
        fields >> seconds;
        EXPECT_GT(seconds, lastSeconds);
        lastSeconds = seconds;
        std::array<std::uint8_t, DataStreamBytes> data;
        // The data starts after the ID, length and mode bytes.
        std::copy_n(reply.begin() + 3, DataStreamBytes, data.begin());
        for (const StreamField& f : streamFields()) {
            double v;
            fields >> v;
            // The comparison is exact, so the text must hold enough digits to read back as the
            // same double; rounding to a few decimals would fail here.
            EXPECT_EQ(v, f.value(data)) << f.name << " in: " << line;
        }
        std::string faults;
        fields >> faults;
        EXPECT_EQ(faults, "-");
    }
    // The loop used up one line for each stream reply, so a line for the block read would be left
    // over here or would have upset the values above.
    EXPECT_FALSE(std::getline(in, line)) << "one line too many: " << line;
}
