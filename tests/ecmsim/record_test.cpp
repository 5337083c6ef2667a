// What the module records of each data stream reply it sends.
#include "engine_model.h"
#include "module_fixture.h"
#include "record.h"
#include "stream_source.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

using namespace ecmsim;
using namespace ecmsim::testing;

namespace {

// Binary mode keeps the line ends as they are in the file, so the comparisons are byte for byte. A
// file that cannot be opened reads as an empty string.
std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::array<std::uint8_t, DataStreamBytes> knownStream()
{
    // The bytes after the fourteen set here stay zero.
    std::array<std::uint8_t, DataStreamBytes> d{};
    const std::uint8_t head[] = {9, 0x08, 0x9A, 127, 65, 15, 46, 138, 80, 200, 25, 0x01, 0x2C, 0x07};
    std::copy(std::begin(head), std::end(head), d.begin());
    return d;
}

}  // namespace

TEST(Record, OneLineOfTheStreamsValuesInTheLayoutsUnits)
{
    EXPECT_EQ(EngineStream::header(),
              "# seconds Counter EngineSpeed Coolant IntakeAir Throttle MAP Battery Speed O2 Spark RunTime Running "
              "ClosedLoop ChatterOff faults\n");
    // rpm $089A = 2202, 127 - 40 = 87 C, 65 - 40 = 25 C, 15 / 2.55 %, 46 kPa,
    // 13.8 V, 80 km/h, 800 mV, 25 degrees, $012C = 300 s, all three bits.
    const std::string fields = EngineStream::recordFields(knownStream());
    // The time gets six decimals, while the values are written with only the digits they need. An
    // empty fault set is written as "-".
    EXPECT_EQ(Recorder::line(12.5, fields, {}),
              "12.500000 9 2202 87 25 5.882352941176471 46 13.8 80 800 25 300 1 1 1 -\n");
    FaultSet faults;
    faults.add(FaultKind::BadChecksum);
    EXPECT_TRUE(Recorder::line(0, fields, faults).ends_with(" 1 1 1 bad-checksum\n"));
    // The separator goes between the time, the fields and the faults only. The fields are passed
    // on as they are, so the caller must have joined them with the same one.
    EXPECT_EQ(Recorder::line(1, "a=1\tb=2", faults, '\t'), "1.000000\ta=1\tb=2\tbad-checksum\n");
}

TEST(Record, EachFieldUndoesItsEncoding)
{
    // The model's values come back to within the encoding's step.
    for (double t : {0.0, 12.0, 30.0, 50.0, 200.0}) {
        const EngineState e = engineAt(t);
        const auto d = dataStream(e, 0, false);
        // Looking up a name the layout lacks adds it with the value 0, so a renamed field shows up
        // as a wrong value rather than as an error.
        std::map<std::string_view, double> v;
        for (const StreamField& f : streamFields())
            v[f.name] = f.value(d);
        EXPECT_NEAR(v["EngineSpeed"], e.rpm, 0.5) << t;
        EXPECT_NEAR(v["Coolant"], e.coolantC, 0.5) << t;
        EXPECT_NEAR(v["IntakeAir"], e.intakeC, 0.5) << t;
        // Most tolerances here are half a step of the encoding. Throttle has 2.55 counts to a
        // percent, so half a count is about 0.2 %.
        EXPECT_NEAR(v["Throttle"], e.throttlePct, 0.5 / 2.55) << t;
        EXPECT_NEAR(v["MAP"], e.mapKpa, 0.5) << t;
        EXPECT_NEAR(v["Battery"], e.batteryV, 0.05) << t;
        EXPECT_NEAR(v["Speed"], e.speedKmh, 0.5) << t;
        // One count is 4 mV, as 200 stands for 800 mV above, so rounding is off by 2 mV at most.
        EXPECT_NEAR(v["O2"], e.o2mV, 2) << t;
        EXPECT_NEAR(v["Spark"], e.sparkDeg, 0.5) << t;
        // Run time is sent in whole seconds, so a fraction of up to a second may be lost.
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
        // The unnamed stream closes at the end of the statement, so the old text is in the file
        // before the recorder opens it and has to replace it.
        std::ofstream(path) << "old contents\n";
    }
    Recorder recorder(path, "# header\n");
    EXPECT_EQ(readText(path), "# header\n");
    recorder.write(1.25, "1 2 3", {});
    // The recorder is still open here, so the line can only be read if write() has already passed
    // it on to the file.
    EXPECT_EQ(readText(path), "# header\n1.250000 1 2 3 -\n");
    EXPECT_THROW(Recorder(tmp.path() + "/no/such/folder", "# header\n"), std::runtime_error);
}

TEST(Record, TheResponderKeepsTheStreamAsBuiltEvenWhenAFaultSpoilsTheReply)
{
    // With this schedule the first reply goes out whole and the second is cut short, which gives
    // one of each to compare with its record.
    Responder responder({}, MemoryImage::pattern(), FaultScheduler({{FaultKind::Short, 2}}));
    const Bytes request = withChecksum({0xF4, 0x56, 0x01});
    const Response first = responder.respond(request, 3.0);
    ASSERT_TRUE(first.record);
    std::array<std::uint8_t, DataStreamBytes> sent;
    std::copy_n(first.reply.begin() + 3, DataStreamBytes, sent.begin());
    // The first reply is whole, so its own data bytes can be decoded to get the wanted record.
    EXPECT_EQ(*first.record, EngineStream::recordFields(sent));
    EXPECT_TRUE(first.record->starts_with("0 ")) << "the first reply's counter";

    const Response second = responder.respond(request, 3.1);
    ASSERT_TRUE(second.record);
    EXPECT_TRUE(second.record->starts_with("1 ")) << *second.record;
    EXPECT_LT(second.reply.size(), 3 + DataStreamBytes) << "cut short";
    // The cut reply has too few bytes to decode, so the wanted stream is built anew from the same
    // time, 3.1 s, and the counter's second value, 1.
    EXPECT_EQ(*second.record, EngineStream::recordFields(dataStream(engineAt(3.1), 1, false)))
        << "the stream as built, not the bytes left";

    // A block read and a mode 0 request carry no stream values, so their responses leave the
    // record empty.
    EXPECT_FALSE(responder.respond(withChecksum({0xF4, 0x58, 0x02, 0x00, 0x00}), 3.2).record);
    EXPECT_FALSE(responder.respond(withChecksum({0xF4, 0x56, 0x00}), 3.3).record);
}
