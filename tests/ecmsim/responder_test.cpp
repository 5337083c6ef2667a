/*
 * Sends requests to a simulated module and compares the echo and the reply with frames built here
 * byte by byte. A table covers the request modes, including malformed requests and ones for other
 * IDs, which must get no answer. The tests after it decode the data stream by byte offset, follow
 * the chatter switch over several requests, and load and save memory images. Tests that depend on
 * a counter or on silenced chatter keep one module for all their requests, because that state
 * lives in its responder and a fresh module would lose it.
 */
#include "engine_model.h"
#include "module_fixture.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace ecmsim;
using namespace ecmsim::testing;

namespace {

// Addresses are not wrapped here. From $FFF0 the last 48 of them run from $10000 to $1002F, and
// patternAt must give for those what the module reads after wrapping to $0000.
Bytes block64(std::uint32_t start)
{
    Bytes b;
    for (std::uint32_t i = 0; i < 64; ++i)
        b.push_back(patternAt(start + i));
    return b;
}

// The length byte is the base plus the number of data bytes, leaving out the mode and the
// checksum: 64 bytes on base $56 give $96. It is cut to one byte, so with that base data may be at
// most 169 bytes long.
Bytes replyOf(std::uint8_t mode, const Bytes& data, std::uint8_t id = 0xF4, std::uint8_t base = 0x56)
{
    Bytes f = {id, static_cast<std::uint8_t>(base + data.size()), mode};
    f.insert(f.end(), data.begin(), data.end());
    return withChecksum(f);
}

}  // namespace

class ModeCases : public ExchangeCases {};

TEST_P(ModeCases, AnswersLikeAModule)
{
    check();
}

// Each case gives a name, the request, the echo, the reply and, where the default will not do, the
// module's ID, length base and echo switch. An empty reply means the module stays silent. A
// request's length byte counts what follows the mode: six addresses are 12 bytes, so $56 + 12 =
// $62. Checksums bring the sum of a frame to zero in its low byte: $F4 + $56 + $00 + $B6 = $200.
INSTANTIATE_TEST_SUITE_P(
    Requests, ModeCases,
    ::testing::Values(
        ExchangeCase{"Mode0EchoesTheFrame", {0xF4, 0x56, 0x00, 0xB6}, {0xF4, 0x56, 0x00, 0xB6},
                     {0xF4, 0x56, 0x00, 0xB6}},
        ExchangeCase{"ClearCodesEchoesTheFrame", {0xF4, 0x56, 0x0A, 0xAC}, {0xF4, 0x56, 0x0A, 0xAC},
                     {0xF4, 0x56, 0x0A, 0xAC}},
        ExchangeCase{"Mode8And9AreAcknowledgedWithTheFrame", withChecksum({0xF4, 0x56, 0x08}),
                     withChecksum({0xF4, 0x56, 0x08}), withChecksum({0xF4, 0x56, 0x08})},
        ExchangeCase{"Mode2ReadsSixtyFourBytes", {0xF4, 0x58, 0x02, 0xC0, 0x40, 0xB2},
                     {0xF4, 0x58, 0x02, 0xC0, 0x40, 0xB2}, replyOf(0x02, block64(0xC040))},
        ExchangeCase{"Mode2WrapsAtTheEndOfTheAddressSpace", withChecksum({0xF4, 0x58, 0x02, 0xFF, 0xF0}),
                     withChecksum({0xF4, 0x58, 0x02, 0xFF, 0xF0}), replyOf(0x02, block64(0xFFF0))},
        ExchangeCase{"Mode3ReadsEachAddress", withChecksum({0xF4, 0x5C, 0x03, 0x12, 0x34, 0x00, 0x01, 0xFF, 0xFF}),
                     withChecksum({0xF4, 0x5C, 0x03, 0x12, 0x34, 0x00, 0x01, 0xFF, 0xFF}),
                     replyOf(0x03, {0x26, 0x01, 0x00})},
        ExchangeCase{"Mode3SixAddresses",
                     {0xF4, 0x62, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05, 0x98},
                     {0xF4, 0x62, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05, 0x98},
                     replyOf(0x03, {0, 1, 2, 3, 4, 5})},
        ExchangeCase{"Mode3SevenAddressesIsNotAnswered",
                     withChecksum({0xF4, 0x64, 0x03, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6}),
                     withChecksum({0xF4, 0x64, 0x03, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6}), {}},
        ExchangeCase{"Mode3HalfAnAddressIsNotAnswered", withChecksum({0xF4, 0x59, 0x03, 0x12, 0x34, 0x56}),
                     withChecksum({0xF4, 0x59, 0x03, 0x12, 0x34, 0x56}), {}},
        ExchangeCase{"Mode2WithOneAddressByteIsNotAnswered", withChecksum({0xF4, 0x57, 0x02, 0xC0}),
                     withChecksum({0xF4, 0x57, 0x02, 0xC0}), {}},
        ExchangeCase{"UnknownModeIsOnlyEchoed", withChecksum({0xF4, 0x56, 0x05}), withChecksum({0xF4, 0x56, 0x05}),
                     {}},
        ExchangeCase{"OtherIdIsOnlyEchoed", {0xE4, 0x56, 0x00, 0xC6}, {0xE4, 0x56, 0x00, 0xC6}, {}},
        ExchangeCase{"BadChecksumIsOnlyEchoed", {0xF4, 0x56, 0x00, 0xB7}, {0xF4, 0x56, 0x00, 0xB7}, {}},
        ExchangeCase{"NoEchoWhenSwitchedOff", {0xF4, 0x56, 0x00, 0xB6}, {}, {0xF4, 0x56, 0x00, 0xB6},
                     {0xF4, 0x56, false}},
        ExchangeCase{"OwnIdAndBase", withChecksum({0xE4, 0x42, 0x03, 0x01, 0x02}),
                     withChecksum({0xE4, 0x42, 0x03, 0x01, 0x02}), replyOf(0x03, {0x03}, 0xE4, 0x40),
                     {0xE4, 0x40, true}},
        ExchangeCase{"DefaultIdIgnoredUnderAnotherId", {0xF4, 0x56, 0x00, 0xB6}, {0xF4, 0x56, 0x00, 0xB6}, {},
                     {0xE4, 0x56, true}}),
    caseName);

TEST(DataStream, ReplyCarriesSixtyThreeBytesWithOrWithoutMessageNumber)
{
    Module module;
    for (const Bytes& request : {withChecksum({0xF4, 0x57, 0x01, 0x00}), withChecksum({0xF4, 0x56, 0x01})}) {
        SCOPED_TRACE(byteList(request));
        const Wire wire = module.exchange(request, 30.0);
        // ID, length, mode and checksum make four bytes around the 63 of data.
        ASSERT_EQ(wire.reply.size(), 67u);
        EXPECT_EQ(wire.reply[0], 0xF4);
        EXPECT_EQ(wire.reply[1], 0x56 + 63);
        EXPECT_EQ(wire.reply[2], 0x01);
        EXPECT_TRUE(sumsToZero(wire.reply));
    }
    EXPECT_EQ(module.exchange(withChecksum({0xF4, 0x58, 0x01, 0x00, 0x00})).reply, Bytes{})
        << "two bytes after the mode are no data stream request";
}

TEST(DataStream, CounterAdvancesAndValuesFollowTheEngine)
{
    // Both requests go to the same module, as the reply counter is kept there and has to go up by
    // one between them.
    Module module;
    const Bytes request = withChecksum({0xF4, 0x57, 0x01, 0x00});
    const Bytes cold = module.exchange(request, 0.0).reply;
    const Bytes warm = module.exchange(request, 600.0).reply;
    ASSERT_EQ(cold.size(), 67u);
    ASSERT_EQ(warm.size(), 67u);
    EXPECT_EQ(warm[3] - cold[3], 1) << "reply counter";
    // Data byte n is at 3 + n in the reply. Coolant is sent with 40 added so that it can go below
    // zero: a byte of 60 is 20 °C.
    const int coldCoolant = cold[3 + 3] - 40;
    const int warmCoolant = warm[3 + 3] - 40;
    EXPECT_EQ(coldCoolant, 20);
    EXPECT_GE(warmCoolant, 85);
    // Engine speed takes two bytes, high byte first: $03 and $20 are 800 rpm.
    const int idleRpm = (cold[3 + 1] << 8) | cold[3 + 2];
    EXPECT_GE(idleRpm, 700);
    EXPECT_LE(idleRpm, 900);
    // Bit 0 says the engine runs and bit 1 that the loop is closed, so the mask leaves the chatter
    // bit out.
    EXPECT_EQ(warm[3 + 13] & 0x03, 0x03) << "running and in closed loop when warm";
    EXPECT_EQ(cold[3 + 13] & 0x03, 0x01) << "open loop when cold";
}

TEST(EngineModel, DriveCycleRevsAndMovesTheCar)
{
    const EngineState idle = engineAt(5);
    const EngineState cruise = engineAt(35);
    EXPECT_LT(idle.rpm, 900);
    EXPECT_EQ(idle.speedKmh, 0);
    EXPECT_GT(cruise.rpm, 2000);
    EXPECT_EQ(cruise.speedKmh, 80);
    EXPECT_GT(cruise.throttlePct, idle.throttlePct);
    // The counter and the chatter flag are not part of the engine state. They are passed in and
    // come out as byte 0 and as bit 2 of byte 13.
    const auto bytes = dataStream(cruise, 7, true);
    EXPECT_EQ(bytes[0], 7);
    EXPECT_EQ(bytes[8], 80);
    EXPECT_EQ(bytes[13] & 0x04, 0x04) << "chatter off flag";
}

TEST(Chatter, Mode8SilencesAndMode9Resumes)
{
    Module module;
    EXPECT_FALSE(module.responder().chatterSilenced());
    module.exchange(withChecksum({0xF4, 0x56, 0x08}));
    EXPECT_TRUE(module.responder().chatterSilenced());
    // The frame is valid but names another ID, so it must not change this module's chatter.
    module.exchange(withChecksum({0xE4, 0x56, 0x09}));
    EXPECT_TRUE(module.responder().chatterSilenced()) << "mode 9 for another module";
    module.exchange(withChecksum({0xF4, 0x56, 0x09}));
    EXPECT_FALSE(module.responder().chatterSilenced());
}

TEST(Chatter, FrameIsSmallValidAndParsesBack)
{
    Module module;
    const Bytes chatter = module.responder().chatterFrame(10.0);
    ASSERT_EQ(chatter.size(), 7u);
    EXPECT_EQ(chatter[0], 0xF4);
    EXPECT_EQ(chatter[1], 0x56 + 3);
    EXPECT_EQ(chatter[2], 0x00);
    // The parser gets the module's length base, because it needs that to tell from the length byte
    // where the frame ends.
    FrameParser parser(0x56);
    std::vector<Chunk> out;
    parser.feed(chatter, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, Chunk::Kind::Frame);
    // Both frames are built for the same time, so the engine's values cannot be what makes them
    // differ.
    EXPECT_NE(module.responder().chatterFrame(10.0), chatter) << "counter byte moves";
}

// Gives each test a temporary folder of its own, with helpers to put files in it and read them
// back.
class ImageFile : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no file is written to a path that
    // starts at the root.
    void SetUp() override { ASSERT_FALSE(dir_.empty()); }
    std::string write(const std::string& name, const Bytes& bytes)
    {
        const std::string path = dir_ + "/" + name;
        // The unnamed stream closes at the end of the statement, so the file is complete before
        // its path is handed out.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    Bytes read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        // A file that cannot be opened reads as no bytes, which the size checks in the tests then
        // catch.
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    // Must stay declared before dir_, which refers to the path this object gives; members are set
    // up in the order they are declared.
    TempFolder tmp_;
    const std::string& dir_ = tmp_.path();
};

TEST_F(ImageFile, ShortFileReadsFFBeyondItsEnd)
{
    const MemoryImage image = MemoryImage::fromFile(write("small.bin", {0x11, 0x22, 0x33}));
    EXPECT_EQ(image.at(0), 0x11);
    EXPECT_EQ(image.at(2), 0x33);
    EXPECT_EQ(image.at(3), 0xFF);
    EXPECT_EQ(image.at(0xFFFF), 0xFF);
    EXPECT_EQ(image.at(0x10000), 0x11) << "wraps";

    Module module({}, {}, image);
    // The request names $0001, inside the three-byte file, and $4000, beyond its end, so one reply
    // shows both a stored byte and the $FF filler.
    EXPECT_EQ(module.exchange(withChecksum({0xF4, 0x5A, 0x03, 0x00, 0x01, 0x40, 0x00})).reply,
              replyOf(0x03, {0x22, 0xFF}));
}

TEST_F(ImageFile, FullSizeAcceptedOneByteMoreRefused)
{
    Bytes full(MemoryImage::Size);
    // Only the low byte of i * 7 is kept, so neighbouring addresses hold different values and a
    // shifted load would show.
    for (std::size_t i = 0; i < full.size(); ++i)
        full[i] = static_cast<std::uint8_t>(i * 7);
    const MemoryImage image = MemoryImage::fromFile(write("full.bin", full));
    EXPECT_EQ(image.at(0xFFFF), full[0xFFFF]);

    full.push_back(0);
    EXPECT_THROW(MemoryImage::fromFile(write("big.bin", full)), std::runtime_error);
    EXPECT_THROW(MemoryImage::fromFile(dir_ + "/missing.bin"), std::runtime_error);
    // A folder has to be refused like a missing file, although its path exists.
    EXPECT_THROW(MemoryImage::fromFile(dir_), std::runtime_error);
}

TEST_F(ImageFile, DumpWritesTheWholeSpaceAndLoadsBackTheSame)
{
    const std::string path = dir_ + "/dump.bin";
    MemoryImage::pattern().save(path);
    const Bytes dumped = read(path);
    ASSERT_EQ(dumped.size(), MemoryImage::Size);
    // The addresses include both ends of the space and both sides of a 256-byte border, where a
    // mix-up of high and low address bytes would show.
    for (std::uint32_t a : {0u, 1u, 0xFFu, 0x100u, 0x1234u, 0xC040u, 0xFFFFu})
        EXPECT_EQ(dumped[a], patternAt(a)) << a;

    const MemoryImage small = MemoryImage::fromFile(write("two.bin", {0xAB, 0xCD}));
    // Saves over the earlier dump. The image came from two bytes, yet the whole space is written,
    // with $FF from address 2 on.
    small.save(path);
    const Bytes padded = read(path);
    ASSERT_EQ(padded.size(), MemoryImage::Size);
    EXPECT_EQ(padded[1], 0xCD);
    EXPECT_EQ(padded[2], 0xFF);
    EXPECT_THROW(MemoryImage::pattern().save(dir_ + "/no/such/folder/x.bin"), std::runtime_error);
}
