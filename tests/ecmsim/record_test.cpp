// What the module records of each data stream reply it sends.
#include "engine_model.h"
#include "module_fixture.h"
#include "record.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

using namespace ecmsim;
using namespace ecmsim::testing;

namespace {

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::array<std::uint8_t, DataStreamBytes> knownStream()
{
    std::array<std::uint8_t, DataStreamBytes> d{};
    const std::uint8_t head[] = {9, 0x08, 0x9A, 127, 65, 15, 46, 138, 80, 200, 25, 0x01, 0x2C, 0x07};
    std::copy(std::begin(head), std::end(head), d.begin());
    return d;
}

}  // namespace

TEST(Record, OneLineOfTheStreamsValuesInTheLayoutsUnits)
{
    EXPECT_EQ(Recorder::header(),
              "# seconds Counter EngineSpeed Coolant IntakeAir Throttle MAP Battery Speed O2 Spark RunTime Running "
              "ClosedLoop ChatterOff faults\n");
    // rpm $089A = 2202, 127 - 40 = 87 C, 65 - 40 = 25 C, 15 / 2.55 %, 46 kPa,
    // 13.8 V, 80 km/h, 800 mV, 25 degrees, $012C = 300 s, all three bits.
    EXPECT_EQ(Recorder::line(12.5, knownStream(), {}),
              "12.500000 9 2202 87 25 5.882352941176471 46 13.8 80 800 25 300 1 1 1 -\n");
    FaultSet faults;
    faults.add(FaultKind::BadChecksum);
    EXPECT_TRUE(Recorder::line(0, knownStream(), faults).ends_with(" 1 1 1 bad-checksum\n"));
}

TEST(Record, EachFieldUndoesItsEncoding)
{
    // The model's values come back to within the encoding's step.
    for (double t : {0.0, 12.0, 30.0, 50.0, 200.0}) {
        const EngineState e = engineAt(t);
        const auto d = dataStream(e, 0, false);
        std::map<std::string_view, double> v;
        for (const StreamField& f : streamFields())
            v[f.name] = f.value(d);
        EXPECT_NEAR(v["EngineSpeed"], e.rpm, 0.5) << t;
        EXPECT_NEAR(v["Coolant"], e.coolantC, 0.5) << t;
        EXPECT_NEAR(v["IntakeAir"], e.intakeC, 0.5) << t;
        EXPECT_NEAR(v["Throttle"], e.throttlePct, 0.5 / 2.55) << t;
        EXPECT_NEAR(v["MAP"], e.mapKpa, 0.5) << t;
        EXPECT_NEAR(v["Battery"], e.batteryV, 0.05) << t;
        EXPECT_NEAR(v["Speed"], e.speedKmh, 0.5) << t;
        EXPECT_NEAR(v["O2"], e.o2mV, 2) << t;
        EXPECT_NEAR(v["Spark"], e.sparkDeg, 0.5) << t;
        EXPECT_NEAR(v["RunTime"], e.runSeconds, 1) << t;
        EXPECT_EQ(v["ClosedLoop"], e.closedLoop ? 1 : 0) << t;
        EXPECT_EQ(v["Running"], 1) << t;
    }
}

TEST(Record, LinesAreInTheFileAsSoonAsWritten)
{
    TempFolder tmp;
    const std::string path = tmp.path() + "/sent.txt";
    {
        std::ofstream(path) << "old contents\n";
    }
    Recorder recorder(path);
    EXPECT_EQ(readText(path), Recorder::header());
    recorder.write(1.25, knownStream(), {});
    EXPECT_EQ(readText(path), Recorder::header() + Recorder::line(1.25, knownStream(), {}));
    EXPECT_THROW(Recorder(tmp.path() + "/no/such/folder"), std::runtime_error);
}

TEST(Record, TheResponderKeepsTheStreamAsBuiltEvenWhenAFaultSpoilsTheReply)
{
    Responder responder({}, MemoryImage::pattern(), FaultScheduler({{FaultKind::Short, 2}}));
    const Bytes request = withChecksum({0xF4, 0x56, 0x01});
    const Response first = responder.respond(request, 3.0);
    ASSERT_TRUE(first.stream);
    EXPECT_TRUE(std::equal(first.stream->begin(), first.stream->end(), first.reply.begin() + 3));
    EXPECT_EQ((*first.stream)[0], 0) << "the first reply's counter";

    const Response second = responder.respond(request, 3.1);
    ASSERT_TRUE(second.stream);
    EXPECT_EQ((*second.stream)[0], 1);
    EXPECT_LT(second.reply.size(), 3 + DataStreamBytes) << "cut short";

    EXPECT_FALSE(responder.respond(withChecksum({0xF4, 0x58, 0x02, 0x00, 0x00}), 3.2).stream);
    EXPECT_FALSE(responder.respond(withChecksum({0xF4, 0x56, 0x00}), 3.3).stream);
}
