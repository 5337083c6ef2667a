// The shipped stream profiles played by the simulator: every message each
// one asks for is answered and read back by the core exactly as recorded,
// each code set alone is the only one read, and an LT1 shows the engine.
#include "Codes.h"
#include "IniFile.h"
#include "Values.h"
#include "profile_stream.h"
#include "stream_setup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

using namespace ecmsim;

namespace {

// One profile and the messages it must list. The list is compared whole with
// ProfileStream::messages(), so order counts, and the loops below dereference every entry, so an
// empty optional has no place in it.
struct Shipped {
    const char* name;
    std::vector<std::optional<int>> messages;
};
// A profile added here is taken up by the first two tests. The LT1 and lettered-code tests name
// their own profile.
const Shipped shipped[] = {
    {"A100", {0}},
    {"A217", {0}},
    {"A218", {0, 1}},
    {"A274", {0, 1, 2, 4, 6}},
};

std::string pathOf(const char* name)
{
    return std::string(STREAMS_DIR) + "/" + name + ".ald";
}

// The codes the core reads in every message of `s` at `seconds`.
std::set<int> codesRead(const ProfileStream& s, double seconds)
{
    // A set, so a code that shows in several messages counts once.
    std::set<int> read;
    for (const auto& message : s.messages()) {
        const auto m = static_cast<std::uint8_t>(*message);
        const auto e = s.encode(m, seconds);
        // Fresh for each message, so that indexes found in one are not looked at again for the
        // next.
        std::vector<std::size_t> indexes;
        s.codes().Decode(1, m, e->data, indexes);
        // Decode gives positions in Defs(), not code numbers, so each has to be looked up.
        for (std::size_t i : indexes)
            read.insert(s.codes().Defs()[i].Number);
    }
    return read;
}

}  // namespace

TEST(ShippedStreams, EveryMessageIsReadBackAsRecorded)
{
    for (const Shipped& p : shipped) {
        SCOPED_TRACE(p.name);
        // The empty last argument leaves every code unset, which the check after the time loop
        // relies on.
        const ProfileStream s(pathOf(p.name), 0xF4, 0x56, {});
        EXPECT_EQ(s.messages(), p.messages);
        for (double t : {0.0, 14.0, 31.5, 50.0, 240.0}) {
            for (const auto& message : s.messages()) {
                const auto m = static_cast<std::uint8_t>(*message);
                const auto e = s.encode(m, t);
                // Stops the test before the reply is dereferenced below, and in codesRead, which
                // does not check for itself.
                ASSERT_TRUE(e);
                TValueRow row;
                s.values().Decode(1, m, e->data, row);
                // Both maps are keyed by the value's index and hold only what is present, so a
                // value read but not sent fails just as a wrong one does.
                std::map<std::size_t, double> read, sent;
                for (std::size_t i = 0; i < row.size(); ++i)
                    if (row[i])
                        read[i] = *row[i];
                for (const auto& [i, v] : e->values)
                    sent[i] = v;
                // The doubles are compared exactly: e->values has to hold what the bytes decode
                // to, after rounding, not the model's finer figure.
                EXPECT_EQ(read, sent) << "message " << int(m) << " at " << t << " s";
            }
        }
        EXPECT_EQ(codesRead(s, 20), std::set<int>{}) << "no code set";
    }
}

TEST(ShippedStreams, EachCodeSetAloneIsTheOnlyOneRead)
{
    for (const Shipped& p : shipped) {
        SCOPED_TRACE(p.name);
        ProfileStream s(pathOf(p.name), 0xF4, 0x56, {});
        // Without a definition the loop below would pass having checked nothing.
        ASSERT_FALSE(s.codes().Empty());
        // c refers into s.codes() while setCodes changes s, so the definitions must stay in place
        // across that call.
        for (const TCodeDef& c : s.codes().Defs()) {
            // Replaces the codes of the round before. If they added up, the second round would
            // already read two.
            s.setCodes({c.Number});
            EXPECT_EQ(codesRead(s, 20), std::set<int>{c.Number});
        }
    }
}

TEST(ShippedStreams, AnLt1ShowsTheEngineRunning)
{
    const ProfileStream s(pathOf("A274"), 0xF4, 0x56, {});
    const std::vector<std::string> unmodelled = s.unmodelled();
    for (const char* name : {"EngineSpeed", "DesiredIdle", "Coolant", "IntakeAir", "MAP", "Baro", "Throttle",
                             "ThrottleVolts", "IgnitionVoltage", "LeftO2", "RightO2", "LeftBlm", "LeftPulseWidth",
                             "Airflow", "IacPosition", "Spark", "VehicleSpeed", "RunTime", "ClosedLoop",
                             "EngineSpeedFiltered", "VehicleSpeedFiltered", "CommandedGear", "TransTemp",
                             "OutputSpeed", "TccDutyCycle", "RangeDrive4"})
        EXPECT_EQ(std::count(unmodelled.begin(), unmodelled.end(), name), 0) << name << " is not modelled";

    // As long as the profile's [LENGTHS] state for messages 0 and 1.
    EXPECT_EQ(s.encode(0, 0)->data.size(), 60u);
    EXPECT_EQ(s.encode(1, 0)->data.size(), 46u);

    // Keyed by name over both messages; message 1 wins where a name is in both. A name the profile
    // lacks reads as 0 below and fails its comparison.
    std::map<std::string, double> v;
    for (std::uint8_t m : {0, 1}) {
        const auto e = s.encode(m, 35);
        for (const auto& [i, value] : e->values)
            v[s.values().Defs()[i].Name] = value;
    }
    // The same second as the encoded messages, since the readings are compared with the model at
    // that moment.
    const EngineState e = engineAt(35);  // cruising at 80 km/h, still warming
    EXPECT_NEAR(v["EngineSpeed"], e.rpm, 2);
    EXPECT_NEAR(v["EngineSpeedFiltered"], e.rpm, 0.125);
    // 80 km/h is about 49.71 mph, so a reading of 50 passes with 0.29 to spare.
    EXPECT_NEAR(v["VehicleSpeed"], 80 / 1.609344, 0.5);
    EXPECT_NEAR(v["Coolant"], e.coolantC, 0.375);
    EXPECT_EQ(v["CommandedGear"], 4);
    EXPECT_EQ(v["RangeDrive4"], 1);
}

namespace {

// --code takes a code as GM prints it: the LT1 Corvette's P0155 is set in
// message 5's history word, read back by the core by its letter, and the
// record names it so.
TEST(ShippedStreams, ALetteredCodeIsSetAsPrinted)
{
    Options options;
    options.streamName = pathOf("A223");
    // Both codes are set, but only message 5 is asked for, and there P0155 must be the only one
    // found.
    options.codes = {"P0155", "14"};
    std::ostringstream log;
    const auto source = makeStreamSource(options, log);
    ASSERT_TRUE(source);
    const Bytes request = frameOf(0xF4, 0x56, 0x01, std::vector<std::uint8_t>{0x05});
    const auto reply = source->reply(request, 1.0, true);
    ASSERT_TRUE(reply);
    TCodes codes;
    // Compiled afresh from the profile, so the reading does not lean on the source's own tables.
    codes.Compile(ReadCodeLines(TIniFile(pathOf("A223"))));
    std::vector<std::size_t> set;
    // Leaves out the three header bytes and the checksum at the end, hence 4 less than the frame.
    const std::span<const std::uint8_t> data(reply->frame.data() + 3, reply->frame.size() - 4);
    codes.Decode(1, 5, data, set);
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(codes.Defs()[set[0]].Name(), "P0155");
    EXPECT_NE(reply->record.find("P0155"), std::string::npos) << reply->record;

    // The first text is no code in form; the second is well formed but not in the profile. Each
    // must be refused with its own message.
    for (const auto& [text, says] : {std::pair<std::string, std::string>{"x", "--code x: not a code"},
                                     {"P9999", "has no code P9999"}}) {
        Options bad;
        bad.streamName = pathOf("A223");
        bad.codes = {text};
        try {
            makeStreamSource(bad, log);
            ADD_FAILURE() << text << " was taken";
        } catch (const UsageError& e) {
            EXPECT_NE(std::string(e.what()).find(says), std::string::npos) << e.what();
        }
    }
}

}  // namespace
