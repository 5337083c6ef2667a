/*
 * Checks the parts of TAldl that need no serial port: turning byte lists into bytes and back,
 * computing checksums, and showing the link's buffers as text. Text goes in through TextToBytes,
 * and the resulting frames feed the checksum tests, so a parsing error shows up there too. The
 * text accessors depend on shared state in the link: Radix picks the notation, and a length field
 * beside each buffer decides how much of it is listed.
 */
#include "Aldl.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::vector<uint8_t> Bytes(std::string_view text)
{
    uint8_t buf[256];
    // The returned count, not the buffer size, decides how much is copied out; an empty list gives
    // 0 and so an empty vector.
    const int32_t n = TAldl::TextToBytes(text, buf);
    return std::vector<uint8_t>(buf, buf + n);
}

TEST(ByteLists, TextToBytes)
{
    EXPECT_EQ(Bytes("$F4,$56,$00"), (std::vector<uint8_t>{0xF4, 0x56, 0x00}));
    EXPECT_EQ(Bytes("$F4,word,$56"), (std::vector<uint8_t>{0xF4, 0x00, 0x56}));
    EXPECT_EQ(Bytes("7"), (std::vector<uint8_t>{7}));
    EXPECT_EQ(Bytes("1,,2"), (std::vector<uint8_t>{1, 0, 2}));
    // Values keep their low eight bits: 300 - 256 = 44, while -1 and $1FF both end as 255.
    EXPECT_EQ(Bytes("300,-1,$1FF,0x10,x11"), (std::vector<uint8_t>{44, 255, 255, 16, 17}));
    EXPECT_EQ(Bytes("244 86\t0"), (std::vector<uint8_t>{244, 86, 0}));
    EXPECT_TRUE(Bytes("").empty());
}

TEST(ByteLists, ListsThatDoNotFitAreRefusedWhole)
{
    std::string list;
    for (int i = 0; i < 257; ++i)
        list += (i ? "," : "") + std::to_string(i & 0xFF);
    uint8_t buf[257];
    std::memset(buf, 0xAA, sizeof buf);
    try {
        TAldl::TextToBytes(list, buf, 256);
        FAIL() << "257 bytes do not fit";
    } catch (const EByteList &e) {
        EXPECT_STREQ(e.what(), "The byte list has 257 bytes; at most 256 fit.");
    }
    EXPECT_EQ(buf[0], 0xAA) << "nothing is stored";

    // Cutting at the last comma drops the 257th entry and leaves exactly 256.
    const std::string fits = list.substr(0, list.rfind(','));
    EXPECT_EQ(TAldl::TextToBytes(fits, buf, 256), 256);
    EXPECT_THROW(TAldl::TextToBytes(fits, buf, 255), EByteList) << "no room left for a checksum";
}

TEST(ByteLists, BytesToTextInBothRadixes)
{
    TAldl link;
    const uint8_t frame[] = {0xF4, 0x56, 0x00, 0xB6, 0x0A};
    EXPECT_EQ(link.Radix, 0);
    EXPECT_EQ(link.BytesToText(frame, 4), "244,86,0,182") << "a new link prints in decimal";
    link.Radix = 16;
    EXPECT_EQ(link.BytesToText(frame, 5), "$F4,$56,$00,$B6,$0A");
    EXPECT_EQ(link.BytesToText(frame, 0), "");
    EXPECT_EQ(link.BytesToText(frame, -1), "");
    link.Radix = 8;
    EXPECT_EQ(link.BytesToText(frame, 5), "244,86,0,182,10") << "any radix but 16 is decimal";
}

TEST(Checksums, ByTheRule)
{
    const uint8_t a[] = {0x80, 0x80};
    const uint8_t b[] = {0x01};
    // The checksum is the negated low byte of the sum: $80 + $80 = $100 gives 0, and $01 gives
    // $FF.
    EXPECT_EQ(TAldl::Checksum(a, 2), 0);
    EXPECT_EQ(TAldl::Checksum(b, 1), 0xFF);
    EXPECT_EQ(TAldl::Checksum(a, 0), 0);
    EXPECT_EQ(TAldl::Checksum(a, -5), 0);

    const char *reference[] = {"$F4,$56,$00,$B6", "$F4,$57,$01,$00,$B4", "$F4,$56,$0A,$AC", "$F4,$58,$02,$C0,$40,$B2",
                               "$F4,$62,$03,$00,$00,$00,$01,$00,$02,$00,$03,$00,$04,$00,$05,$98"};
    for (const char *text : reference) {
        auto bytes = Bytes(text);
        // A frame that includes its checksum sums to a multiple of 256: $F4 + $56 + $00 + $B6 =
        // $200.
        EXPECT_EQ(TAldl::Checksum(bytes.data(), static_cast<int32_t>(bytes.size())), 0) << text;
        uint8_t buf[256];
        std::memcpy(buf, bytes.data(), bytes.size());
        const int32_t n = static_cast<int32_t>(bytes.size()) - 1;
        // Clearing the old checksum proves that AddChecksum writes the byte compared below.
        buf[n] = 0;
        EXPECT_EQ(TAldl::AddChecksum(buf, n), n + 1);
        EXPECT_EQ(buf[n], bytes.back()) << text;
    }

    uint8_t full[256] = {};
    EXPECT_EQ(TAldl::AddChecksum(full, 255), 256);
    EXPECT_THROW(TAldl::AddChecksum(full, 256), std::out_of_range) << "never written past the buffer";
}

TEST(Accessors, ListTheirBufferWithItsCount)
{
    TAldl link;
    link.Radix = 16;
    link.HeadBuf[0] = 0xF4;
    link.HeadBuf[1] = 0x57;
    link.HeadLen = 2;
    EXPECT_EQ(link.HeadText(), "$F4,$57");
    link.CSumByte = 0x12;
    // The byte stays stored; the count alone hides it.
    link.CSumLen = 0;
    EXPECT_EQ(link.CSumText(), "");
    link.CSumLen = -1;
    EXPECT_EQ(link.CSumText(), "");
    link.CSumLen = 1;
    EXPECT_EQ(link.CSumText(), "$12");
    EXPECT_EQ(link.SentText(), "");
    EXPECT_EQ(link.EchoText(), "");
    EXPECT_EQ(link.RecvText(), "");
    EXPECT_EQ(link.DataText(), "");
    EXPECT_TRUE(link.LogFileName.empty());
    EXPECT_EQ(link.LogMode, 0);
    ASSERT_NE(link.Macro, nullptr);
}

} // namespace
