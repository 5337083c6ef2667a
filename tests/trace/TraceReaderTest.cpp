/*
 * Checks the trace reader in two ways: it reads back logs that the link object's own writer has
 * just made, and it reads hand-written text and bytes whose entries or damage are known
 * beforehand. Tests that compare a whole log go through readAll, which drains a reader into plain
 * Entry values plus the damage that stopped it, if any. For written logs one Record list goes both
 * to writeTrace, which makes the file, and to expectedEntries, which works out what must come
 * back.
 */
#include "Aldl.h"
#include "LogBuilder.h"
#include "TempFolder.h"
#include "TraceReader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct Entry {
    Bytes request;
    Bytes reply;
    bool passed = true;
    std::string error = {};
    std::size_t line = 0;
    Bytes echo = {};
    bool operator==(const Entry &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Entry &e)
{
    const auto list = [&](const Bytes &b) {
        for (auto x : b)
            os << ' ' << int(x);
    };
    os << "{line " << e.line << (e.passed ? " passed" : " failed \"" + e.error + "\"") << " req";
    list(e.request);
    os << " reply";
    list(e.reply);
    os << " echo";
    list(e.echo);
    return os << "}";
}

// Fills Entry by position. Request, Reply and Echo share one type, so reordering Entry's members
// would mix them up here without a compile error.
Entry toEntry(const TTraceEntry &t) { return {t.Request, t.Reply, t.Passed, t.Error, t.Line, t.Echo}; }

struct Read {
    std::vector<Entry> entries;
    std::optional<TTraceDamage> damage;
};

// Takes entries until Next returns false, then asks for the damage; none means that the log ended
// where it may. One TTraceEntry serves all calls, so its fields are copied out before the next
// call.
Read readAll(TTraceReader &reader)
{
    Read r;
    TTraceEntry e;
    while (reader.Next(e))
        r.entries.push_back(toEntry(e));
    // One more call checks that the stop is final: after damage the reader must not pick up again
    // at a later record.
    EXPECT_FALSE(reader.Next(e)) << "an entry after the end or the damage";
    r.damage = reader.Damage();
    return r;
}

// With a kind beside it the string is the log itself; given alone, as in the file tests, it is the
// path of a log.
Read readText(const std::string &text, TLogKind kind = TLogKind::Trace)
{
    TTraceReader reader(text, kind);
    return readAll(reader);
}

std::string text(const Bytes &b) { return std::string(b.begin(), b.end()); }

// ---- Traces as the writer makes them -----------------------------------

// One record for the link object's own log writer.
struct Record {
    int radix;
    Bytes request;
    Bytes reply;                     // passed
    std::optional<std::string> error = {};   // failed: the message, and what had arrived:
    Bytes echo = {}, head = {}, data = {}, csum = {};
};

// Fills one of the link's buffers and its length. The caller sees to it that b fits, which for
// CSumByte means one byte at most. An empty b leaves the old bytes and only sets the length to 0.
void put(uint8_t *buf, int32_t &len, const Bytes &b)
{
    std::copy(b.begin(), b.end(), buf);
    len = static_cast<int32_t>(b.size());
}

// Drives the log writer without any exchange taking place: the bytes are put into the link's
// buffers and LogExchange or LogError writes them out. ASSERT_TRUE needs a function that returns
// void, and a failed open ends only this function, not the calling test.
void writeTrace(const std::string &path, const std::vector<Record> &records)
{
    TAldl link;
    ASSERT_TRUE(link.OpenLog(path));
    for (const Record &r : records) {
        link.Radix = r.radix;
        put(link.ReqBuf, link.ReqLen, r.request);
        if (!r.error) {
            put(link.ReplyBuf, link.ReplyLen, r.reply);
            link.LogExchange();
            continue;
        }
        // All four parts are set for each failure, empty ones too, because one link serves all
        // records and could otherwise carry over an earlier failure's lengths.
        put(link.EchoBuf, link.EchoLen, r.echo);
        put(link.HeadBuf, link.HeadLen, r.head);
        put(link.DataBuf, link.DataLen, r.data);
        put(&link.CSumByte, link.CSumLen, r.csum);
        link.LogError(*r.error);
    }
    link.CloseLog();
}

// Whole messages with the checksum last: 0xF4 + 0x56 + 0x00 + 0xB6 is 0x200, whose low byte is
// zero, and message1 adds up to 0x200 as well.
const Bytes getBus{0xF4, 0x56, 0x00, 0xB6};
const Bytes message1 = {0xF4, 0x57, 0x01, 0x00, 0xB4};

// Every kind of record, in both radixes, with empty lists where they occur.
const std::vector<Record> everyRecord = {
    {16, getBus, getBusReply()},
    {10, message1, reply(0x01, {0, 1, 2, 127, 128, 255})},
    {16, message1, {}, "Invalid Checksum", message1, {0xF4, 0x59, 0x01}, {7, 8, 9}, {0x00}},
    {10, getBus, {}, "Request was not echoed"},
    // Chatter after no request: "Send: " alone.
    {16, {}, {0x11, 0x22}},
    {10, message1, {}, "Reply message is short by: 3 bytes", message1, {0xF4, 0x5B, 0x01}, {5}},
    {16, getBus, reply(0x00, {})},
};

// What the reader gives for each record of everyRecord: a passed record
// takes two lines, a failed one six.
std::vector<Entry> expectedEntries(const std::vector<Record> &records)
{
    std::vector<Entry> out;
    std::size_t line = 1;
    for (const Record &r : records) {
        if (!r.error) {
            out.push_back({r.request, r.reply, true, "", line});
            line += 2;
        } else {
            // A failure's reply is what had arrived, joined in the order head, data, checksum:
            // "Invalid Checksum" gives F4 59 01 07 08 09 00. The echo stays apart from it.
            out.push_back({r.request, r.head + r.data + r.csum, false, *r.error, line, r.echo});
            line += 6;
        }
    }
    return out;
}

TEST(TraceReader, ReadsBackEveryRecordTheWriterMakes)
{
    TempFolder dir;
    const std::string path = dir / "drive.alt";
    writeTrace(path, everyRecord);

    TTraceReader reader(path);
    EXPECT_EQ(reader.Kind(), TLogKind::Trace);
    const Read r = readAll(reader);
    // The text after << is evaluated only when the check fails, so an empty r.damage is not
    // dereferenced. The same pattern in the other tests depends on this.
    EXPECT_FALSE(r.damage) << r.damage->Text();
    EXPECT_EQ(r.entries, expectedEntries(everyRecord));
    EXPECT_EQ(reader.BytesRead(), readBytes(path).size());
}

TEST(TraceReader, EntriesCarryTheOffsetOfTheirFirstLine)
{
    // The first two lines take 23 bytes each, so the failure starts at offset 46; its six lines
    // take 51, so the last entry starts at 97.
    const std::string log = "Send: $F4,$56,$00,$B6\r\nRecv: $F4,$56,$00,$B6\r\nSent: 1\r\nError: E\r\nEcho: \r\n"
                            "Head: \r\nData: \r\nCSum: \r\nSend: \r\nRecv: 1\r\n";
    TTraceReader reader(log, TLogKind::Trace);
    std::vector<uint64_t> offsets;
    for (TTraceEntry e; reader.Next(e);)
        offsets.push_back(e.Offset);
    EXPECT_EQ(offsets, (std::vector<uint64_t>{0, log.find("Sent"), log.find("Send: \r")}));
}

// A log larger than the reader's pieces: lines and replies cross the edges
// of what one read brings in.
TEST(TraceReader, ReadsALargeFileAsItReadsTheSameBytesInMemory)
{
    TempFolder dir;
    std::vector<Record> many;
    while (many.size() < 20000)
        many.insert(many.end(), everyRecord.begin(), everyRecord.end());
    const std::string alt = dir / "long.alt";
    writeTrace(alt, many);
    ASSERT_GT(readBytes(alt).size(), 1000000u);

    TTraceReader fromFile(alt);
    const Read r = readAll(fromFile);
    EXPECT_FALSE(r.damage) << r.damage->Text();
    EXPECT_EQ(r.entries, expectedEntries(many));

    Bytes replies;
    std::vector<Entry> expected;
    // Data lengths run from 0 to 69 and over again, so that the edges of the reads fall at
    // different places within the replies.
    for (unsigned i = 0; replies.size() < 1000000; ++i) {
        const Bytes one = reply(static_cast<uint8_t>(i % 3), Bytes(i % 70, static_cast<uint8_t>(i)));
        expected.push_back({{}, one});
        replies = replies + one;
    }
    const std::string alb = dir / "long.alb";
    writeBytes(alb, replies);
    TTraceReader albFile(alb);
    EXPECT_EQ(albFile.Kind(), TLogKind::Replies);
    const Read b = readAll(albFile);
    EXPECT_FALSE(b.damage) << b.damage->Text();
    EXPECT_EQ(b.entries, expected);
}

// ---- Hand-written traces ----------------------------------------------

struct Good {
    const char *name;
    std::string log;
    std::vector<Entry> entries;
};

class GoodTraces : public ::testing::TestWithParam<Good> {};

TEST_P(GoodTraces, GiveTheirEntries)
{
    const Read r = readText(GetParam().log);
    EXPECT_FALSE(r.damage) << r.damage->Text();
    EXPECT_EQ(r.entries, GetParam().entries);
}

// Forms that must be read although they differ from the writer's own: bare line feeds, lower-case
// or one-digit hex, leading zeros, and labels that lost their trailing blank because the list
// after them is empty.
INSTANTIATE_TEST_SUITE_P(
    TraceReader, GoodTraces,
    ::testing::Values(
        Good{"empty_log", "", {}},
        Good{"hex_then_decimal_lines", "Send: $F4,$56,$00,$B6\r\nRecv: 244,86,0,182\r\n",
             {{getBus, getBus, true, "", 1}}},
        Good{"line_feeds_alone", "Send: 1,2\nRecv: $03\n", {{{1, 2}, {3}, true, "", 1}}},
        Good{"lower_case_and_one_digit_hex", "Send: $f4,$5\r\nRecv: $a\r\n", {{{0xF4, 5}, {10}, true, "", 1}}},
        Good{"leading_zeros", "Send: 007\r\nRecv: 0\r\n", {{{7}, {0}, true, "", 1}}},
        Good{"labels_trimmed_of_their_blank", "Send:\r\nRecv: 9\r\nSent:\r\nError:\r\nEcho:\r\nHead:\r\nData:\r\nCSum:\r\n",
             {{{}, {9}, true, "", 1}, {{}, {}, false, "", 3}}},
        Good{"error_text_kept_whole", "Sent: 1\r\nError: Reply mode: $01 is different to request mode: $00\r\n"
                                      "Echo: 1\r\nHead: $F4,$56,$01\r\nData: \r\nCSum: \r\n",
             {{{1}, {0xF4, 0x56, 1}, false, "Reply mode: $01 is different to request mode: $00", 1, {1}}}},
        Good{"longest_list", "Send: \r\nRecv: " + [] {
                 // One item and then AldlBufSize - 1 more, each with its comma: the longest list
                 // that is accepted. "too_many_bytes" below has one item more and is refused.
                 std::string s = "255";
                 for (int i = 1; i < AldlBufSize; ++i)
                     s += ",255";
                 return s;
             }() + "\r\n",
             {{{}, Bytes(AldlBufSize, 255), true, "", 1}}}),
    [](const auto &info) { return std::string(info.param.name); });

// A trace that breaks off or goes wrong. The line counts from 1 and is the one at fault or, when
// the log just stops, the one that should have come next. Only a part of the message need be given
// in why.
struct Damaged {
    const char *name;
    std::string log;
    std::size_t entriesBefore;
    std::size_t line;
    std::string why;
};

class DamagedTraces : public ::testing::TestWithParam<Damaged> {};

const std::string pair = "Send: $F4,$56,$00,$B6\r\nRecv: $F4,$56,$00,$B6\r\n";

TEST_P(DamagedTraces, StopAtTheDamageAndNameItsLine)
{
    const Damaged &c = GetParam();
    const Read r = readText(c.log);
    EXPECT_EQ(r.entries.size(), c.entriesBefore);
    ASSERT_TRUE(r.damage);
    EXPECT_EQ(r.damage->Line, c.line);
    EXPECT_NE(r.damage->Why.find(c.why), std::string::npos) << r.damage->Why;
    // With position 0 rfind can match only at the very start, so this asks whether Text() begins
    // with the line number.
    EXPECT_EQ(r.damage->Text().rfind("line " + std::to_string(c.line) + ": ", 0), 0u) << r.damage->Text();
}

INSTANTIATE_TEST_SUITE_P(
    TraceReader, DamagedTraces,
    ::testing::Values(
        // A cut inside an item would read as a smaller byte: the line is refused.
        Damaged{"cut_inside_a_line", pair + "Send: $F4\r\nRecv: $F4,$5", 1, 4, "ends inside this line"},
        Damaged{"cut_after_the_carriage_return", pair + "Send: $F4\r\nRecv: $F4\r", 1, 4, "ends inside this line"},
        Damaged{"cut_after_send", pair + pair + "Send: $F4\r\n", 2, 6, "where a \"Recv: \" line belongs"},
        Damaged{"cut_inside_a_failure_record", pair + "Sent: 1\r\nError: x\r\nEcho: \r\n", 1, 6,
                "where a \"Head: \" line belongs"},
        Damaged{"send_after_send", "Send: 1\r\nSend: 2\r\nRecv: 3\r\n", 0, 2,
                "expected a \"Recv: \" line, found \"Send: 2\""},
        Damaged{"failure_lines_out_of_order", "Sent: 1\r\nError: x\r\nHead: \r\nEcho: \r\nData: \r\nCSum: \r\n", 0, 3,
                "expected a \"Echo: \" line"},
        Damaged{"recv_without_send", pair + "Recv: 1\r\n", 1, 3, "expected a \"Send: \" or \"Sent: \" line"},
        Damaged{"blank_line", pair + "\r\n" + pair, 1, 3, "found \"\""},
        Damaged{"label_without_its_blank", "Send:$F4\r\nRecv: 1\r\n", 0, 1, "found \"Send:$F4\""},
        Damaged{"hex_item_out_of_range", "Send: $F4,$100\r\nRecv: 1\r\n", 0, 1, "\"$100\" (item 2) is not a byte"},
        Damaged{"decimal_item_out_of_range", pair + "Send: 1\r\nRecv: 1,2,256\r\n", 1, 4,
                "\"256\" (item 3) is not a byte"},
        Damaged{"no_digits_after_the_dollar", "Send: $\r\nRecv: 1\r\n", 0, 1, "\"$\" (item 1)"},
        Damaged{"not_a_number", "Send: $F4,$G1,$00\r\nRecv: 1\r\n", 0, 1, "\"$G1\" (item 2)"},
        Damaged{"signed_item", "Send: -1\r\nRecv: 1\r\n", 0, 1, "\"-1\" (item 1)"},
        Damaged{"blank_in_the_list", "Send: 1, 2\r\nRecv: 1\r\n", 0, 1, "\" 2\" (item 2)"},
        Damaged{"empty_item", "Send: 1,,2\r\nRecv: 1\r\n", 0, 1, "\"\" (item 2)"},
        Damaged{"trailing_comma", "Send: 1,2,\r\nRecv: 1\r\n", 0, 1, "item 3 is missing"},
        // Nothing of the line steers the terminal the damage is reported on.
        Damaged{"control_byte_shown_escaped", "Send: 1\r\nRecv: 1\x1b[2J\r\n", 0, 2, "\"1\\x1B[2J\" (item 1)"},
        Damaged{"c1_control_in_utf8_shown_escaped", "Send: 1\r\nRecv: 1\xc2\x9b" "2J\r\n", 0, 2,
                "\"1\\xC2\\x9B2J\" (item 1)"},
        Damaged{"bytes_of_no_character_shown_escaped", "Send: \xff\x9b\xc3\r\nRecv: 1\r\n", 0, 1,
                "\"\\xFF\\x9B\\xC3\" (item 1)"},
        Damaged{"shown_cut_after_whole_characters", "Send: x" + [] {
                    // The single "x" puts the two-byte characters at odd offsets, so a cut at an
                    // even byte count would split one. The expected text keeps 31 of the 40: 63
                    // bytes with the "x", where one more character would make 65.
                    std::string s;
                    for (int i = 0; i < 40; ++i)
                        s += "\xc3\xa9";   // é
                    return s;
                }() + "\r\nRecv: 1\r\n",
                0, 1, "\"x" + [] {
                    std::string s;
                    for (int i = 0; i < 31; ++i)
                        s += "\xc3\xa9";   // é
                    return s;
                }() + "...\" (item 1)"},
        Damaged{"too_many_bytes", "Send: 0" + [] {
                    std::string s;
                    for (int i = 0; i < AldlBufSize; ++i)
                        s += ",0";
                    return s;
                }() + "\r\nRecv: 1\r\n",
                0, 1, "more than 256 bytes"},
        Damaged{"a_binary_file", text(getBusReply() + readReply(0)) + "\r\n", 0, 1,
                "looks like raw bytes (a .alb log?)"},
        Damaged{"a_line_without_end", "Send: " + std::string(70000, '1'), 0, 1, "longer than 65536"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TraceReader, DamageInAFileNamesItsLineAndOffset)
{
    TempFolder dir;
    const std::string path = dir / "cut.alt";
    std::vector<Record> records(40000, everyRecord[0]);
    writeTrace(path, records);
    Bytes bytes = readBytes(path);
    bytes.resize(bytes.size() - 8);   // inside the last record's "Recv: " line
    writeBytes(path, bytes);

    TTraceReader reader(path);
    const Read r = readAll(reader);
    EXPECT_EQ(r.entries.size(), records.size() - 1);
    ASSERT_TRUE(r.damage);
    EXPECT_EQ(r.damage->Line, 2 * records.size());
    // The offset is where the broken line starts: adding 8 gives the size before the cut, and the
    // whole length of the last line is taken off that.
    EXPECT_EQ(r.damage->Offset, bytes.size() + 8 - std::string("Recv: $F4,$56,$00,$B6\r\n").size());
    EXPECT_NE(r.damage->Why.find("ends inside this line"), std::string::npos);
}

// ---- .alb logs -----------------------------------------------------------

TEST(TraceReader, SplitsAlbLogsByTheirFraming)
{
    // The first reply has 4 bytes and the second 7 (a head of three, three data bytes and a
    // checksum), so the third starts at offset 11.
    const Bytes log = getBusReply() + reply(0x01, {1, 2, 3}) + readReply(0, 0xE4, 0x55);
    TTraceReader reader(text(log), TLogKind::Replies, TFraming{0xF4, 0x56});
    TTraceEntry e;
    ASSERT_TRUE(reader.Next(e));
    EXPECT_FALSE(e.HasRequest);
    EXPECT_EQ(e.Reply, getBusReply());
    EXPECT_EQ(e.Offset, 0u);
    ASSERT_TRUE(reader.Next(e));
    EXPECT_EQ(e.Reply, reply(0x01, {1, 2, 3}));
    EXPECT_EQ(e.Offset, 4u);
    // The third reply is of another link.
    EXPECT_FALSE(reader.Next(e));
    ASSERT_TRUE(reader.Damage());
    EXPECT_EQ(reader.Damage()->Text(), "reply 3 at offset 11 ($B): message ID $E4, expected $F4");
}

struct DamagedAlb {
    const char *name;
    Bytes log;
    std::size_t entriesBefore;
    std::size_t reply;
    uint64_t offset;
    std::string why;
};

class DamagedAlbs : public ::testing::TestWithParam<DamagedAlb> {};

TEST_P(DamagedAlbs, StopAtTheFirstReplyThatDoesNotFrame)
{
    const DamagedAlb &c = GetParam();
    const Read r = readText(text(c.log), TLogKind::Replies);
    EXPECT_EQ(r.entries.size(), c.entriesBefore);
    ASSERT_TRUE(r.damage);
    EXPECT_EQ(r.damage->Line, 0u);
    EXPECT_EQ(r.damage->Reply, c.reply);
    EXPECT_EQ(r.damage->Offset, c.offset);
    EXPECT_NE(r.damage->Why.find(c.why), std::string::npos) << r.damage->Why;
}

// Works on its own copy of b. n must not exceed the size, or the unsigned subtraction wraps round
// to a huge length.
Bytes cut(Bytes b, std::size_t n)
{
    b.resize(b.size() - n);
    return b;
}

// Four of the cases open with the 4 bytes of getBusReply(), so their fault lies in reply 2 at
// offset 4. In "bad_checksum" a 0 replaces the last byte: the length still fits and only the sum
// is off.
INSTANTIATE_TEST_SUITE_P(
    TraceReader, DamagedAlbs,
    ::testing::Values(
        DamagedAlb{"cut_in_the_data", cut(getBusReply() + readReply(0), 1), 1, 2, 4, "but the log ends after 67"},
        DamagedAlb{"cut_in_the_header", getBusReply() + Bytes{0xF4}, 1, 2, 4, "inside a reply header (1 of 3"},
        DamagedAlb{"bad_checksum", getBusReply() + cut(reply(1, {5}), 1) + Bytes{0}, 1, 2, 4, "checksum $00 is wrong"},
        DamagedAlb{"chatter_bytes", getBusReply() + Bytes{0x33, 0x44}, 1, 2, 4, "message ID $33"},
        DamagedAlb{"a_trace", Bytes(pair.begin(), pair.end()), 0, 1, 0, "looks like text (a .alg or .alt log?)"}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Opening -------------------------------------------------------------

struct KindCase {
    const char *path;
    TLogKind kind;
};

class LogKinds : public ::testing::TestWithParam<KindCase> {};

// The files are not made, so the path's text alone decides. Case counts, which makes CAPTURE.ALG a
// trace, and so does only the last part of the path, which makes dir.alb/drive one too. An unknown
// or absent extension also gives a trace.
TEST_P(LogKinds, FollowTheWritersExtensionRule)
{
    EXPECT_EQ(LogKindOf(GetParam().path), GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(TraceReader, LogKinds,
                         ::testing::Values(KindCase{"drive.alt", TLogKind::Trace},
                                           KindCase{"logs/raw.alb", TLogKind::Replies},
                                           KindCase{"data.alg", TLogKind::DataOnly},
                                           KindCase{"CAPTURE.ALG", TLogKind::Trace},
                                           KindCase{"capture.txt", TLogKind::Trace},
                                           KindCase{"dir.alb/drive", TLogKind::Trace},
                                           KindCase{"drive", TLogKind::Trace}));

TEST(TraceReader, RefusesWhatItCannotRead)
{
    TempFolder dir;
    writeBytes(dir / "data.alg", {'1', '\r', '\n'});
    const struct {
        std::string path;
        std::string says;
    } cases[] = {
        {dir / "missing.alt", "cannot open " + (dir / "missing.alt") + ": No such file"},
        {dir.path().string(), "is a folder"},
        {dir / "data.alg", "is a .alg log"},
    };
    for (const auto &c : cases) {
        try {
            TTraceReader reader(c.path);
            // Reached only when the constructor did not throw. An exception of another type is not
            // caught here and fails the test too.
            ADD_FAILURE() << c.path << " opened";
        } catch (const ETraceOpen &e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

} // namespace
