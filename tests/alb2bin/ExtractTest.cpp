/*
 * Passes logs held in memory to alb2bin::extractImage, without files or a command line. Good logs
 * must give the exact image bytes and the counts of blocks and skipped replies. Bad logs must
 * throw a LogError with the right offset, reply number and text. Most bad logs are made from sound
 * replies by changing, cutting or adding bytes, so the expected offsets follow from the 68 bytes
 * of a read reply.
 */
#include "LogBuilder.h"
#include "extract.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using alb2bin::Framing;
using alb2bin::LogError;

namespace {

// Works on its own copy, so a shared log such as three stays intact. A position beyond the end
// throws instead of growing the log.
Bytes spoilByte(Bytes b, std::size_t at, std::uint8_t value)
{
    b.at(at) = value;
    return b;
}

// n must not exceed the size of b, or the unsigned subtraction wraps round.
Bytes dropLast(Bytes b, std::size_t n)
{
    b.resize(b.size() - n);
    return b;
}

const Framing Strict{};
// The values are the message ID, the base length and whether replies of other modes are skipped.
const Framing Skipping{0xF4, 0x56, true};

struct GoodLog {
    const char* name;
    Bytes log;
    Framing framing;
    Bytes image;
    std::size_t blocks;
    std::size_t skipped;
};

class GoodLogs : public ::testing::TestWithParam<GoodLog> {};

TEST_P(GoodLogs, GiveTheDataBytesInLogOrder)
{
    const auto& c = GetParam();
    const auto image = alb2bin::extractImage(c.log, c.framing);
    EXPECT_EQ(image.bytes, c.image);
    EXPECT_EQ(image.blocks, c.blocks);
    EXPECT_EQ(image.skipped, c.skipped);
}

// In checksum_zero the header adds up to $F4 + $96 + $02 = $18C. The last data byte is therefore
// $74, which brings the sum to $200, so the low byte and the checksum are both 0. The skipped
// replies have 63 and 0 data bytes, so the next block is found only if each length byte is
// followed.
INSTANTIATE_TEST_SUITE_P(
    Alb2bin, GoodLogs,
    ::testing::Values(
        GoodLog{"one_block", readReply(0), Strict, blocks(0, 1), 1, 0},
        GoodLog{"three_blocks", readReply(0) + readReply(1) + readReply(2), Strict, blocks(0, 3), 3, 0},
        GoodLog{"getbus_reply_skipped", getBusReply() + readReply(4) + readReply(5), Skipping, blocks(4, 2), 2, 1},
        GoodLog{"other_modes_between_blocks_skipped",
                readReply(0) + reply(0x01, Bytes(63, 0x11)) + reply(0x0A, {}) + readReply(1), Skipping, blocks(0, 2),
                2, 2},
        GoodLog{"other_id_and_base", readReply(7, 0xE4, 0x55) + readReply(8, 0xE4, 0x55), Framing{0xE4, 0x55, false},
                blocks(7, 2), 2, 0},
        // With base 0 the length byte of a read reply is 64: the same as a printable "@".
        GoodLog{"base_zero", readReply(3, 0xF4, 0x00), Framing{0xF4, 0x00, false}, blocks(3, 1), 1, 0},
        // A checksum of 0 is a checksum like any other.
        GoodLog{"checksum_zero", reply(0x02, Bytes(63, 0) + Bytes{static_cast<std::uint8_t>(-(0xF4 + 0x96 + 2))}),
                Strict, Bytes(63, 0) + Bytes{static_cast<std::uint8_t>(-(0xF4 + 0x96 + 2))}, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Offset and reply are both empty when the fault lies in the log as a whole: it is empty or holds
// no read reply.
struct BadLog {
    const char* name;
    Bytes log;
    Framing framing;
    std::optional<std::size_t> offset;  // of the first bad reply
    std::optional<std::size_t> reply;   // 1-based
    std::string says;
};

class BadLogs : public ::testing::TestWithParam<BadLog> {};

TEST_P(BadLogs, AreRefusedAtTheFirstBadReply)
{
    const auto& c = GetParam();
    try {
        alb2bin::extractImage(c.log, c.framing);
        // Reached only if nothing was thrown. An exception of another type is not caught below, so
        // it fails the test too.
        FAIL() << "no error for a bad log";
    } catch (const LogError& e) {
        EXPECT_EQ(e.offset(), c.offset);
        EXPECT_EQ(e.reply(), c.reply);
        EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
}

// Replies start at offsets 0, 68 and 136, and the last checksum is at 203.
const Bytes three = readReply(0) + readReply(1) + readReply(2);
const std::uint8_t thirdChecksum = three.back();

std::string hex(std::uint8_t b)
{
    static const char digits[] = "0123456789ABCDEF";
    return std::string("$") + digits[b >> 4] + digits[b & 15];
}
// As a binary log its first byte is the letter S, $53, which is the message ID the error reports.
const std::string traceLog = "Send: $F4,$58,$02,$C0,$00,$F2\r\nRecv: $F4,$96,$02,$FF\r\n";

// These cases also fix the order of the checks. Changing the ID at offset 68 spoils the checksum
// too, yet the ID is reported. With base $57 the length byte $96 means 63 data bytes, so the 64th
// is taken for the checksum; the error names the checksum, not the wrong size.
INSTANTIATE_TEST_SUITE_P(
    Alb2bin, BadLogs,
    ::testing::Values(
        BadLog{"empty", {}, Strict, {}, {}, "the log is empty"},
        BadLog{"trace_log", Bytes(traceLog.begin(), traceLog.end()), Strict, 0, 1,
               "message ID $53, expected $F4; the file looks like text"},
        BadLog{"wrong_id_in_second_reply", spoilByte(three, 68, 0xF0), Strict, 68, 2,
               "reply 2 at offset 68 ($44): message ID $F0, expected $F4"},
        BadLog{"header_cut_short", readReply(0) + Bytes{0xF4, 0x96}, Strict, 68, 2,
               "the log ends inside a reply header (2 of 3 bytes)"},
        BadLog{"length_below_base", readReply(0) + reply(0x02, {}, 0xF4, 0x50), Strict, 68, 2,
               "length byte $50 is below the base length $56"},
        BadLog{"data_cut_short", dropLast(three, 1), Strict, 136, 3,
               "the reply needs 68 bytes (64 data bytes) but the log ends after 67"},
        BadLog{"bad_checksum_in_third_reply", spoilByte(three, 203, thirdChecksum ^ 0x01), Strict, 136, 3,
               "checksum " + hex(thirdChecksum ^ 0x01) + " is wrong, expected " + hex(thirdChecksum)},
        BadLog{"first_of_two_faults_reported", spoilByte(spoilByte(three, 68 + 10, 0), 136, 0x00), Strict, 68, 2,
               "checksum"},
        BadLog{"other_mode_refused_by_default", getBusReply() + readReply(0), Strict, 0, 1,
               "a reply of mode $00, expected mode $02 (--skip-other-modes"},
        BadLog{"read_reply_of_wrong_size", readReply(0) + reply(0x02, {0xC0, 0x00}), Strict, 68, 2,
               "a mode $02 reply with 2 data bytes, expected 64"},
        BadLog{"only_other_modes", getBusReply() + getBusReply(), Skipping, {}, {},
               "the log holds no mode $02 reply (2 replies of other modes)"},
        BadLog{"chatter_after_the_replies", readReply(0) + Bytes{0x11, 0x22, 0x33}, Strict, 68, 2,
               "message ID $11"},
        // A log of base $56 read as base $57 goes out of step at once.
        BadLog{"base_length_of_another_link", three, Framing{0xF4, 0x57, false}, 0, 1, "checksum"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
