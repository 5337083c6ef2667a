// The log readers and the decoding behind brivano-run --from and the
// dashboard's play back, on arbitrary bytes.
//
// Input: the bytes of a log.  They are read both as a trace (.alt) and as the
// raw replies of a .alb log (framing $F4/$56), and decoded with a small
// profile of values, codes and reply lengths (one that names messages for the
// trace, one that names none for the .alb log, as the tools refuse the other).
//
// Every entry must sit where the file has it (a trace's record and its reply
// on the lines and offsets they name, a .alb reply framed and right after the
// last), and damage name a line or reply of the file in a message fit for a
// terminal.
// What was read before the damage must read back the same once the link's
// own log writer has written it again (a trace with each record in a radix
// picked from the input, a .alb log reply by reply).  Decoding must hand out
// only passed replies, read as the definitions name them, count no more rows
// than exchanges, leave set the codes the last reply that carried them set,
// and stop early only where the caller asks, at the reader's damage, or at a
// reply that no live run passes (another length than the profile states, a
// trace's reply with a wrong checksum).  Decoded twice, written again or
// stopped early, the same bytes give the same replies.

#include "Aldl.h"
#include "FuzzCheck.h"
#include "LogDecode.h"
#include "ReplyLengths.h"
#include "ReplyMessage.h"
#include "TextEncoding.h"
#include "TraceReader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

const TFraming Framing{};   // $F4, $56

// A trace keeps the requests: values and codes may name a message.
const Lines TraceValueLines = {"Zero=$01/0, 0",      "Word=$01/0, 1-2, X*0.5-40, °C", "Flag=$01, 3.2",
                               "Bus=$00, 0",         "Inverse=$01/1, 0, 1/X",         "Last=$01, 62",
                               "PastTheEnd=$01, 62-63"};
const Lines TraceCodeLines = {"14=$01/0, 0.7, HOT", "21=$01, 1.0, TPS", "32=$01/1, 2.1, EGR",
                              "45=$00, 0.3, \"BUS CODE\""};
// A .alb log keeps none.
const Lines AlbValueLines = {"A=$01, 0", "W=$01, 1-2, X/4", "B=$00, 0.0", "R=$0A, 4, 100/X"};
const Lines AlbCodeLines = {"14=$01, 0.7, HOT", "51=$00, 1.1, PROM"};
// Message 0 of mode 1 as the A100 stream answers it (63 data bytes), mode 0
// with one; a .alb log: a 64-byte memory read and the clear-codes answer.
const Lines TraceLengthLines = {"$01/0=$95", "$00=$57"};
const Lines AlbLengthLines = {"$02=$96", "$0A=$56"};

struct Profile {
    TValues Values;
    TCodes Codes;
    TReplyLengths Lengths;
    Profile(const Lines &values, const Lines &codes, const Lines &lengths)
    {
        Values.Compile(values);
        Codes.Compile(codes);
        Lengths.Compile(lengths);
    }
};

const Profile &TraceProfile()
{
    static const Profile *const p = new Profile(TraceValueLines, TraceCodeLines, TraceLengthLines);
    return *p;
}

const Profile &AlbProfile()
{
    static const Profile *const p = new Profile(AlbValueLines, AlbCodeLines, AlbLengthLines);
    return *p;
}

// ---- Reading --------------------------------------------------------------

struct Read {
    std::vector<TTraceEntry> Entries;
    std::optional<TTraceDamage> Damage;
    uint64_t Bytes = 0;
};

Read ReadAll(TTraceReader &reader)
{
    Read r;
    TTraceEntry e;
    while (reader.Next(e))
        r.Entries.push_back(e);
    FUZZ_CHECK(!reader.Next(e), "an entry after the end or the damage");
    r.Damage = reader.Damage();
    r.Bytes = reader.BytesRead();
    return r;
}

Read ReadBytes(std::string_view bytes, TLogKind kind, TFraming framing = Framing)
{
    TTraceReader reader(std::string(bytes), kind, framing);
    return ReadAll(reader);
}

bool SameContent(const TTraceEntry &a, const TTraceEntry &b)
{
    return a.Request == b.Request && a.HasRequest == b.HasRequest && a.Reply == b.Reply && a.Echo == b.Echo &&
           a.Passed == b.Passed && a.Error == b.Error;
}

bool SameDamage(const std::optional<TTraceDamage> &a, const std::optional<TTraceDamage> &b)
{
    if (!a || !b)
        return !a && !b;
    return a->Line == b->Line && a->Offset == b->Offset && a->Reply == b->Reply && a->Why == b->Why;
}

void CheckSameRead(const Read &a, const Read &b, const char *what)
{
    FUZZ_CHECK(a.Entries.size() == b.Entries.size(), "%s: %zu entries, not %zu", what, b.Entries.size(),
               a.Entries.size());
    for (std::size_t i = 0; i < a.Entries.size(); ++i) {
        FUZZ_CHECK(SameContent(a.Entries[i], b.Entries[i]), "%s: entry %zu differs", what, i);
        FUZZ_CHECK(a.Entries[i].Line == b.Entries[i].Line && a.Entries[i].Offset == b.Entries[i].Offset &&
                       a.Entries[i].ReplyLine == b.Entries[i].ReplyLine &&
                       a.Entries[i].ReplyOffset == b.Entries[i].ReplyOffset,
                   "%s: entry %zu at another place", what, i);
    }
    FUZZ_CHECK(SameDamage(a.Damage, b.Damage), "%s: another damage (%s / %s)", what,
               a.Damage ? a.Damage->Text().c_str() : "none", b.Damage ? b.Damage->Text().c_str() : "none");
    FUZZ_CHECK(a.Bytes == b.Bytes, "%s: %llu bytes read, not %llu", what, static_cast<unsigned long long>(b.Bytes),
               static_cast<unsigned long long>(a.Bytes));
}

// A message for a terminal or a box: no C0 control, DEL or C1 (U+0080..U+009F
// in UTF-8), and no byte of no UTF-8 character (an 8-bit terminal takes 80..9F
// as C1).
void CheckShowable(std::string_view text, const char *what)
{
    for (std::size_t i = 0; i < text.size(); i += CharSize(text, i)) {
        const auto c = static_cast<unsigned char>(text[i]);
        FUZZ_CHECK(c >= 0x20 && c != 0x7F, "%s holds control character %02X: %s", what, c, std::string(text).c_str());
        FUZZ_CHECK(c < 0x80 || CharSize(text, i) > 1, "%s holds byte %02X of no character", what, c);
        if (c == 0xC2 && CharSize(text, i) == 2) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            FUZZ_CHECK(next > 0x9F, "%s holds C1 control U+00%02X", what, next);
        }
    }
}

uint8_t ByteSum(const std::vector<uint8_t> &bytes)
{
    uint8_t sum = 0;
    for (uint8_t b : bytes)
        sum = static_cast<uint8_t>(sum + b);
    return sum;
}

// The line (from 1) that the byte at `offset` is on.
std::size_t LineAt(std::string_view text, uint64_t offset)
{
    const auto end = text.begin() + static_cast<std::ptrdiff_t>(offset);
    return 1 + static_cast<std::size_t>(std::count(text.begin(), end, '\n'));
}

bool LineStart(std::string_view text, uint64_t offset)
{
    return offset == 0 || (offset <= text.size() && text[offset - 1] == '\n');
}

void CheckTrace(std::string_view text, const Read &r)
{
    // A last line without its line end counts too.
    const std::size_t lines = LineAt(text, text.size()) - (text.empty() || text.back() == '\n' ? 1 : 0);
    std::size_t next = 1;   // the line the next record starts on
    for (std::size_t i = 0; i < r.Entries.size(); ++i) {
        const TTraceEntry &e = r.Entries[i];
        FUZZ_CHECK(e.Line == next, "entry %zu on line %zu, the record before ends on line %zu", i, e.Line, next - 1);
        FUZZ_CHECK(e.Offset < text.size() && LineStart(text, e.Offset), "entry %zu at offset %llu", i,
                   static_cast<unsigned long long>(e.Offset));
        FUZZ_CHECK(LineAt(text, e.Offset) == e.Line, "entry %zu: offset %llu is on line %zu, not %zu", i,
                   static_cast<unsigned long long>(e.Offset), LineAt(text, e.Offset), e.Line);
        const std::string_view label = text.substr(e.Offset, 4);
        FUZZ_CHECK(label == (e.Passed ? "Send" : "Sent"), "entry %zu (%s) begins with \"%.*s\"", i,
                   e.Passed ? "passed" : "failed", static_cast<int>(label.size()), label.data());
        // The reply's line: "Recv: ", or a failure's "Head: ".
        const std::string_view replyLabel = text.substr(std::min<std::size_t>(e.ReplyOffset, text.size()), 4);
        FUZZ_CHECK(e.ReplyLine == e.Line + (e.Passed ? 1 : 3) && LineStart(text, e.ReplyOffset) &&
                       LineAt(text, e.ReplyOffset) == e.ReplyLine && replyLabel == (e.Passed ? "Recv" : "Head"),
                   "entry %zu on line %zu: its reply on line %zu at offset %llu", i, e.Line, e.ReplyLine,
                   static_cast<unsigned long long>(e.ReplyOffset));
        FUZZ_CHECK(e.HasRequest, "entry %zu of a trace without its request", i);
        const std::size_t most = static_cast<std::size_t>(AldlBufSize);
        FUZZ_CHECK(e.Request.size() <= most && e.Echo.size() <= most && e.Reply.size() <= (e.Passed ? 1 : 3) * most,
                   "entry %zu: lists of %zu, %zu and %zu bytes", i, e.Request.size(), e.Echo.size(), e.Reply.size());
        FUZZ_CHECK(e.Passed || e.Line + 5 <= lines, "failed entry %zu on line %zu of %zu", i, e.Line, lines);
        FUZZ_CHECK(!e.Passed || e.Line + 1 <= lines, "passed entry %zu on line %zu of %zu", i, e.Line, lines);
        next = e.Line + (e.Passed ? 2 : 6);
    }
    if (!r.Damage) {
        FUZZ_CHECK(next == lines + 1, "no damage, but the records end on line %zu of %zu", next - 1, lines);
        FUZZ_CHECK(r.Bytes == text.size(), "no damage, but %llu of %zu bytes read",
                   static_cast<unsigned long long>(r.Bytes), text.size());
        return;
    }
    const TTraceDamage &d = *r.Damage;
    FUZZ_CHECK(d.Line >= next && d.Line <= next + 5, "damage on line %zu, the record starts on line %zu", d.Line, next);
    FUZZ_CHECK(d.Line >= 1 && d.Line <= lines + 1, "damage on line %zu of %zu", d.Line, lines);
    FUZZ_CHECK(d.Offset <= text.size() && LineStart(text, d.Offset) && LineAt(text, d.Offset) == d.Line,
               "damage on line %zu at offset %llu", d.Line, static_cast<unsigned long long>(d.Offset));
    // Past the last line only where the file ends before a record does.
    if (d.Line == lines + 1)
        FUZZ_CHECK(d.Why.find("the log ends where") == 0, "damage past the last line: %s", d.Why.c_str());
    FUZZ_CHECK(d.Reply == 0, "a trace's damage names reply %zu", d.Reply);
    FUZZ_CHECK(!d.Why.empty(), "damage without a reason");
    FUZZ_CHECK(d.Text() == "line " + std::to_string(d.Line) + ": " + d.Why, "damage text %s", d.Text().c_str());
    CheckShowable(d.Text(), "the damage text");
}

void CheckAlb(std::string_view bytes, const Read &r, const TFraming &framing)
{
    const auto *const data = reinterpret_cast<const uint8_t *>(bytes.data());
    uint64_t offset = 0;
    for (std::size_t i = 0; i < r.Entries.size(); ++i) {
        const TTraceEntry &e = r.Entries[i];
        FUZZ_CHECK(e.Offset == offset, "reply %zu at offset %llu, the one before ends at %llu", i + 1,
                   static_cast<unsigned long long>(e.Offset), static_cast<unsigned long long>(offset));
        FUZZ_CHECK(!e.HasRequest && e.Request.empty() && e.Echo.empty() && e.Passed && e.Error.empty() && e.Line == 0,
                   "reply %zu is more than a reply", i + 1);
        FUZZ_CHECK(e.ReplyLine == 0 && e.ReplyOffset == e.Offset, "reply %zu: its bytes at line %zu offset %llu", i + 1,
                   e.ReplyLine, static_cast<unsigned long long>(e.ReplyOffset));
        FUZZ_CHECK(e.Reply.size() >= 4 && offset + e.Reply.size() <= bytes.size() &&
                       std::equal(e.Reply.begin(), e.Reply.end(), data + offset),
                   "reply %zu is not the file's bytes", i + 1);
        FUZZ_CHECK(e.Reply[0] == framing.MessageId && e.Reply[1] >= framing.BaseLength &&
                       e.Reply.size() == 4u + e.Reply[1] - framing.BaseLength,
                   "reply %zu of %zu bytes, length byte %02X", i + 1, e.Reply.size(), e.Reply[1]);
        FUZZ_CHECK(ByteSum(e.Reply) == 0, "reply %zu does not sum to 0", i + 1);
        offset += e.Reply.size();
    }
    if (!r.Damage) {
        FUZZ_CHECK(offset == bytes.size() && r.Bytes == offset, "no damage, but %llu of %zu bytes in replies",
                   static_cast<unsigned long long>(offset), bytes.size());
        return;
    }
    const TTraceDamage &d = *r.Damage;
    FUZZ_CHECK(d.Line == 0 && d.Reply == r.Entries.size() + 1 && d.Offset == offset,
               "damage at line %zu reply %zu offset %llu after %zu replies", d.Line, d.Reply,
               static_cast<unsigned long long>(d.Offset), r.Entries.size());
    FUZZ_CHECK(offset < bytes.size(), "damage at the end of the log");
    std::string why;
    const auto rest = std::span<const uint8_t>(data + offset, bytes.size() - offset);
    FUZZ_CHECK(SplitReply(rest, framing, offset == 0, why) == 0 && why == d.Why,
               "the damaged reply splits, or for another reason: %s", d.Why.c_str());
    FUZZ_CHECK(d.Text() == ReplyPlace(d.Reply, d.Offset) + ": " + d.Why, "damage text %s", d.Text().c_str());
    CheckShowable(d.Text(), "the damage text");
}

// ---- Written again --------------------------------------------------------

// A folder of this run for the files written.
const std::string &Scratch()
{
    static const std::string *const folder = [] {
        const char *base = std::getenv("BRIVANO_FUZZ_TMP");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/fuzz-logs-XXXXXX";
        FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr, "no scratch folder under %s", pattern.c_str());
        std::atexit([] {
            for (const char *name : {"/log.alt", "/log.alb"})
                ::unlink((Scratch() + name).c_str());
            ::rmdir(Scratch().c_str());
        });
        return new std::string(pattern);
    }();
    return *folder;
}

void Put(uint8_t *buf, int32_t &len, const std::vector<uint8_t> &bytes, std::size_t from, std::size_t count)
{
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(from), count, buf);
    len = static_cast<int32_t>(count);
}

// The entries as the link's own log writer writes them into a new file at
// `path` (its kind by the name), each trace record in a radix of its own.
// Only as many as the link's buffers hold: the number written.
std::size_t WriteAgain(const std::string &path, const std::vector<TTraceEntry> &entries, unsigned radixes)
{
    static TAldl *const link = new TAldl;
    ::unlink(path.c_str());   // the writer asks before it replaces a file
    FUZZ_CHECK(link->OpenLog(path), "cannot write %s", path.c_str());
    const auto fits = [](const std::vector<uint8_t> &b, std::size_t most) { return b.size() <= most; };
    std::size_t written = 0;
    for (const TTraceEntry &e : entries) {
        link->Radix = (radixes >> (written % 16)) & 1 ? 10 : 16;
        if (!fits(e.Request, AldlBufSize) || !fits(e.Echo, AldlBufSize))
            break;
        Put(link->ReqBuf, link->ReqLen, e.Request, 0, e.Request.size());
        if (e.Passed) {
            if (!fits(e.Reply, AldlBufSize))
                break;
            Put(link->ReplyBuf, link->ReplyLen, e.Reply, 0, e.Reply.size());
            link->LogExchange();
        } else {
            // Header, data and checksum: the reader gives them as one list.
            const std::size_t n = e.Reply.size();
            if (n > 3 + AldlBufSize + 1)
                break;
            const std::size_t head = std::min<std::size_t>(n, 3);
            const std::size_t csum = n > 3 ? std::min<std::size_t>(n - 3, 1) : 0;
            Put(link->EchoBuf, link->EchoLen, e.Echo, 0, e.Echo.size());
            Put(link->HeadBuf, link->HeadLen, e.Reply, 0, head);
            Put(link->DataBuf, link->DataLen, e.Reply, head, n - head - csum);
            Put(&link->CSumByte, link->CSumLen, e.Reply, n - csum, csum);
            link->LogError(e.Error);
        }
        ++written;
    }
    link->CloseLog();
    return written;
}

std::string FileBytes(const std::string &path)
{
    std::string text;
    FILE *f = std::fopen(path.c_str(), "rb");
    FUZZ_CHECK(f != nullptr, "cannot read %s", path.c_str());
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
        text.append(chunk, n);
    std::fclose(f);
    return text;
}

// ---- Decoding -------------------------------------------------------------

// What DecodeLog handed out for one reply.
struct Handed {
    std::size_t Entry;
    uint8_t Mode;
    std::optional<uint8_t> Message;
    std::vector<uint8_t> Data;
    bool HasRow, HasCodes;
    TValueRow Row;
    std::vector<bool> Carried;
    std::vector<std::size_t> Set;
    bool operator==(const Handed &) const = default;
};

struct Decoded {
    TLogSummary Sum;
    std::vector<Handed> Replies;
};

bool MatchesReply(int mode, const std::optional<int> &message, const TReplyParts &parts)
{
    return mode == parts.Mode && (!message || (parts.Message && *message == *parts.Message));
}

// Decodes the log, checking each reply handed out; `stopAt`: the reply
// (counted from 0) after which the caller says stop.
Decoded Decode(std::string_view bytes, TLogKind kind, const Profile &p, std::size_t stopAt = SIZE_MAX)
{
    TTraceReader reader{std::string(bytes), kind, Framing};
    Decoded d;
    // Each code as the last reply that carried its bit left it.
    std::vector<bool> codeSet(p.Codes.Size(), false);
    d.Sum = DecodeLog(reader, p.Values, p.Codes, p.Lengths, [&](const TLogReply &r) {
        FUZZ_CHECK(r.Source && r.Row && r.Carried && r.SetCodes, "a reply without its parts");
        const TTraceEntry &e = *r.Source;
        FUZZ_CHECK(d.Replies.empty() || r.Entry > d.Replies.back().Entry, "entry %zu handed out after %zu", r.Entry,
                   d.Replies.back().Entry);
        FUZZ_CHECK(e.Passed && e.Reply.size() >= 4 && e.Reply[0] == Framing.MessageId, "a reply that did not pass");
        FUZZ_CHECK(r.Parts.Mode == e.Reply[2] && r.Parts.Data.data() == e.Reply.data() + 3 &&
                       r.Parts.Data.size() == e.Reply.size() - 4,
                   "parts of entry %zu not its reply's", r.Entry);
        FUZZ_CHECK(ByteSum(e.Reply) == 0, "entry %zu: a reply with a wrong checksum", r.Entry);
        const TReplyLength *stated = p.Lengths.Find(r.Parts.Mode, r.Parts.Message);
        FUZZ_CHECK(!stated || stated->Length == e.Reply[1], "entry %zu: length byte %02X, the profile states %02X",
                   r.Entry, e.Reply[1], stated->Length);
        if (kind == TLogKind::Replies) {
            FUZZ_CHECK(!r.Parts.Message, "a .alb reply names message %d", *r.Parts.Message);
        } else {
            FUZZ_CHECK(e.Request.size() >= 3 && e.Request[2] == r.Parts.Mode, "a reply to a request of another mode");
            FUZZ_CHECK(r.Parts.Message == RequestMessage(e.Request), "entry %zu: not its request's message", r.Entry);
        }
        FUZZ_CHECK(r.Row->size() == p.Values.Size() && r.Carried->size() == p.Values.Size(),
                   "a row of %zu fields for %zu values", r.Row->size(), p.Values.Size());
        bool any = false;
        for (std::size_t i = 0; i < p.Values.Size(); ++i) {
            const TValueDef &def = p.Values.Defs()[i];
            const bool carried = (*r.Carried)[i];
            any = any || carried;
            FUZZ_CHECK(!(*r.Row)[i] || carried, "value %zu without its reply", i);
            FUZZ_CHECK(carried == (MatchesReply(def.Mode, def.Message, r.Parts) && def.Raw(r.Parts.Data).has_value()),
                       "entry %zu: value %s %s", r.Entry, def.Name.c_str(), carried ? "read" : "not read");
        }
        FUZZ_CHECK(r.HasRow == any, "entry %zu: a row %s", r.Entry, r.HasRow ? "of nothing" : "left out");
        bool carries = false;
        std::vector<std::size_t> set;
        for (std::size_t i = 0; i < p.Codes.Size(); ++i) {
            const TCodeDef &def = p.Codes.Defs()[i];
            const std::optional<bool> bit = def.Read(r.Parts.Mode, r.Parts.Message, r.Parts.Data);
            FUZZ_CHECK(bit.has_value() == (MatchesReply(def.Mode, def.Message, r.Parts) &&
                                           static_cast<std::size_t>(def.Offset) < r.Parts.Data.size()),
                       "entry %zu: code %s %s", r.Entry, def.Name().c_str(), bit ? "read" : "not read");
            carries = carries || bit.has_value();
            if (bit) {
                codeSet[i] = *bit;
                if (*bit)
                    set.push_back(i);
            }
        }
        FUZZ_CHECK(r.HasCodes == carries, "entry %zu: code bits %s", r.Entry, r.HasCodes ? "of nothing" : "left out");
        if (r.HasCodes)
            FUZZ_CHECK(*r.SetCodes == set, "entry %zu: other codes set", r.Entry);
        d.Replies.push_back({r.Entry, r.Parts.Mode, r.Parts.Message,
                             std::vector<uint8_t>(r.Parts.Data.begin(), r.Parts.Data.end()), r.HasRow, r.HasCodes,
                             *r.Row, *r.Carried, r.HasCodes ? *r.SetCodes : std::vector<std::size_t>{}});
        return d.Replies.size() <= stopAt;
    });
    const TLogSummary &s = d.Sum;
    FUZZ_CHECK(s.Failed <= s.Entries && s.Replies <= s.Entries - s.Failed && s.Rows <= s.Replies &&
                   s.CodeReplies <= s.Replies,
               "%zu entries, %zu failed, %zu replies, %zu rows, %zu with codes", s.Entries, s.Failed, s.Replies, s.Rows,
               s.CodeReplies);
    const auto rows = std::count_if(d.Replies.begin(), d.Replies.end(), [](const Handed &h) { return h.HasRow; });
    const auto codes = std::count_if(d.Replies.begin(), d.Replies.end(), [](const Handed &h) { return h.HasCodes; });
    FUZZ_CHECK(s.Rows == static_cast<std::size_t>(rows) && s.CodeReplies == static_cast<std::size_t>(codes),
               "%zu rows and %zu with codes counted, %zd and %zd handed out", s.Rows, s.CodeReplies, rows, codes);
    std::vector<std::size_t> setNow;
    for (std::size_t i = 0; i < codeSet.size(); ++i)
        if (codeSet[i])
            setNow.push_back(i);
    FUZZ_CHECK(s.CodesSet == setNow, "other codes set at the end");
    if (stopAt < d.Replies.size()) {
        FUZZ_CHECK(s.Stopped && !s.Damage && s.Entries == d.Replies.back().Entry + 1,
                   "stopped at entry %zu: %zu entries counted", d.Replies.back().Entry, s.Entries);
    } else {
        FUZZ_CHECK(!s.Stopped, "stopped without being asked");
    }
    return d;
}

// Where decoding stopped, against what the reader gave.
void CheckDecodeEnd(const Decoded &d, const Read &r, TLogKind kind, const Profile &p)
{
    const TLogSummary &s = d.Sum;
    if (s.Stopped)
        return;
    if (SameDamage(s.Damage, r.Damage)) {
        FUZZ_CHECK(s.Entries == r.Entries.size(), "%zu entries decoded of %zu", s.Entries, r.Entries.size());
        return;
    }
    // A reply no live run with this profile passes: another length than
    // stated, or (a trace) a checksum changed since it was written.  The
    // damage names its "Recv: " line, or the .alb log's reply.
    FUZZ_CHECK(s.Damage && s.Entries < r.Entries.size(), "decoding ends after %zu of %zu entries, damage %s",
               s.Entries, r.Entries.size(), s.Damage ? s.Damage->Text().c_str() : "none");
    const TTraceEntry &e = r.Entries[s.Entries];
    const TTraceDamage &g = *s.Damage;
    if (kind == TLogKind::Trace)
        FUZZ_CHECK(g.Line == e.ReplyLine && g.Reply == 0 && g.Offset == e.ReplyOffset,
                   "damage %s at entry %zu, its reply on line %zu", g.Text().c_str(), s.Entries, e.ReplyLine);
    else
        FUZZ_CHECK(g.Line == 0 && g.Reply == s.Entries + 1 && g.Offset == e.ReplyOffset,
                   "damage %s at reply %zu at offset %llu", g.Text().c_str(), s.Entries + 1,
                   static_cast<unsigned long long>(e.ReplyOffset));
    FUZZ_CHECK(e.Passed && e.Reply.size() >= 4, "damage %s at an entry without a reply", g.Text().c_str());
    const std::optional<uint8_t> message = kind == TLogKind::Trace ? RequestMessage(e.Request) : std::nullopt;
    const TReplyLength *stated = p.Lengths.Find(e.Reply[2], message);
    FUZZ_CHECK((stated && stated->Length != e.Reply[1]) || (kind == TLogKind::Trace && ByteSum(e.Reply) != 0),
               "damage %s at a reply of the stated length and a right checksum", g.Text().c_str());
    CheckShowable(g.Text(), "the decoding's damage text");
}

void CheckSameDecode(const Decoded &a, const Decoded &b, const char *what)
{
    FUZZ_CHECK(a.Replies == b.Replies, "%s: other replies handed out (%zu, %zu)", what, a.Replies.size(),
               b.Replies.size());
    FUZZ_CHECK(a.Sum.Entries == b.Sum.Entries && a.Sum.Failed == b.Sum.Failed && a.Sum.Replies == b.Sum.Replies &&
                   a.Sum.Rows == b.Sum.Rows && a.Sum.CodeReplies == b.Sum.CodeReplies &&
                   a.Sum.CodesSet == b.Sum.CodesSet,
               "%s: other counts", what);
}

// Reads, checks and decodes the bytes as a log of `kind`.
void CheckLog(std::string_view bytes, TLogKind kind, unsigned mix)
{
    const bool trace = kind == TLogKind::Trace;
    // A trace saved as UTF-16 is refused whole, by its encoding's name.
    if (trace && IsUtf16(TextFormOf(bytes.substr(0, std::min(bytes.size(), TextHeadSize))))) {
        std::string why;
        try {
            TTraceReader reader(std::string(bytes), kind, Framing);
        } catch (const ETraceOpen &e) {
            why = e.what();
        }
        FUZZ_CHECK(why.find("UTF-16") != std::string::npos, "a UTF-16 trace was not refused: '%s'", why.c_str());
        return;
    }
    const Read r = ReadBytes(bytes, kind);
    if (trace)
        CheckTrace(bytes, r);
    else
        CheckAlb(bytes, r, Framing);

    // What was read, written again by the link's writer.  (Read back from
    // memory: a file reader takes a buffer of 256 KiB, which would cost more
    // than the rest of the run, and reads these few bytes in one piece anyway.)
    const std::string file = Scratch() + (trace ? "/log.alt" : "/log.alb");
    const std::size_t written = WriteAgain(file, r.Entries, mix);
    const std::string text = FileBytes(file);
    const Read back = ReadBytes(text, kind);
    FUZZ_CHECK(!back.Damage, "written again, the log reads damaged: %s", back.Damage->Text().c_str());
    FUZZ_CHECK(back.Entries.size() == written, "%zu entries written again, %zu read back", written,
               back.Entries.size());
    for (std::size_t i = 0; i < written; ++i)
        FUZZ_CHECK(SameContent(r.Entries[i], back.Entries[i]), "entry %zu written again reads back otherwise", i);
    if (trace)
        CheckTrace(text, back);
    else if (!r.Damage)
        CheckSameRead(r, back, "a .alb log written again");   // byte for byte the same log

    // Decoding.
    const Profile &p = trace ? TraceProfile() : AlbProfile();
    FUZZ_CHECK(CannotDecode(kind, p.Values, p.Codes).empty(), "the profile is refused");
    const Decoded d = Decode(bytes, kind, p);
    CheckDecodeEnd(d, r, kind, p);
    const auto decoded = r.Entries.begin() + static_cast<std::ptrdiff_t>(d.Sum.Entries);
    const auto failed = std::count_if(r.Entries.begin(), decoded, [](const TTraceEntry &e) { return !e.Passed; });
    FUZZ_CHECK(d.Sum.Failed == static_cast<std::size_t>(failed), "%zu failed entries counted, not %zd", d.Sum.Failed,
               failed);
    const Decoded twice = Decode(bytes, kind, p);
    CheckSameDecode(d, twice, "decoded twice");
    FUZZ_CHECK(SameDamage(d.Sum.Damage, twice.Sum.Damage), "decoded twice, another damage");
    if (!d.Replies.empty()) {
        const std::size_t stop = mix % d.Replies.size();
        const Decoded part = Decode(bytes, kind, p, stop);
        FUZZ_CHECK(part.Replies.size() == stop + 1 &&
                       std::equal(part.Replies.begin(), part.Replies.end(), d.Replies.begin()),
                   "stopped after reply %zu: other replies before", stop);
    }
    if (written == r.Entries.size() && written > 0) {
        const Decoded other = Decode(text, kind, p);
        CheckSameDecode(d, other, "written again");
        // Damage of a reply stays, on the same line or at the same reply; the reader's goes.
        const bool replyDamage = d.Sum.Damage && !SameDamage(d.Sum.Damage, r.Damage);
        FUZZ_CHECK(replyDamage ? other.Sum.Damage && other.Sum.Damage->Why == d.Sum.Damage->Why &&
                                     other.Sum.Damage->Line == d.Sum.Damage->Line &&
                                     other.Sum.Damage->Reply == d.Sum.Damage->Reply
                               : !other.Sum.Damage,
                   "written again, the log decodes with damage %s, not %s",
                   other.Sum.Damage ? other.Sum.Damage->Text().c_str() : "none",
                   replyDamage ? d.Sum.Damage->Text().c_str() : "none");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    unsigned mix = static_cast<unsigned>(size);
    for (std::size_t i = 0; i < size; ++i)
        mix = mix * 31u + data[i];

    CheckLog(bytes, TLogKind::Trace, mix);
    CheckLog(bytes, TLogKind::Replies, mix);
    // A .alb log of the first reply's own ID and base length 0, so that its
    // length byte counts every data byte (up to 255).
    if (size > 0) {
        const TFraming any{data[0], 0};
        CheckAlb(bytes, ReadBytes(bytes, TLogKind::Replies, any), any);
    }
    return 0;
}
