/*
 * Checks how request bytes are summed, sized and cut out of a stream. The stream cases feed a
 * parser one piece after another, compare the chunks it has appended by then, call expire() as for
 * a line gone idle, and compare what that adds. Both sides are turned into text first, so a failed
 * case shows the bytes and the chunk borders. The checksum and size tests cover the arithmetic
 * behind the frames used in those cases.
 */
#include "frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ecmsim;

namespace {

Chunk frame(Bytes b)
{
    return {Chunk::Kind::Frame, std::move(b)};
}
Chunk garbage(Bytes b)
{
    return {Chunk::Kind::Garbage, std::move(b)};
}

// Gives one line per chunk, so two dropped bytes in one chunk and the same two in separate chunks
// do not compare equal.
std::string describe(const std::vector<Chunk>& chunks)
{
    std::string text;
    for (const Chunk& c : chunks)
        text += (c.kind == Chunk::Kind::Frame ? "frame " : "garbage ") + byteList(c.bytes) + "\n";
    return text;
}

}  // namespace

TEST(Checksum, KnownGoodFramesSumToZeroAndCloseWithTheirChecksum)
{
    const std::vector<Bytes> frames = {
        {0xF4, 0x56, 0x00, 0xB6},
        {0xF4, 0x57, 0x01, 0x00, 0xB4},
        {0xF4, 0x56, 0x0A, 0xAC},
        {0xF4, 0x58, 0x02, 0xC0, 0x40, 0xB2},
        {0xF4, 0x62, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05, 0x98},
    };
    for (const Bytes& f : frames) {
        SCOPED_TRACE(byteList(f));
        EXPECT_TRUE(sumsToZero(f));
        // Without its last byte, the frame must get that same byte back from appendChecksum(),
        // which extends the vector in place.
        Bytes open(f.begin(), f.end() - 1);
        appendChecksum(open);
        EXPECT_EQ(open, f);
    }
}

// The checksum is the negated sum modulo 256: $01 gives $FF, and $80 + $80 is $100, which must
// wrap to 0. The 256 bytes of $FF add up to $FF00, whose low byte is zero as well.
TEST(Checksum, SumsThatAreMultiplesOf256GiveZeroNever256)
{
    EXPECT_EQ(checksum(Bytes{}), 0);
    EXPECT_EQ(checksum(Bytes{0x80, 0x80}), 0);
    EXPECT_EQ(checksum(Bytes{0x01}), 0xFF);
    EXPECT_EQ(checksum(Bytes(256, 0xFF)), 0);
}

// The whole size is the length byte less the base, plus four: $95 - $56 is 63, hence 67. A length
// below the base gives 0, and 259 shows that the result needs more than a byte.
TEST(FrameSize, FollowsTheLengthByteAndRejectsLengthsBelowBase)
{
    EXPECT_EQ(frameSize(0x56, 0x56), 4);
    EXPECT_EQ(frameSize(0x95, 0x56), 67);
    EXPECT_EQ(frameSize(0x55, 0x56), 0);
    EXPECT_EQ(frameSize(0xFF, 0x00), 259);
}

struct ParseCase {
    const char* name;
    std::uint8_t base;
    std::vector<Bytes> feeds;  // fed one after the other
    std::vector<Chunk> beforeIdle;
    std::vector<Chunk> afterIdle;  // what expire() adds
};

class FrameParserCases : public ::testing::TestWithParam<ParseCase> {};

TEST_P(FrameParserCases, SplitsTheStreamIntoFramesAndDroppedBytes)
{
    const ParseCase& c = GetParam();
    FrameParser parser(c.base);
    std::vector<Chunk> out;
    for (const Bytes& feed : c.feeds)
        parser.feed(feed, out);
    // Compared before expire() runs, so a frame that needs no idle line must already be here.
    EXPECT_EQ(describe(out), describe(c.beforeIdle));
    std::vector<Chunk> rest;
    parser.expire(rest);
    EXPECT_EQ(describe(rest), describe(c.afterIdle));
    EXPECT_FALSE(parser.pending());
}

// In the bad checksum case $F4 goes because the sum fails, then $56 because the $00 after it is
// below the base. $00,$B7 claims 101 bytes, more than have come, so the rest waits for expire().
// With base 0, $10,$FF claims 259 bytes and loses its first byte without waiting.
INSTANTIATE_TEST_SUITE_P(
    Stream, FrameParserCases,
    ::testing::Values(
        ParseCase{"WholeFrame", 0x56, {{0xF4, 0x56, 0x00, 0xB6}}, {frame({0xF4, 0x56, 0x00, 0xB6})}, {}},
        ParseCase{"FrameInPieces",
                  0x56,
                  {{0xF4}, {0x58, 0x02}, {0xC0, 0x40}, {0xB2}},
                  {frame({0xF4, 0x58, 0x02, 0xC0, 0x40, 0xB2})},
                  {}},
        ParseCase{"BackToBack",
                  0x56,
                  {{0xF4, 0x56, 0x00, 0xB6, 0xF4, 0x57, 0x01, 0x00, 0xB4}},
                  {frame({0xF4, 0x56, 0x00, 0xB6}), frame({0xF4, 0x57, 0x01, 0x00, 0xB4})},
                  {}},
        ParseCase{"OtherIdIsStillAFrame", 0x56, {{0xE4, 0x56, 0x00, 0xC6}}, {frame({0xE4, 0x56, 0x00, 0xC6})}, {}},
        // With an ID below the base, noise before the frame cannot pose as
        // the start of a long frame, so the frame is found at once.
        ParseCase{"NoiseDroppedByteByByte",
                  0x56,
                  {{0x00, 0x05, 0x10, 0x56, 0x00, 0x9A}},
                  {garbage({0x00, 0x05}), frame({0x10, 0x56, 0x00, 0x9A})},
                  {}},
        // The stray byte makes the frame's ID look like a long length; only
        // the idle line shows that nothing more is coming.
        ParseCase{"StrayByteBeforeFrameResolvedWhenLineGoesIdle",
                  0x56,
                  {{0x03, 0xF4, 0x56, 0x00, 0xB6}},
                  {},
                  {garbage({0x03}), frame({0xF4, 0x56, 0x00, 0xB6})}},
        ParseCase{"BadChecksumDroppedThenNextFrameFound",
                  0x56,
                  {{0xF4, 0x56, 0x00, 0xB7, 0xF4, 0x56, 0x00, 0xB6}},
                  {garbage({0xF4, 0x56})},
                  {garbage({0x00, 0xB7}), frame({0xF4, 0x56, 0x00, 0xB6})}},
        ParseCase{"IncompleteFrameDroppedWhenIdle",
                  0x56,
                  {{0xF4, 0x58, 0x02, 0xC0}},
                  {},
                  {garbage({0xF4, 0x58, 0x02, 0xC0})}},
        ParseCase{"SingleByteDroppedWhenIdle", 0x56, {{0xF4}}, {}, {garbage({0xF4})}},
        ParseCase{"FrameLongerThanTheBuffersIsNoFrame",
                  0x00,
                  {{0x10, 0xFF, 0x00}},
                  {garbage({0x10})},
                  {garbage({0xFF, 0x00})}},
        ParseCase{"OtherBase", 0x55, {{0xF4, 0x55, 0x00, 0xB7}}, {frame({0xF4, 0x55, 0x00, 0xB7})}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrameParser, LongestFrameThatFitsIsFound)
{
    // Base 0 and length 252 make a frame of 256 bytes: mode, 252 data bytes.
    Bytes f = {0x10, 252, 0x02};
    // Three bytes are set already, so this adds 252 and leaves one place for the checksum, the
    // 256th byte.
    f.resize(255, 0x11);
    appendChecksum(f);
    ASSERT_EQ(f.size(), 256u);
    FrameParser parser(0);
    std::vector<Chunk> out;
    parser.feed(f, out);
    // Fatal on failure, since the next line indexes the first chunk.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], frame(f));
}

TEST(ByteList, PrintsTwoUpperCaseHexDigitsPerByte)
{
    EXPECT_EQ(byteList(Bytes{0xF4, 0x0A, 0x00}), "$F4,$0A,$00");
    EXPECT_EQ(byteList(Bytes{}), "");
}
