// The simulator as a 160/8192-baud hybrid ECM on its terminal: its list
// reads as $00 and $F0 bytes, a request sent while it is on the line is only
// echoed, and one sent in the quiet after it is answered, after which the
// module answers at once like any other.
#include "module_fixture.h"
#include "sim_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

using namespace ecmsim;
using namespace ecmsim::testing;

namespace {

bool contains(const Bytes& hay, const Bytes& needle)
{
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

// Reads until the line has been quiet for `quietMs` (the list's end), at
// most `limitMs` in all.
void untilQuiet(Client& client, int quietMs, int limitMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (std::chrono::steady_clock::now() < end && !client.receiveAny(quietMs).empty()) {
    }
}

}  // namespace

TEST(Hybrid, AnsweredOnlyInTheQuietAfterItsList)
{
    SimProcess sim({"--id", "$80", "--hybrid"});
    const std::string pty = sim.waitReady();
    Client client(pty);
    ASSERT_TRUE(client.isOpen());
    const Bytes request = withChecksum({0x80, 0x56, 0x01});
    const Bytes replyHead = {0x80, 0x56 + 63, 0x01};

    // On the list: the bytes of its bits, and a request only echoed.
    const Bytes first = client.receiveAny(GenerousMs);
    ASSERT_FALSE(first.empty());
    ASSERT_TRUE(client.send(request));
    const Bytes during = client.receive(40, 400);
    EXPECT_TRUE(contains(during, request)) << "the wire echoes it";
    EXPECT_FALSE(contains(during, replyHead)) << "the module was sending its list";
    Bytes listBytes = first;
    listBytes.insert(listBytes.end(), during.begin(), during.end());
    for (std::size_t i = 0; i < listBytes.size(); ++i)
        if (i + request.size() > listBytes.size() || !std::equal(request.begin(), request.end(), listBytes.begin() + i))
            EXPECT_TRUE(listBytes[i] == 0x00 || listBytes[i] == 0xF0 || contains(request, {listBytes[i]}))
                << "byte " << i;

    // In the quiet after it: heard and answered (a machine that held the
    // module up mid-list may make a quiet that is none: the next list's end
    // is tried then).
    bool answered = false;
    for (int attempt = 0; attempt < 3 && !answered; ++attempt) {
        untilQuiet(client, 20, 3000);
        ASSERT_TRUE(client.send(request));
        answered = contains(client.receive(request.size() + 67, 1000), replyHead);
    }
    ASSERT_TRUE(answered);
    // Locked in: every request answered at once, no list between them.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(client.send(request));
        EXPECT_EQ(client.receive(request.size()), request);
        const Bytes reply = client.receive(3 + 63 + 1);
        ASSERT_EQ(reply.size(), 67u);
        EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 3), replyHead);
        EXPECT_TRUE(sumsToZero(reply));
    }
    const Bytes after = client.receiveAny(100);
    EXPECT_TRUE(after.empty()) << "no list once locked in: " << byteList(after);
}
