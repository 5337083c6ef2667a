// Logs decoded into values and codes as the live run decodes them.
#include "AldlRun.h"
#include "FakeHost.h"
#include "FakeSerial.h"
#include "LogBuilder.h"
#include "LogDecode.h"
#include "TempFolder.h"
#include "TextFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// Writes bytes the way a trace in radix 16 shows them: {0xF4, 0x57} becomes "$F4,$57". The comma
// goes before each byte but the first, so an empty list gives empty text and "Recv: " with nothing
// after it.
std::string hexList(const Bytes &b)
{
    std::string s;
    for (std::size_t i = 0; i < b.size(); ++i)
        s += (i ? ",$" : "$") + std::string(1, "0123456789ABCDEF"[b[i] >> 4]) + "0123456789ABCDEF"[b[i] & 15];
    return s;
}

// A request of mode `mode` with its checksum: ID $F4, base length $56.
Bytes request(uint8_t mode, const Bytes &data)
{
    return reply(mode, data);   // a request is framed as a reply is
}

std::string pass(const Bytes &req, const Bytes &rep)
{
    return "Send: " + hexList(req) + "\r\nRecv: " + hexList(rep) + "\r\n";
}

// A value names a mode, perhaps a message after the slash, and then its byte: "One=$01/1, 0" reads
// byte 0 of replies to mode 1 message 1, while "Any=$01, 1" reads byte 1 whatever the message.
TValues valuesOf(const Lines &lines)
{
    TValues v;
    v.Compile(lines);
    return v;
}

// A code's place is byte and bit: "14=$01/0, 0.7" is set by bit 7 of byte 0, so by $80 but not by
// $01.
TCodes codesOf(const Lines &lines)
{
    TCodes c;
    c.Compile(lines);
    return c;
}

// ---- One entry -> mode, message, data -------------------------------------

struct PartsCase {
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // and underscores.
    const char *name;
    TTraceEntry entry;
    std::optional<uint8_t> mode;   // none: no parts
    std::optional<uint8_t> message = {};
    Bytes data = {};
};

// Leaves HasRequest and Passed at their defaults, which albReply and failed switch off. An empty
// request here still counts as a trace entry's request, unlike an entry from a .alb log, and that
// difference decides whether a reply without a request is accepted.
TTraceEntry passed(const Bytes &req, const Bytes &rep)
{
    TTraceEntry e;
    e.Request = req;
    e.Reply = rep;
    return e;
}

TTraceEntry albReply(const Bytes &rep)
{
    TTraceEntry e = passed({}, rep);
    e.HasRequest = false;
    return e;
}

// The reply bytes stay in the entry, so a reply that would frame correctly has to be turned down
// because the exchange failed.
TTraceEntry failed(const Bytes &req, const Bytes &rep)
{
    TTraceEntry e = passed(req, rep);
    e.Passed = false;
    e.Error = "Invalid Checksum";
    return e;
}

// These stand above the case list that uses them: objects at namespace scope in one file are
// initialized from top to bottom.
const Bytes message2 = request(0x01, {0x02});
const Bytes getBus = request(0x00, {});

class EntryParts : public ::testing::TestWithParam<PartsCase> {};

TEST_P(EntryParts, AreTakenAsTheLiveRunTakesThem)
{
    const PartsCase &c = GetParam();
    const auto parts = LogReplyParts(c.entry, TFraming{});
    // Ends the test on a mismatch, so past this point either both sides have parts or neither has,
    // and the reads through c.mode and parts below are valid.
    ASSERT_EQ(parts.has_value(), c.mode.has_value());
    if (!parts)
        return;
    EXPECT_EQ(parts->Mode, *c.mode);
    EXPECT_EQ(parts->Message, c.message);
    EXPECT_EQ(Bytes(parts->Data.begin(), parts->Data.end()), c.data);
}

// To give parts, an entry must have passed, frame with ID $F4, base length $56 and a correct
// checksum, and answer the mode of its request. The message is the request's first data byte, 2
// for message2, and is absent when the request has no data or the log keeps no requests. A reply
// without data still counts, with empty data.
INSTANTIATE_TEST_SUITE_P(
    LogDecode, EntryParts,
    ::testing::Values(
        PartsCase{"message_from_the_request", passed(message2, reply(0x01, {7, 8})), 0x01, 0x02, {7, 8}},
        PartsCase{"request_without_data_names_none", passed(getBus, reply(0x00, {9})), 0x00, std::nullopt, {9}},
        PartsCase{"reply_without_data", passed(getBus, reply(0x00, {})), 0x00, std::nullopt, {}},
        PartsCase{"alb_reply_names_none", albReply(reply(0x01, {5})), 0x01, std::nullopt, {5}},
        PartsCase{"failed_exchange", failed(message2, reply(0x01, {7})), std::nullopt},
        // Chatter: nothing sent yet, or a packet after the last request.
        PartsCase{"chatter_after_no_request", passed({}, reply(0x01, {7})), std::nullopt},
        PartsCase{"chatter_that_does_not_frame", passed(message2, {0x01, 0x02, 0x03, 0x04, 0x05}), std::nullopt},
        PartsCase{"reply_of_another_mode", passed(message2, reply(0x02, {7})), std::nullopt},
        PartsCase{"reply_of_another_id", passed(message2, reply(0x01, {7}, 0xE4)), std::nullopt},
        PartsCase{"reply_of_another_base_length", passed(message2, reply(0x01, {7}, 0xF4, 0x55)), std::nullopt},
        PartsCase{"wrong_checksum", passed(message2, [] {
                      // Flipping the lowest bit moves the checksum by one and leaves ID, length
                      // and mode intact, so the checksum alone can be the reason for refusal.
                      Bytes r = reply(0x01, {7});
                      r.back() ^= 1;
                      return r;
                  }()),
                  std::nullopt},
        PartsCase{"short_request", passed({0xF4, 0x56}, reply(0x00, {})), std::nullopt},
        // "Recv: " with no bytes (a trace's first entry: nothing left in the buffers).
        PartsCase{"empty_reply", passed(message2, {}), std::nullopt},
        PartsCase{"empty_alb_reply", albReply({}), std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Whole logs ------------------------------------------------------------

struct Decoded {
    // Numbers count from 0 over the log's entries, including those that hand out nothing, so gaps
    // show which entries were passed over.
    std::vector<std::size_t> entries;   // of each reply handed out
    std::vector<TValueRow> rows;        // of the replies with a row
    std::vector<std::vector<std::size_t>> codes;   // of the replies with code bits
    TLogSummary summary;
};

Decoded decode(const std::string &log, const TValues &values, const TCodes &codes = {},
               TLogKind kind = TLogKind::Trace)
{
    // The reader and the callback work through the log in one pass, so a Decoded holds the replies
    // in log order and its summary describes the same pass.
    TTraceReader reader(log, kind);
    Decoded d;
    d.summary = DecodeLog(reader, values, codes, [&](const TLogReply &r) {
        d.entries.push_back(r.Entry);
        // A reply can carry a row, codes, both or neither, so each flag is tested before its
        // pointer is used.
        if (r.HasRow)
            d.rows.push_back(*r.Row);
        if (r.HasCodes)
            d.codes.push_back(*r.SetCodes);
        return true;
    });
    return d;
}

using Row = TValueRow;
constexpr std::nullopt_t none = std::nullopt;

TEST(LogDecode, EachReplyReadsTheMessageItsRequestNamed)
{
    // Message 0 and message 1 share the mode; their first bytes mean different things.
    const TValues values = valuesOf({"Zero=$01/0, 0", "One=$01/1, 0", "Any=$01, 1"});
    const std::string log = pass(request(0x01, {0}), reply(0x01, {10, 11})) +
                            pass(request(0x01, {1}), reply(0x01, {20, 21})) +
                            pass(request(0x01, {2}), reply(0x01, {30, 31})) +   // Any only
                            pass(getBus, reply(0x00, {40, 41})) +               // no value reads mode 0
                            pass(request(0x01, {0}), reply(0x01, {50}));        // Any: too short
    const Decoded d = decode(log, values);
    // A value that does not apply, or whose byte is beyond the reply's data, is empty in its
    // column while the rest of the row stands: {50} fills Zero but is too short for Any, which
    // reads byte 1.
    EXPECT_EQ(d.rows, (std::vector<Row>{{10, none, 11}, {none, 20, 21}, {none, none, 31}, {50, none, none}}));
    // Entry 3 is missing because no value reads mode 0. It still counts among the five replies
    // below, but not among the four rows.
    EXPECT_EQ(d.entries, (std::vector<std::size_t>{0, 1, 2, 4}));
    EXPECT_EQ(d.summary.Entries, 5u);
    EXPECT_EQ(d.summary.Replies, 5u);
    EXPECT_EQ(d.summary.Rows, 4u);
    EXPECT_FALSE(d.summary.Damage);
}

TEST(LogDecode, FailuresAndChatterMakeNoRowsAndDamageEndsTheLog)
{
    const TValues values = valuesOf({"A=$01, 0"});
    const std::string good = pass(request(0x01, {0}), reply(0x01, {1}));
    const std::string log = good +
                            "Sent: $F4,$57,$01,$00,$B4\r\nError: Invalid Checksum\r\nEcho: \r\n"
                            "Head: $F4,$57,$01\r\nData: $02\r\nCSum: $00\r\n" +
                            "Send: $F4,$57,$01,$00,$B4\r\nRecv: $01,$02,$03\r\n" +   // chatter
                            good + "Send: $F4,$57,$01,$00,$B4\r\nRecv: $F4,$57,$01,$0";
    const Decoded d = decode(log, values);
    // The failed exchange and the chatter are passed over and decoding goes on behind them, while
    // the broken end keeps the rows already read.
    EXPECT_EQ(d.rows, (std::vector<Row>{{1}, {1}}));
    EXPECT_EQ(d.summary.Entries, 4u);
    EXPECT_EQ(d.summary.Failed, 1u);
    EXPECT_EQ(d.summary.Replies, 2u);
    ASSERT_TRUE(d.summary.Damage);
    EXPECT_EQ(d.summary.Damage->Line, 14u);
}

TEST(LogDecode, EndsWhereTheCallerSays)
{
    const TValues values = valuesOf({"A=$01, 0"});
    std::string log;
    for (uint8_t i = 0; i < 4; ++i)
        log += pass(request(0x01, {0}), reply(0x01, {i}));
    // Reading ahead of the caller would run into this line and report damage, so it shows that the
    // log is read entry by entry.
    log += "Send: 1";   // damage that is never reached
    TTraceReader reader(log, TLogKind::Trace);
    std::vector<TValueRow> rows;
    const TLogSummary sum = DecodeLog(reader, values, TCodes(), [&](const TLogReply &r) {
        rows.push_back(*r.Row);
        // The answer is true after the first row and false after the second, so entry 1 is still
        // counted and entry 2 is not read.
        return rows.size() < 2;
    });
    EXPECT_EQ(rows, (std::vector<Row>{{0}, {1}}));
    EXPECT_TRUE(sum.Stopped);
    EXPECT_EQ(sum.Entries, 2u);
    EXPECT_FALSE(sum.Damage);
}

TEST(LogDecode, CodesAreThoseSetAtTheLogsEnd)
{
    const TCodes codes = codesOf({"14=$01/0, 0.7, \"COOLANT HIGH\"", "21=$01/0, 0.0, \"TPS HIGH\"",
                                  "32=$01/1, 1.1, \"EGR\""});
    // $81 has bits 7 and 0 set, which are codes 14 and 21. In the reply to message 1 the same $81
    // means nothing, since code 32 looks at bit 1 of byte 1, set by $02.
    const std::string log = pass(request(0x01, {0}), reply(0x01, {0x81})) +     // 14 and 21
                            pass(request(0x01, {1}), reply(0x01, {0x81, 0x02})) + // 32 (message 1)
                            pass(request(0x01, {0}), reply(0x01, {0x80}));       // 21 clears
    const Decoded d = decode(log, TValues(), codes);
    EXPECT_TRUE(d.rows.empty());
    // The numbers are positions in the compiled list, not the codes' own: 0 is code 14, 1 is 21
    // and 2 is 32.
    EXPECT_EQ(d.codes, (std::vector<std::vector<std::size_t>>{{0, 1}, {2}, {0}}));
    // A reply updates just the codes of its own message. The last one, $80, keeps 14 and clears
    // 21, but says nothing of 32, which stays set from message 1.
    EXPECT_EQ(d.summary.CodesSet, (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(d.summary.CodeReplies, 3u);
}

TEST(LogDecode, AlbLogsDecodeValuesThatNameNoMessage)
{
    const TValues any = valuesOf({"A=$01, 0", "B=$00, 0"});
    // The replies follow each other without separators, so each one's end comes from its length
    // byte: $57 is one data byte more than the base $56 and makes 5 bytes in all.
    const Bytes alb = reply(0x01, {5}) + reply(0x00, {6}) + reply(0x01, {7});
    const Decoded d = decode(std::string(alb.begin(), alb.end()), any, {}, TLogKind::Replies);
    EXPECT_EQ(d.rows, (std::vector<Row>{{5, none}, {none, 6}, {7, none}}));
    EXPECT_EQ(CannotDecode(TLogKind::Replies, any, TCodes()), "");
}

TEST(LogDecode, AlbLogsRefuseValuesAndCodesThatNameAMessage)
{
    const TValues any = valuesOf({"A=$01, 0"});
    const TValues perMessage = valuesOf({"A=$01, 0", "Coolant=$01/2, 3, X-40"});
    const TCodes codes = codesOf({"14=$01/0, 0.7, HOT"});
    // Without requests a reply cannot be tied to a message, so one value that names a message
    // makes the whole set unfit for a .alb log, even though A alone could be decoded. The reason
    // names the first offender for the user.
    const std::string valueWhy = CannotDecode(TLogKind::Replies, perMessage, TCodes());
    EXPECT_NE(valueWhy.find("the value \"Coolant\" reads mode 1 message 2"), std::string::npos) << valueWhy;
    EXPECT_NE(valueWhy.find("a .alb log keeps only the replies"), std::string::npos) << valueWhy;
    const std::string codeWhy = CannotDecode(TLogKind::Replies, any, codes);
    EXPECT_NE(codeWhy.find("the code 14 reads mode 1 message 0"), std::string::npos) << codeWhy;
    // A trace keeps the requests.
    EXPECT_EQ(CannotDecode(TLogKind::Trace, perMessage, codes), "");
}

// ---- Replies no live run would have passed ---------------------------------

Bytes spoilt(Bytes r)
{
    // The parameter is a copy, so the caller's reply keeps its correct checksum.
    r.back() ^= 1;
    return r;
}

TReplyLengths lengthsOf(const Lines &lines)
{
    TReplyLengths l;
    l.Compile(lines);
    return l;
}

// Damage differs from chatter by how much fits. A reply with the ID, mode and size of an answer to
// its request but a wrong checksum ends the log, while one that misses on any of those is skipped
// and the good exchange behind it still gives its row.
TEST(LogDecode, RepliesNoLiveRunPassesAreDamageNamedByLine)
{
    const TValues values = valuesOf({"A=$01, 0"});
    const Bytes msg0 = request(0x01, {0}), msg1 = request(0x01, {1});
    // Two data bytes make the length byte $58, the length stated for message 0 in the cases below.
    // Its row is the 1 in the cases that end in damage and the first of 2 or 3 in the others.
    const std::string good = pass(msg0, reply(0x01, {1, 2}));   // lines 1 and 2
    const struct {
        const char *name;
        std::string log;
        Lines lengths;
        std::size_t rows;
        std::string damage;   // empty: none
    } cases[] = {
        {"wrong checksum", good + pass(msg0, spoilt(reply(0x01, {3, 4}))) + good, {}, 1,
         "line 4: the reply's checksum $AD is wrong, expected $AC"},
        {"wrong checksum in decimal", good + "Send: 244,87,1,0,180\r\nRecv: 244,87,1,3,180\r\n", {}, 1,
         "line 4: the reply's checksum $B4 is wrong, expected $B1"},
        // Chatter after the last request frames by chance only: skipped as before.
        {"chatter of another size", good + pass(msg0, {0xF4, 0x59, 0x01, 0x00, 0x00}) + good, {}, 2, ""},
        {"chatter of another message ID", good + pass(msg0, spoilt(reply(0x01, {3}, 0xF5))) + good, {}, 2, ""},
        {"chatter of another mode", good + pass(msg0, spoilt(reply(0x02, {3}))) + good, {}, 2, ""},
        {"chatter with no request", good + pass({}, spoilt(reply(0x01, {3}))) + good, {}, 2, ""},
        // A failed exchange is part of the drive.
        {"failed exchange", good + "Sent: $F4,$57,$01,$00,$B4\r\nError: Invalid Checksum\r\nEcho: \r\n"
                                   "Head: $F4,$57,$01\r\nData: $02\r\nCSum: $00\r\n" + good,
         {"$01/0=$58"}, 2, ""},
        // Reply lengths.
        {"stated lengths", good + pass(msg1, reply(0x01, {5})) + good, {"$01/0=$58", "$01/1=$57"}, 3, ""},
        {"a length not stated", good + pass(msg1, reply(0x01, {5, 6, 7})) + good, {"$01/0=$58"}, 3, ""},
        {"another length", good + pass(msg1, reply(0x01, {5, 6, 7})) + good, {"$01/0=$58", "$01/1=$57"}, 1,
         "line 4: reply length $59 is not the $57 of mode 1 message 1"},
        {"another length for the whole mode", good + pass(getBus, reply(0x00, {})) + pass(msg1, reply(0x01, {5})),
         {"$01=$58"}, 1, "line 6: reply length $57 is not the $58 of mode 1"},
    };
    // For the first case the bytes $F4, $58, $01, $03 and $04 sum to $154, so the checksum that
    // brings the low byte to zero is $AC; flipping its lowest bit gives the $AD in the message.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TTraceReader reader(c.log, TLogKind::Trace);
        std::size_t rows = 0;
        const TLogSummary sum = DecodeLog(reader, values, TCodes(), lengthsOf(c.lengths), [&](const TLogReply &r) {
            rows += r.HasRow;
            return true;
        });
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(sum.Rows, c.rows);
        EXPECT_EQ(sum.Damage ? sum.Damage->Text() : "", c.damage);
        if (sum.Damage) {
            std::size_t lineStart = 0;
            for (std::size_t line = 1; line < sum.Damage->Line; ++line)
                lineStart = c.log.find('\n', lineStart) + 1;
            EXPECT_EQ(sum.Damage->Offset, lineStart);
            // The damage points at the reply's line, not at the request before it.
            EXPECT_EQ(c.log.substr(lineStart, 6), "Recv: ");
        }
    }
}

TEST(LogDecode, AlbRepliesOfAnotherLengthAreDamageNamedByOffset)
{
    const TValues any = valuesOf({"A=$01, 0"});
    TReplyLengths lengths = lengthsOf({"$01=$58"});
    lengths.Source = "stream A100";
    // The replies take 6, 4 and 5 bytes, so the third starts at offset 10. The second has no data,
    // but no length is stated for mode 0, so it is accepted; the third has one data byte, $57
    // instead of $58, and the fourth is not reached.
    const Bytes alb = reply(0x01, {5, 6}) + reply(0x00, {}) + reply(0x01, {7}) + reply(0x01, {8, 9});
    TTraceReader reader(std::string(alb.begin(), alb.end()), TLogKind::Replies);
    // No callback is given: the summary alone is checked, and it still counts the row.
    const TLogSummary sum = DecodeLog(reader, any, TCodes(), lengths, {});
    EXPECT_EQ(sum.Rows, 1u);
    EXPECT_EQ(sum.Entries, 2u);
    ASSERT_TRUE(sum.Damage);
    EXPECT_EQ(sum.Damage->Text(), "reply 3 at offset 10 ($A): reply length $57 is not the $58 of mode 1 in stream A100");
}

// ---- A live run and its own trace ------------------------------------------

// What a front end's values see during the live run.
struct RowsView : IRunView {
    // Held by reference, so the values must outlive the view.
    const TValues &values;
    std::vector<TValueRow> rows;
    // Scratch space that Decode fills for each reply; push_back stores a copy, so the next reply
    // cannot alter an earlier row.
    TValueRow row;
    explicit RowsView(const TValues &v) : values(v) {}
    void Line(LineKind, std::string_view) override {}
    void Errors(int) override {}
    void Poll() override
    {
        // The macro run leaves onPoll unset, and calling an empty std::function would throw.
        if (onPoll)
            onPoll();
    }
    void Pause(int) override {}
    void Clear() override {}
    std::function<void()> onPoll;
    void Passed(const TAldl &link) override
    {
        // Takes the parts from the link where the log test takes them from an entry. Decode's
        // answer is tested as well, because a reply that no value reads must add no row, just as
        // HasRow is false for it in the log.
        if (const auto parts = PassedReplyParts(link))
            if (values.Decode(parts->Mode, parts->Message, parts->Data, row))
                rows.push_back(row);
    }
};

TEST(LogDecode, ALiveRunAndItsTraceGiveTheSameRows)
{
    // The fake line is global, so bytes or records left by an earlier test would otherwise mix
    // into this run.
    fakeserial::Reset();
    TempFolder dir;
    FakeHost host;
    TAldl link(&host, &fakeserial::Api());
    const TValues values = valuesOf({"Speed=$01/0, 0-1", "Temp=$01/1, 0, X-40", "Flag=$01, 1.0", "Bus=$00, 0"});
    RowsView view(values);
    TRunControl control;
    RunStats stats;
    RunValues runValues;   // echo on, $F4, $56

    ASSERT_TRUE(link.OpenLog(dir / "drive.alt"));
    // One cycle sends five requests: the bare mode 0, then mode 1 with message 0, 1, 0 and 1. The
    // answers queued below must stand in this order, since the fake line does not match them to
    // requests.
    link.Macro->Compile({"Cycle=GetBus,(ALDL,$00),(ALDL,$01),(ALDL,$00),(ALDL,$01)"},
                        {"GetBus=$00", "ALDL=$01"});
    const Bytes req0 = request(0x01, {0}), req1 = request(0x01, {1});
    // With echo on, the link first reads its own request back, so the request and its reply are
    // queued together as one chunk.
    const auto answer = [](const Bytes &req, const Bytes &rep) { fakeserial::Queue(req + rep); };
    answer(getBus, reply(0x00, {3}));
    answer(req0, reply(0x01, {0x12, 0x35}));
    answer(req1, reply(0x01, {100, 0}));
    answer(req0, [] {   // a failed exchange: wrong checksum
        Bytes r = reply(0x01, {1, 2});
        // Inverting all bits makes the checksum wrong, so the live view gets no row for this
        // exchange while the trace records it as failed.
        r.back() ^= 0xFF;
        return r;
    }());
    answer(req1, reply(0x01, {90, 1}));
    link.Radix = 16;
    ASSERT_TRUE(RunMacro(link, view, control, runValues, 0, [] { return true; }, stats));
    EXPECT_EQ(stats.Errors, 1);

    // Chatter afterwards, in decimal: the trace repeats the last request before each packet.
    link.Radix = 10;
    // These three bytes do not frame as a reply, so although the trace puts the last request
    // before them they must give no row.
    fakeserial::Queue({0x01, 0x02, 0x03});
    runValues.PacketSize = 3;
    int polls = 0;
    // The first poll lets the packet be read and the second asks for the stop; without it the
    // chatter run would have no end of its own here.
    view.onPoll = [&] {
        if (++polls == 2)
            control.RequestStop();
    };
    ASSERT_TRUE(RunChatter(link, view, control, runValues, stats));
    // The five answers queued for the macro and the one packet of chatter make six.
    EXPECT_EQ(stats.Exchanges, 6);
    // The trace has to be closed before it is read back, so that its last lines are in the file.
    link.CloseLog();

    TTraceReader reader(dir / "drive.alt");
    std::vector<TValueRow> fromLog;
    const TLogSummary sum = DecodeLog(reader, values, TCodes(), [&](const TLogReply &r) {
        if (r.HasRow)
            fromLog.push_back(*r.Row);
        return true;
    });
    // The text after << is evaluated when the check fails, so Damage is not dereferenced when
    // there is none.
    EXPECT_FALSE(sum.Damage) << sum.Damage->Text();
    // Five exchanges less the failed one. Checking the number first keeps two empty lists from
    // passing as equal below.
    EXPECT_EQ(view.rows.size(), 4u);
    EXPECT_EQ(fromLog, view.rows);
}

// A reply of another length than the profile states: refused live as a
// failed exchange, so that its trace reads back without damage and with the
// live run's rows.
TEST(LogDecode, ALiveRunRefusesAReplyOfAnotherLengthAndItsTraceAgrees)
{
    fakeserial::Reset();
    TempFolder dir;
    FakeHost host;
    TAldl link(&host, &fakeserial::Api());
    const TValues values = valuesOf({"Zero=$01/0, 0", "One=$01/1, 0"});
    RowsView view(values);
    TRunControl control;
    RunStats stats;
    RunValues runValues;
    // A length is stated for message 0 alone: $58, two data bytes over the base $56.
    TReplyLengths lengths = lengthsOf({"$01/0=$58"});
    lengths.Source = "stream T";
    runValues.CheckReply = ReplyLengthCheck(lengths);

    ASSERT_TRUE(link.OpenLog(dir / "drive.alt"));
    link.Macro->Compile({"Cycle=(ALDL,$00),(ALDL,$00),(ALDL,$01)"}, {"ALDL=$01"});
    const Bytes req0 = request(0x01, {0}), req1 = request(0x01, {1});
    fakeserial::Queue(req0 + reply(0x01, {7, 8}));
    // The checksum is right and three data bytes give $59, so nothing but the length check can
    // refuse this reply.
    fakeserial::Queue(req0 + reply(0x01, {9, 9, 9}));   // one byte too many
    fakeserial::Queue(req1 + reply(0x01, {5, 5, 5}));   // message 1 states none
    link.Radix = 16;
    ASSERT_TRUE(RunMacro(link, view, control, runValues, 0, [] { return true; }, stats));
    link.CloseLog();
    EXPECT_EQ(stats.Errors, 1);
    EXPECT_EQ(view.rows, (std::vector<Row>{{7, none}, {none, 5}}));
    // The refusal is written to the trace as a failed exchange with its reason, so the reader
    // later counts it under Failed instead of ending the log as damaged.
    EXPECT_NE(Slurp(dir / "drive.alt").find("\r\nError: Reply length $59 is not the $58 of mode 1 message 0 in "
                                            "stream T\r\n"),
              std::string::npos);

    TTraceReader reader(dir / "drive.alt");
    std::vector<TValueRow> fromLog;
    // The same lengths are applied to the trace. Had the $59 reply been logged as passed, this
    // would stop at it and lose the row of message 1.
    const TLogSummary sum = DecodeLog(reader, values, TCodes(), lengths, [&](const TLogReply &r) {
        // HasRow need not be tested here: both replies that pass belong to a message that one of
        // the values reads.
        fromLog.push_back(*r.Row);
        return true;
    });
    EXPECT_FALSE(sum.Damage) << sum.Damage->Text();
    EXPECT_EQ(sum.Failed, 1u);
    EXPECT_EQ(fromLog, view.rows);
}

} // namespace
