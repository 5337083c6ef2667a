/*
 * Drives whole exchanges of TAldl against a fake serial library and a fake host. A test stores a
 * request in the link, queues the bytes that the line will deliver, and calls Transact, which
 * prepares the line, writes the request, reads the echo if asked, then reads header, data and
 * checksum. The tests then check the error text, the length fields left in the link and the
 * library calls that were recorded. The fake library's state is global and the link remembers how
 * its last exchange ended, so the order of steps within a test matters.
 */
#include "Aldl.h"
#include "FakeHost.h"
#include "FakeSerial.h"

#include <gtest/gtest.h>

namespace {

using B = std::vector<uint8_t>;

// The link keeps working with the host it was given, so host is declared first: members are built
// in this order and destroyed in reverse. The fake library is not a member, so SetUp must reset it
// or queued bytes and recorded calls would leak from one test to the next.
class Exchange : public ::testing::Test {
protected:
    FakeHost host;
    TAldl link{&host, &fakeserial::Api()};

    void SetUp() override
    {
        fakeserial::Reset();
        link.Radix = 16;
    }
    // Replaces the request without any bounds check, so the bytes must fit ReqBuf. The request
    // stays in the link after an exchange, which lets a test call Transact repeatedly.
    void Request(const B &bytes)
    {
        std::copy(bytes.begin(), bytes.end(), link.ReqBuf);
        link.ReqLen = static_cast<int32_t>(bytes.size());
    }
    // The message of the failed exchange, or "" on success.
    std::string Transact(bool echo, int32_t id = 244, int32_t base = 86)
    {
        try {
            // base is the length byte of a frame without data: with 86 ($56), a length byte of $58
            // announces two data bytes.
            link.Transact(echo, id, base);
        } catch (const EAldl &e) {
            // Only EAldl is turned into text; any other exception leaves the helper and fails the
            // test.
            return e.what();
        }
        return "";
    }
};

struct OutcomeCase {
    const char *name;
    B request;
    bool echo;
    B incoming;
    int failRead;      // the Nth read fails (0: none)
    bool failWrite;
    std::string message;
    // A count of -1 means that the read itself failed; 0 means that nothing came or the step was
    // not reached.
    int32_t echoLen, headLen, dataLen, csumLen, replyLen;
    B more = {};   // a second chunk, after a pause
};

TEST_F(Exchange, EveryOutcome)
{
    const B req = {0xF4, 0x57, 0x01, 0x00, 0xB4};
    const B mode2 = {0xF4, 0x58, 0x02, 0xC0, 0x00, 0xF2};
    // The length rows follow from the base $56. $50 - $56 = -6, shown as $FFFFFFFA. $5A announces
    // 4 data bytes, so with 1 received the reply is short by 3; a failed read leaves DataLen at
    // -1, and 4 - (-1) gives the 5 in that row's message. The echo is compared over the bytes that
    // arrived, so two matching bytes pass.
    const OutcomeCase cases[] = {
        {"success, no data", {0xF4, 0x56, 0x00, 0xB6}, true, {0xF4, 0x56, 0x00, 0xB6, 0xF4, 0x56, 0x00, 0xB6}, 0, false,
         "", 4, 3, 0, 1, 4},
        {"success with data", mode2, true,
         {0xF4, 0x58, 0x02, 0xC0, 0x00, 0xF2, 0xF4, 0x58, 0x02, 0x11, 0x22, 0x7F}, 0, false, "", 6, 3, 2, 1, 6},
        {"success without echo", req, false, {0xF4, 0x56, 0x01, 0xB5}, 0, false, "", 0, 3, 0, 1, 4},
        {"write failed", req, true, {}, 0, true, "port gone", 0, 0, 0, 0, 0},
        {"echo differs", req, true, {0xF4, 0x57, 0x01, 0x01, 0xB4}, 0, false,
         "Echoed request is different from actual request", 5, 0, 0, 0, 0},
        {"not echoed", req, true, {}, 0, false, "Request was not echoed", 0, 0, 0, 0, 0},
        {"echo read failed", req, true, {}, 1, false, "Request was not echoed", -1, 0, 0, 0, 0},
        {"short echo passes", req, true, {0xF4, 0x57}, 0, false, "", 2, 3, 0, 1, 4, {0xF4, 0x56, 0x01, 0xB5}},
        {"header not found", req, true, {0xF4, 0x57, 0x01, 0x00, 0xB4, 0xF4, 0x56}, 0, false, "ALDL Header not found", 5,
         2, 0, 0, 0},
        {"header read failed", req, false, {}, 1, false, "ALDL Header not found", 0, -1, 0, 0, 0},
        {"wrong id", req, false, {0xF0, 0x56, 0x01, 0xB9}, 0, false, "Invalid message ID received: $F0", 0, 3, 0, 0, 0},
        {"wrong mode", {0xF4, 0x56, 0x00, 0xB6}, false, {0xF4, 0x56, 0x01, 0xB5}, 0, false,
         "Reply mode: $01 is different to request mode: $00", 0, 3, 0, 0, 0},
        {"negative length", req, false, {0xF4, 0x50, 0x01}, 0, false, "Reply length: $FFFFFFFA(-6) is invalid", 0, 3, 0,
         0, 0},
        {"short by 3", mode2, false, {0xF4, 0x5A, 0x02, 0x11}, 0, false, "Reply message is short by: 3 bytes", 0, 3, 1,
         0, 0},
        {"data read failed", mode2, false, {0xF4, 0x5A, 0x02}, 2, false, "Reply message is short by: 5 bytes", 0, 3, -1,
         0, 0},
        {"checksum missing", mode2, false, {0xF4, 0x58, 0x02, 0x11, 0x22}, 0, false, "Checksum byte is missing", 0, 3, 2,
         0, 0},
        {"checksum read failed", req, false, {0xF4, 0x56, 0x01}, 2, false, "Checksum byte is missing", 0, 3, 0, -1, 0},
        {"invalid checksum", mode2, false, {0xF4, 0x58, 0x02, 0x11, 0x22, 0x01}, 0, false, "Invalid Checksum", 0, 3, 2,
         1, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fakeserial::Reset();
        fakeserial::S().open = true;
        fakeserial::S().errText = "port gone";
        fakeserial::S().failReadNumber = c.failRead;
        fakeserial::S().writeResult = c.failWrite ? -1 : 0;
        fakeserial::Queue(c.incoming);
        // Queued apart from the first chunk so that the pause ends the echo read early; in one
        // chunk, these bytes would be read as the rest of the echo.
        fakeserial::Queue(c.more);
        // Stale counts from an earlier exchange must not survive.
        link.EchoLen = link.HeadLen = link.DataLen = link.CSumLen = link.ReplyLen = 99;
        Request(c.request);
        EXPECT_EQ(Transact(c.echo), c.message);
        EXPECT_EQ(link.EchoLen, c.echoLen);
        EXPECT_EQ(link.HeadLen, c.headLen);
        EXPECT_EQ(link.DataLen, c.dataLen);
        EXPECT_EQ(link.CSumLen, c.csumLen);
        EXPECT_EQ(link.ReplyLen, c.replyLen);
        // Checked after failures too, since a caller may send the same request again without
        // rebuilding it.
        EXPECT_EQ(link.ReqLen, static_cast<int32_t>(c.request.size())) << "the request is kept";
    }
}

TEST_F(Exchange, WhatTheUserSeesAfterAFailure)
{
    Request({0xF4, 0x58, 0x02, 0xC0, 0x00, 0xF2});
    fakeserial::Queue({0xF4, 0x5A, 0x02, 0x11});
    EXPECT_EQ(Transact(false), "Reply message is short by: 3 bytes");
    // The data byte that did arrive stays readable after the failure.
    EXPECT_EQ(link.DataText(), "$11");
    EXPECT_EQ(link.HeadText(), "$F4,$5A,$02");
    EXPECT_EQ(link.CSumText(), "");

    fakeserial::Queue({0xF4, 0x58, 0x02, 0x11, 0x22, 0x01});
    EXPECT_EQ(Transact(false), "Invalid Checksum");
    // ReplyLen counts the checksum only once it has proved right, so this list has 5 bytes and the
    // passed reply below has 6.
    EXPECT_EQ(link.RecvText(), "$F4,$58,$02,$11,$22") << "header and data, no checksum";
    EXPECT_EQ(link.CSumText(), "$01");

    fakeserial::Queue({0xF4, 0x58, 0x02, 0x11, 0x22, 0x7F});
    EXPECT_EQ(Transact(false), "");
    EXPECT_EQ(link.RecvText(), "$F4,$58,$02,$11,$22,$7F");
    // Reads go header (3), announced data, checksum (1). The first exchange asks for $5A - $56 = 4
    // data bytes and stops there, as they do not all come; the other two run 3, 2, 1.
    EXPECT_EQ(fakeserial::S().readSizes, (std::vector<int>{3, 4, 3, 2, 1, 3, 2, 1}));
}

TEST_F(Exchange, EmptyRequestWithEcho)
{
    link.ReqLen = 0;
    EXPECT_EQ(Transact(true), "Request was not echoed");
    EXPECT_TRUE(fakeserial::S().written.empty());
    // The echo read is still made, for 0 bytes, and its empty result counts as no echo. Nothing is
    // written.
    EXPECT_EQ(fakeserial::S().readSizes, (std::vector<int>{0}));
}

TEST_F(Exchange, TheReplyMustFitItsBuffer)
{
    // With a base length of 0 a reply can announce 255 data bytes: 259 with header and checksum.
    Request({0x10, 0x00, 0x01, 0xEF});
    fakeserial::Queue({0x10, 0xFF, 0x01});
    EXPECT_EQ(Transact(false, 0x10, 0), "Reply length: $FF(255) is too long for the reply buffer");
    // The length is refused before the data read, so nothing is stored past the end of the buffer.
    EXPECT_EQ(link.DataLen, 0);

    fakeserial::Reset();
    B reply = {0x10, 0xFC, 0x01};
    // $FC with base 0 announces 252 data bytes: 3 + 252 + 1 = 256, exactly the size of the reply
    // buffer.
    reply.resize(3 + 252, 0x00);
    reply.push_back(TAldl::Checksum(reply.data(), static_cast<int32_t>(reply.size())));
    fakeserial::Queue(reply);
    EXPECT_EQ(Transact(false, 0x10, 0), "") << "252 data bytes still fit";
    EXPECT_EQ(link.ReplyLen, 256);
}

TEST_F(Exchange, OpenPortBuildsTheModeTextAndReportsFailures)
{
    EXPECT_TRUE(link.OpenPort());
    EXPECT_EQ(fakeserial::S().calls,
              (std::vector<std::string>{"scInit 1 Baud=8192 Parity=N Data=8 Stop=1", "scTimeOut 20 10 50"}));

    fakeserial::Reset();
    // Unreadable numbers fall back to their defaults: "abc" to port 1, "x" to 20 and the empty
    // text to 10. Parity and stop bits are passed on as text, so an empty parity stays empty and
    // 1.5 survives.
    host.port = {"abc", "9600", "", "7", "1.5", "x", "", "5"};
    EXPECT_TRUE(link.OpenPort());
    EXPECT_EQ(fakeserial::S().calls,
              (std::vector<std::string>{"scInit 1 Baud=9600 Parity= Data=7 Stop=1.5", "scTimeOut 20 10 5"}));

    fakeserial::Reset();
    host.port = {"3", "8192", "Even", "8", "2", "1", "2", "3"};
    fakeserial::S().initResult = -1;
    fakeserial::S().errCode = 20003;
    fakeserial::S().errText = "Can't create connection to com port.";
    EXPECT_FALSE(link.OpenPort());
    // Only the first letter of the parity name reaches the mode text.
    EXPECT_EQ(fakeserial::S().initMode, "Baud=8192 Parity=E Data=8 Stop=2");
    EXPECT_EQ(fakeserial::S().initPort, 3);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "Error: 20003 Can't create connection to com port.");

    fakeserial::Reset();
    fakeserial::S().timeoutResult = -1;
    fakeserial::S().errCode = 20009;
    fakeserial::S().errText = "Can't write com port timeout settings.";
    EXPECT_FALSE(link.OpenPort());
    // The port was already open when setting the timeouts failed, so OpenPort has to close it
    // again; otherwise a failed open would leave it held.
    EXPECT_EQ(fakeserial::S().calls.back(), "scDone") << "the port is closed before the box";
    EXPECT_FALSE(fakeserial::S().open);
    EXPECT_EQ(host.messages.back(), "Error: 20009 Can't write com port timeout settings.");

    EXPECT_TRUE(link.ClosePort()) << "true whatever the library answers";
}

TEST_F(Exchange, ChatterTakesPacketsAsTheyCome)
{
    fakeserial::Queue({1, 2, 3, 4, 5});
    link.ReqLen = 4;
    // Nonzero counts left from an exchange must be cleared, or the accessors would list old bytes
    // beside the new packet.
    link.EchoLen = link.HeadLen = link.DataLen = link.CSumLen = 7;
    ReadChatter(link, 3);
    EXPECT_EQ(link.RecvText(), "$01,$02,$03");
    EXPECT_EQ(link.EchoLen + link.HeadLen + link.DataLen + link.CSumLen, 0);
    // Five bytes were queued: the first packet took three, this one gets the remaining two, and
    // the next finds none.
    ReadChatter(link, 3);
    EXPECT_EQ(link.ReplyLen, 2);
    ReadChatter(link, 3);
    EXPECT_EQ(link.ReplyLen, 0);
    // The fake numbers reads from the last reset, so after three packets the next read is the
    // fourth.
    fakeserial::S().failReadNumber = 4;
    ReadChatter(link, 3);
    EXPECT_EQ(link.ReplyLen, -1);
    EXPECT_EQ(link.ReqLen, 4) << "the last request is kept";

    ReadChatter(link, 1000);
    EXPECT_EQ(fakeserial::S().readSizes.back(), 256) << "never more than the reply buffer";
    // Taken before the two calls below, so that an unchanged count shows they never reached the
    // library.
    const auto reads = fakeserial::S().readSizes.size();
    ReadChatter(link, 0);
    ReadChatter(link, -5);
    EXPECT_EQ(fakeserial::S().readSizes.size(), reads) << "a size of 0 or less reads nothing";
    EXPECT_EQ(link.ReplyLen, 0);
}

// A reply with its checksum: id $F4, length $56 + data, mode, data.
B Framed(uint8_t mode, const B &data)
{
    // For example, mode $01 with data {7} gives $F4,$57,$01,$07 and the checksum $AD, as the first
    // four sum to $153. The cast keeps the length in one byte, so data may hold at most 169 bytes.
    B r = {0xF4, static_cast<uint8_t>(0x56 + data.size()), mode};
    r.insert(r.end(), data.begin(), data.end());
    r.push_back(TAldl::Checksum(r.data(), static_cast<int32_t>(r.size())));
    return r;
}

// Takes a by value, so the caller's vector is left unchanged. It joins an echo and a reply into
// one chunk, as they would follow each other on the line.
B Cat(B a, const B &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Before each request the input queue is emptied; after a failure the line is
// first let go quiet, longer when the module said nothing (it may still be
// answering) than when a broken reply's rest may be on its way; a port that
// failed is not read for quiet.
TEST_F(Exchange, TheNextRequestWaitsForAQuietLine)
{
    const B req = {0xF4, 0x57, 0x01, 0x00, 0xB4};
    struct Case {
        const char *name;
        B incoming;
        int failRead;
        bool failWrite;
        // The line calls expected before the second exchange, which show what the link remembered
        // of the first.
        std::vector<std::string> nextLineCalls;
        bool portFailed;
    };
    const std::vector<std::string> purgeOnly = {"scPurge"};
    // The arguments of scDrain are the quiet time to wait for and the overall limit, both in
    // milliseconds.
    const std::vector<std::string> afterSilence = {"scDrain 300 1000", "scPurge"};
    const std::vector<std::string> afterBytes = {"scDrain 50 1000", "scPurge"};
    // An echo alone counts as silence, since it does not come from the module. The frame with ID
    // $F0 has a correct checksum and is refused for its ID alone. In the noise row $F4 + $57 + $01
    // + $08 = $154 calls for $AC, so $AB fails. Read 2 is the header, because read 1 takes the
    // echo.
    const Case cases[] = {
        {"passed", Cat(req, Framed(0x01, {7})), 0, false, purgeOnly, false},
        {"nothing came", {}, 0, false, afterSilence, false},
        {"echo, then nothing", req, 0, false, afterSilence, false},
        {"two header bytes", Cat(req, {0xF4, 0x57}), 0, false, afterBytes, false},
        {"another module's frame", Cat(req, {0xF0, 0x56, 0x01, 0xB9}), 0, false, afterBytes, false},
        {"noise in the data", Cat(req, {0xF4, 0x57, 0x01, 0x08, 0xAB}), 0, false, afterBytes, false},
        {"reply cut short", Cat(req, {0xF4, 0x59, 0x01, 0x01}), 0, false, afterBytes, false},
        {"the header read failed", req, 2, false, purgeOnly, true},
        {"the write failed", {}, 0, true, purgeOnly, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fakeserial::Reset();
        fakeserial::S().open = true;
        fakeserial::S().failReadNumber = c.failRead;
        fakeserial::S().writeResult = c.failWrite ? -1 : 0;
        fakeserial::Queue(c.incoming);
        Request(req);
        Transact(true);
        EXPECT_EQ(link.PortFailed, c.portFailed);
        // The link lives on across rows while only the fake is reset. This holds because each row
        // ends with a passed exchange, which clears what the row's failure left behind.
        EXPECT_EQ(fakeserial::S().lineCalls, purgeOnly) << "the first request after a pass only purges";

        fakeserial::S().lineCalls.clear();
        // The faults are lifted so that the second exchange can pass and show how the link
        // recovers.
        fakeserial::S().failReadNumber = 0;
        fakeserial::S().writeResult = 0;
        fakeserial::Queue(Cat(req, Framed(0x01, {9})));
        EXPECT_EQ(Transact(true), "");
        EXPECT_EQ(link.DataText(), "$09");
        EXPECT_EQ(fakeserial::S().lineCalls, c.nextLineCalls);
        EXPECT_FALSE(link.PortFailed);
    }
}

// What arrives before the request, or late after the exchange it answered,
// never passes for the next request's echo or reply.
TEST_F(Exchange, OldBytesNeverAnswerANewRequest)
{
    const B req = {0xF4, 0x57, 0x01, 0x00, 0xB4};
    // Set once; all five exchanges below send this same request, so a stale reply can be told
    // apart only by its data byte.
    Request(req);

    // A reply left over from an earlier request waits in the queue.
    fakeserial::QueueWaiting(Framed(0x01, {1}));
    fakeserial::Queue(Cat(req, Framed(0x01, {2})));
    EXPECT_EQ(Transact(true), "");
    EXPECT_EQ(link.DataText(), "$02");

    // The module answers late: the exchange fails, its reply comes after it.
    fakeserial::Queue(req);
    // The silence makes the header read come back empty, so the first of the two exchanges fails
    // and the trailing reply is left for the drain before the second.
    fakeserial::QueueSilence();
    fakeserial::QueueTrailing(Framed(0x01, {3}));
    fakeserial::Queue(Cat(req, Framed(0x01, {4})));
    EXPECT_EQ(Transact(true), "ALDL Header not found");
    EXPECT_EQ(Transact(true), "");
    EXPECT_EQ(link.DataText(), "$04") << "the late reply was let go, not taken for this request's";

    // A reply broken by noise: its rest is still on the line.
    const B noisy = Framed(0x01, {5, 6, 7});
    // The ID $F4 arrives as $F0, so the exchange stops after three header bytes. The three data
    // bytes and the checksum then trail in, and without the drain they could be read as the next
    // echo.
    fakeserial::Queue(Cat(req, {0xF0, noisy[1], noisy[2]}));
    fakeserial::QueueTrailing(B(noisy.begin() + 3, noisy.end()));
    fakeserial::Queue(Cat(req, Framed(0x01, {8})));
    EXPECT_EQ(Transact(true), "Invalid message ID received: $F0");
    EXPECT_EQ(Transact(true), "");
    EXPECT_EQ(link.DataText(), "$08");
}

TEST_F(Exchange, ANewPortStartsInStep)
{
    Request({0xF4, 0x57, 0x01, 0x00, 0xB4});
    // A failure with no answer would normally make the next request wait for a long quiet; opening
    // the port drops that wait.
    EXPECT_EQ(Transact(false), "ALDL Header not found");
    ASSERT_TRUE(link.OpenPort());
    // Removes the calls recorded so far, so that only those of the next exchange are compared.
    fakeserial::S().lineCalls.clear();
    // Nothing is queued, so this exchange fails as well; its result is ignored because only the
    // calls before the write matter.
    Transact(false);
    EXPECT_EQ(fakeserial::S().lineCalls, (std::vector<std::string>{"scPurge"}));
}

} // namespace
