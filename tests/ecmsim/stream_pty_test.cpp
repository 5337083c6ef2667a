// The built simulator with a stream profile and with a replay, on its
// terminal: every reply a client receives is what the record says it
// carried, and a logged drive comes back byte for byte.
#include "Aldl.h"
#include "Values.h"
#include "module_fixture.h"
#include "sim_process.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

using namespace ecmsim;
using namespace ecmsim::testing;

namespace {

// Defines mode 1 messages 0 and 2 and leaves out 1, which a test asks for in vain. Code 58 belongs
// to message 2 alone. The Battery line names no message, unlike the others.
const char* const Profile = R"([VALUES]
EngineSpeed=$01/0, 0-1, 2949120/X, rpm
Coolant=$01/0, 2, X*0.75-40, °C
Speed=$01/0, 3, X, mph
ClosedLoop=$01/0, 4.0
TransTemp=$01/2, 0, X*1.35-40, °F
Battery=$01, 8, X/10, V
[CODES]
14=$01/0, 5.7, "COOLANT TEMPERATURE HIGH"
58=$01/2, 1.6, "TRANSMISSION TEMPERATURE HIGH"
)";

Bytes request(std::uint8_t message)
{
    // The length byte is 0x56 plus the data bytes, here one. For message 6 the bytes F4 57 01 06
    // add up to 0x152, so the checksum is AE, which brings the low byte to zero.
    return withChecksum({0xF4, 0x57, 0x01, message});
}

// The echo, then a whole reply by its length byte; empty when none came.
Bytes askModule(Client& client, const Bytes& req, int replyWaitMs = GenerousMs)
{
    // An echo that is missing or differs also gives an empty result, and no reply is waited for.
    if (!client.send(req) || client.receive(req.size()) != req)
        return {};
    // The first two bytes come alone because the second tells the size. With 0x5A there are four
    // data bytes, so the frame has 8 bytes and 6 are still to come. Only this first wait uses
    // replyWaitMs.
    Bytes reply = client.receive(2, replyWaitMs);
    if (reply.size() < 2)
        return {};
    const Bytes rest = client.receive(static_cast<std::size_t>(frameSize(reply[1], 0x56)) - 2);
    reply.insert(reply.end(), rest.begin(), rest.end());
    return reply;
}

std::vector<std::string> split(const std::string& line, char at)
{
    std::vector<std::string> parts;
    std::istringstream in(line);
    // An empty part between two separators is kept, so field positions hold; one after a final
    // separator is dropped.
    for (std::string part; std::getline(in, part, at);)
        parts.push_back(part);
    return parts;
}

}  // namespace

TEST(SimulatorStream, EveryReplyCarriesWhatTheRecordSays)
{
    // Declared before the simulator, so it is destroyed after it and the files outlive the process
    // object that uses them.
    TempFolder tmp;
    const std::string profile = tmp.path() + "/lt1.ald", record = tmp.path() + "/sent.txt";
    // The temporary stream closes at the end of the statement, so the profile is fully written
    // before the simulator starts.
    std::ofstream(profile) << Profile;
    SimProcess sim({"--stream", profile, "--code", "58", "--record", record, "--baud", "115200"});
    Client client(sim.waitReady());
    ASSERT_TRUE(client.isOpen());

    const std::vector<std::uint8_t> asked = {0, 2, 0, 2, 2, 0};
    std::vector<Bytes> replies;
    for (std::uint8_t message : asked) {
        // Each reply is read to its end before the next request, as a request sent during a reply
        // would be lost.
        replies.push_back(askModule(client, request(message)));
        // More than 4 bytes means at least one data byte beside header and checksum; it also rules
        // out the empty result of a failed exchange.
        ASSERT_TRUE(sumsToZero(replies.back()) && replies.back().size() > 4) << byteList(replies.back());
    }
    // Message 1 is not in the profile: the request is only echoed.
    EXPECT_EQ(askModule(client, request(1), 300), Bytes{});
    client.close();
    sim.signal(SIGTERM);
    // The record is read only after the exit, when nothing more can be written to it.
    ASSERT_EQ(sim.waitExit(), 0);

    TValues values;
    // The same lines as in Profile's [VALUES]; a change to one must be made in the other, or the
    // names and figures no longer match.
    values.Compile({"EngineSpeed=$01/0, 0-1, 2949120/X, rpm", "Coolant=$01/0, 2, X*0.75-40, °C",
                    "Speed=$01/0, 3, X, mph", "ClosedLoop=$01/0, 4.0", "TransTemp=$01/2, 0, X*1.35-40, °F",
                    "Battery=$01, 8, X/10, V"});
    std::ifstream in(record);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "# seconds\tmessage\tcodes\tName=value...\tfaults");
    // Record lines are matched to replies by order alone: line i belongs to reply i.
    for (std::size_t i = 0; i < asked.size(); ++i) {
        ASSERT_TRUE(std::getline(in, line)) << "no line for reply " << i;
        const std::vector<std::string> fields = split(line, '\t');
        // Seconds, message, codes, at least one value and the faults.
        ASSERT_GE(fields.size(), 5u) << line;
        EXPECT_EQ(fields[1], std::to_string(asked[i])) << line;
        EXPECT_EQ(fields[2], asked[i] == 2 ? "58" : "none") << line;
        EXPECT_EQ(fields.back(), "-") << line;

        // What the core reads from the bytes received, by name.
        const Bytes& reply = replies[i];
        const std::span<const std::uint8_t> data(reply.begin() + 3, reply.end() - 1);
        TValueRow row;
        ASSERT_TRUE(values.Decode(1, asked[i], data, row));
        std::map<std::string, std::string> read;
        // Values absent from this message are left out, and the others are turned into text by
        // exactText, to be compared with the record's text.
        for (std::size_t v = 0; v < row.size(); ++v)
            if (row[v])
                read[values.Defs()[v].Name] = exactText(*row[v]);
        std::map<std::string, std::string> sent;
        // Values start at field 3 and end before the last field, the faults. With five fields only
        // field 3 is read.
        for (std::size_t f = 3; f + 1 < fields.size(); ++f) {
            const auto eq = fields[f].find('=');
            sent[fields[f].substr(0, eq)] = fields[f].substr(eq + 1);
        }
        EXPECT_EQ(read, sent) << line;
    }
    // The unanswered request for message 1 must have left no line.
    EXPECT_FALSE(std::getline(in, line)) << "a line too many: " << line;
}

TEST(SimulatorStream, ALoggedDriveComesBackByteForByte)
{
    TempFolder tmp;
    const std::string trace = tmp.path() + "/drive.alt";
    const auto reply = [](std::initializer_list<std::uint8_t> data) {
        // Four data bytes give the length byte 0x5A, one gives 0x57.
        Bytes b = {0xF4, static_cast<std::uint8_t>(0x56 + data.size()), 0x01};
        b.insert(b.end(), data);
        return withChecksum(b);
    };
    // Two messages logged in turn: message 0 three times, message 6 twice.
    const std::vector<std::pair<Bytes, Bytes>> logged = {
        {request(0), reply({0x10, 0x20, 0x30, 0x40})}, {request(6), reply({0xA0})},
        {request(0), reply({0x11, 0x21, 0x31, 0x41})}, {request(6), reply({0xA1})},
        {request(0), reply({0x12, 0x22, 0x32, 0x42})},
    };
    {
        // The trace is written by the core's own logger, and closed before the simulator opens it.
        TAldl link;
        ASSERT_TRUE(link.OpenLog(trace));
        link.Radix = 16;
        for (const auto& [req, rep] : logged) {
            // LogExchange takes no arguments: both buffers and both lengths must be set anew
            // before each call.
            std::copy(req.begin(), req.end(), link.ReqBuf);
            link.ReqLen = static_cast<int32_t>(req.size());
            std::copy(rep.begin(), rep.end(), link.ReplyBuf);
            link.ReplyLen = static_cast<int32_t>(rep.size());
            link.LogExchange();
        }
        link.CloseLog();
    }
    SimProcess sim({"--replay", trace, "--baud", "115200"});
    Client client(sim.waitReady());
    ASSERT_TRUE(client.isOpen());
    // Message 0 four times (the fourth from the start again) between message 6's.
    const std::vector<std::pair<std::uint8_t, std::size_t>> asked = {{0, 0}, {0, 2}, {6, 1}, {0, 4}, {6, 3},
                                                                     {0, 0}, {6, 1}};
    // The second number is an index into logged. Each message keeps its own place: message 0 goes
    // through 0, 2, 4 and back to 0, message 6 through 1, 3 and back to 1, whatever is asked
    // between.
    for (const auto& [message, expected] : asked)
        EXPECT_EQ(byteList(askModule(client, request(message))), byteList(logged[expected].second))
            << "message " << int(message);
    // Other modes are the module's own.
    const Bytes getBus = {0xF4, 0x56, 0x00, 0xB6};
    // This mode 0 request is answered with its own bytes, so the reply equals the request.
    EXPECT_EQ(askModule(client, getBus), getBus);
}

TEST(SimulatorStream, WhatCannotBeUsedEndsTheStartSayingNothingOnStandardOutput)
{
    TempFolder tmp;
    const std::string profile = tmp.path() + "/lt1.ald";
    std::ofstream(profile) << Profile;
    // The arguments and the exit status they must lead to: 2 for a code or profile name that is
    // not known, 1 for a file that is absent or holds no trace.
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {{"--stream", profile, "--code", "15"}, 2},           // no such code
        {{"--stream", "NoSuchStream"}, 2},                    // no such profile installed
        {{"--stream", tmp.path() + "/none.ald"}, 1},          // no such file
        {{"--replay", tmp.path() + "/none.alt"}, 1},
        {{"--replay", profile}, 1},                           // no trace
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        SimProcess sim(c.args);
        // Reads directly instead of through waitReady, which would report the missing start lines
        // as a failure. No value means that the output ended without a line.
        EXPECT_EQ(sim.readLine(), std::nullopt);
        EXPECT_EQ(sim.waitExit(), c.status);
    }
}
