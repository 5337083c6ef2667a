/*
 * Reads a traffic log forward through one buffer and turns it into entries, stopping for good at
 * the first damage. Next picks the path: text records go through NextTrace, which takes lines from
 * NextLine and byte lists from ParseBytes, while raw replies go through NextReply and SplitReply.
 * Both draw on Fill, which may move the buffered bytes, so a view into the buffer must be used up
 * before more is read. Pos (place in the buffer) and Consumed (place in the log) advance together,
 * which keeps reported offsets right. Fail records the place and reason once, and its false
 * travels up through the callers to Next.
 */
#include "TraceReader.h"

#include "Aldl.h"
#include "Common.h"
#include "Platform.h"
#include "TextEncoding.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <system_error>

namespace {

// Read in pieces of this size; a line may not be longer than MaxLine (the
// longest a writer makes is "Error: " and a message, or 256 bytes in decimal).
constexpr std::size_t Chunk = 256 * 1024;
constexpr std::size_t MaxLine = 64 * 1024;
// Header, 255 data bytes, checksum.
constexpr std::size_t MaxReply = 3 + 255 + 1;

std::string HexByte(uint8_t b) { return Format("$%02X", b); }

// Bytes from 0x80 up count as text because a trace is UTF-8 and its messages may hold more than
// ASCII.
bool IsText(uint8_t b) { return b == '\r' || b == '\n' || b == '\t' || (b >= 0x20 && b < 0x7F) || b >= 0x80; }

// Stricter than IsText: a tab or a byte from 0x80 up rules text out, since raw replies often hold
// high bytes. An empty span would pass, but SplitReply returns before asking about one.
bool LooksLikeText(std::span<const uint8_t> bytes)
{
    const auto head = bytes.first(std::min<std::size_t>(bytes.size(), 64));
    return std::all_of(head.begin(), head.end(), [](uint8_t b) { return b == '\r' || b == '\n' || (b >= 0x20 && b < 0x7F); });
}

// One control byte among the first 64 is enough to say yes; an empty text is not binary.
bool LooksBinary(std::string_view text)
{
    const auto head = text.substr(0, 64);
    return !std::all_of(head.begin(), head.end(), [](char c) { return IsText(static_cast<uint8_t>(c)); });
}

// A piece of a line as a message shows it, cut short after whole characters.
// What a terminal would take as a control (C0, DEL, and C1 also in UTF-8)
// and bytes of no UTF-8 character are escaped: a damaged log must not steer
// the terminal its damage is reported on.
std::string Shown(std::string_view text)
{
    constexpr std::size_t Most = 32;   // characters
    std::string s;
    std::size_t i = 0;
    // n counts characters and i counts bytes, so the cut falls between characters however many
    // bytes each takes.
    for (std::size_t n = 0; i < text.size() && n < Most; ++n) {
        const std::size_t size = CharSize(text, i);
        const auto c = static_cast<uint8_t>(text[i]);
        // UTF-8 writes the C1 controls U+0080 to U+009F as C2 80 to C2 9F. The pair C2 9B
        // therefore comes out as the eight characters \xC2\x9B.
        const bool c1 = c == 0xC2 && size == 2 && static_cast<uint8_t>(text[i + 1]) <= 0x9F;
        if (c < 0x20 || c == 0x7F || c1 || (size == 1 && c >= 0x80)) {
            for (std::size_t k = 0; k < size; ++k)
                s += Format("\\x%02X", static_cast<uint8_t>(text[i + k]));
        } else {
            s.append(text, i, size);
        }
        i += size;
    }
    if (i < text.size())
        s += "...";
    return s;
}

// "Send: $F4,..." -> the text after the label and its blank.  The blank may
// be missing when nothing follows (an editor that trims lines).
bool HasLabel(std::string_view line, std::string_view label, std::string_view &rest)
{
    // The size test comes first because line[label.size()] is read for the colon: "Send" needs a
    // line of at least five characters.
    if (line.size() < label.size() + 1 || line.compare(0, label.size(), label) != 0 || line[label.size()] != ':')
        return false;
    const std::size_t after = label.size() + 1;
    if (line.size() == after) {
        rest = {};
        return true;
    }
    if (line[after] != ' ')
        return false;
    rest = line.substr(after + 1);
    return true;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A byte list as the writer makes it: "$F4,$56" or "244,86", items joined
// by commas.  Empty on success, else why not.
std::string ParseBytes(std::string_view text, std::vector<uint8_t> &out)
{
    out.clear();
    if (text.empty())
        return {};
    const char *p = text.data();
    const char *const end = p + text.size();
    // item counts from 1 and serves only the messages. At the top of each pass p is before end, so
    // *p may be read: empty text has returned already, and so has a list ending in a comma.
    for (std::size_t item = 1;; ++item) {
        const char *const start = p;
        unsigned value = 0;
        bool ok = false;
        if (*p == '$') {
            ++p;
            int digits = 0;
            // "$F4" gives 15 * 16 + 4 = 244. A long run of digits may wrap value, which does no
            // harm as the digit count then rejects the item.
            for (int d; p < end && (d = HexDigit(*p)) >= 0; ++p, ++digits)
                value = value * 16 + static_cast<unsigned>(d);
            ok = digits >= 1 && digits <= 2;
        } else {
            for (; p < end && *p >= '0' && *p <= '9'; ++p) {
                value = value * 10 + static_cast<unsigned>(*p - '0');
                // Stopping at the first value above 255 keeps a long run of digits from
                // overflowing; the test below then refuses the item.
                if (value > 255)
                    break;
            }
            ok = p > start && value <= 255;
        }
        // An item must end at a comma or at the end of the text. In "12x,5" the number stops at
        // the x, and the message shows the item up to its comma, "12x".
        if (!ok || (p < end && *p != ',')) {
            const char *stop = std::find(start, end, ',');
            return Format("\"%s\" (item %zu) is not a byte", Shown(std::string_view(start, stop - start)).c_str(), item);
        }
        if (out.size() == static_cast<std::size_t>(AldlBufSize))
            return Format("more than %d bytes in one list", AldlBufSize);
        out.push_back(static_cast<uint8_t>(value));
        if (p == end)
            return {};
        ++p;   // the comma; an item must follow
        if (p == end)
            return Format("the list ends in a comma (item %zu is missing)", item + 1);
    }
}

} // namespace

// The checks run in the order the bytes depend on each other: ID, whole header, length byte, whole
// reply, checksum. A good reply has at least 4 bytes, so 0 can only mean failure.
std::size_t SplitReply(std::span<const uint8_t> bytes, const TFraming &framing, bool atStart, std::string &error)
{
    if (bytes.empty()) {
        error = "the log ends where a reply belongs";
        return 0;
    }
    if (bytes[0] != framing.MessageId) {
        error = "message ID " + HexByte(bytes[0]) + ", expected " + HexByte(framing.MessageId);
        if (atStart && LooksLikeText(bytes))
            error += "; the file looks like text (a .alg or .alt log?), not the raw replies of a .alb log";
        return 0;
    }
    if (bytes.size() < 3) {
        error = Format("the log ends inside a reply header (%zu of 3 bytes)", bytes.size());
        return 0;
    }
    const uint8_t lengthByte = bytes[1];
    if (lengthByte < framing.BaseLength) {
        error = "length byte " + HexByte(lengthByte) + " is below the base length " + HexByte(framing.BaseLength);
        return 0;
    }
    // The test above keeps this from wrapping below zero. With base length $56, a length byte of
    // $58 gives 2 data bytes and a reply of 3 + 2 + 1 = 6 bytes.
    const std::size_t dataCount = lengthByte - framing.BaseLength;
    const std::size_t size = 3 + dataCount + 1;
    if (bytes.size() < size) {
        error = Format("the reply needs %zu bytes (%zu data bytes) but the log ends after %zu", size, dataCount,
                       bytes.size());
        return 0;
    }
    // The sum covers header and data, everything but the last byte, which is the checksum itself.
    const uint8_t expected = TAldl::Checksum(bytes.data(), static_cast<int32_t>(size - 1));
    if (bytes[size - 1] != expected) {
        error = "checksum " + HexByte(bytes[size - 1]) + " is wrong, expected " + HexByte(expected);
        return 0;
    }
    return size;
}

std::string ReplyPlace(std::size_t reply, uint64_t offset)
{
    return Format("reply %zu at offset %llu ($%llX)", reply, static_cast<unsigned long long>(offset),
                  static_cast<unsigned long long>(offset));
}

TLogKind LogKindOf(std::string_view path)
{
    // The folder part is dropped first so that a dot in a folder's name is not taken for an
    // extension: "a.alb/log" is a trace. Letter case counts, so ".ALB" is a trace too.
    const auto slash = path.find_last_of('/');
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = last.find_last_of('.');
    const std::string_view ext = dot == std::string_view::npos ? std::string_view() : last.substr(dot);
    if (ext == ".alg")
        return TLogKind::DataOnly;
    if (ext == ".alb")
        return TLogKind::Replies;
    return TLogKind::Trace;
}

std::string TTraceDamage::Text() const
{
    if (Line > 0)
        return Format("line %zu: ", Line) + Why;
    if (Reply > 0)
        return ReplyPlace(Reply, Offset) + ": " + Why;
    return Why;
}

namespace {

[[noreturn]] void RefuseDataOnly(const std::string &name)
{
    throw ETraceOpen(name + " is a .alg log: it keeps only the data bytes of each reply, without their modes, "
                            "and cannot be decoded (log to a .alt trace or a .alb log instead)");
}

} // namespace

// A constructor that throws gets no destructor call, so each failure after the open closes Fd here
// by hand. The data-only kind is refused before the open, when there is nothing to close.
TTraceReader::TTraceReader(const std::string &path, TFraming framing) : LogKind(LogKindOf(path)), Frames(framing)
{
    if (LogKind == TLogKind::DataOnly)
        RefuseDataOnly(path);
    Fd = platform::Open(path, O_RDONLY);
    if (Fd < 0)
        throw ETraceOpen("cannot open " + path + ": " + std::strerror(errno));
    platform::FileInfo st;
    if (platform::FdStat(Fd, st) && st.Kind == platform::FileKind::Folder) {
        platform::Close(Fd);
        Fd = -1;
        throw ETraceOpen(path + " is a folder, not a log");
    }
    // Fill reads as much as the buffer has room for, so this size makes the first read a large one
    // although only the head is asked for.
    Buf.resize(Chunk);
    try {
        SkipTextMark(path);
    } catch (...) {
        platform::Close(Fd);
        Fd = -1;
        throw;
    }
}

// AtEof is set from the start, so Fill never reaches for the descriptor, which stays -1.
TTraceReader::TTraceReader(std::string bytes, TLogKind kind, TFraming framing)
    : LogKind(kind), Frames(framing), Buf(bytes.begin(), bytes.end()), End(bytes.size()), AtEof(true)
{
    if (LogKind == TLogKind::DataOnly)
        RefuseDataOnly("the log");
    SkipTextMark("the log");
}

// A trace saved by an editor: a UTF-8 mark is passed over (offsets still
// count it), UTF-16 refused.  A .alb log is bytes, not text.
void TTraceReader::SkipTextMark(const std::string &name)
{
    if (LogKind != TLogKind::Trace)
        return;
    try {
        Fill(TextHeadSize);
    } catch (const std::system_error &e) {
        throw ETraceOpen("cannot read " + name + ": " + e.what());
    }
    const std::string_view head(Buf.data() + Pos, End - Pos);
    try {
        RefuseUtf16(head, name);
    } catch (const ETextEncoding &e) {
        throw ETraceOpen(e.what());
    }
    const std::size_t mark = Utf8MarkSize(head);
    // Both must move: after a three-byte mark the first line is reported at offset 3, its true
    // place in the file.
    Pos += mark;
    Consumed += mark;
}

TTraceReader::~TTraceReader()
{
    if (Fd >= 0)
        platform::Close(Fd);
}

// At least `wanted` unread bytes in Buf, or all that is left of the file.
bool TTraceReader::Fill(std::size_t wanted)
{
    if (End - Pos >= wanted || AtEof)
        return End - Pos >= wanted;
    // Unread bytes move to the front to make room, which invalidates every view handed out by
    // NextLine. From here Pos is 0, so End alone is the number of unread bytes.
    if (Pos > 0) {
        std::memmove(Buf.data(), Buf.data() + Pos, End - Pos);
        End -= Pos;
        Pos = 0;
    }
    if (Buf.size() < wanted)
        Buf.resize(std::max(wanted, Buf.size() * 2));
    while (End < wanted && !AtEof) {
        const long n = platform::Read(Fd, Buf.data() + End, Buf.size() - End);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::system_category(), "cannot read the log");
        }
        // The buffer holds at least wanted bytes and End is below that, so the read had room and 0
        // can only mean the end of the file.
        if (n == 0)
            AtEof = true;
        End += static_cast<std::size_t>(n);
    }
    return End - Pos >= wanted;
}

// Returns false always, so that a caller can write "return Fail(...)". For raw replies Consumed
// has not moved past the bad reply yet and still is its first byte.
bool TTraceReader::Fail(std::string why)
{
    TTraceDamage d;
    d.Why = std::move(why);
    if (LogKind == TLogKind::Trace) {
        d.Line = LineNo;
        d.Offset = LineStart;
    } else {
        d.Reply = ReplyNo;
        d.Offset = Consumed;
    }
    Damaged = std::move(d);
    return false;
}

// The next line without its line end (CR LF, or LF alone).  False at the
// end of the log, or at damage (Damaged set).
bool TTraceReader::NextLine(std::string_view &line)
{
    // Counted before the line is read, so damage names the line being read, or the missing one
    // when the log ends too early.
    ++LineNo;
    LineStart = Consumed;
    // Bytes already searched for a line end, counted from Pos. A count stays right when Fill moves
    // or regrows the buffer; the pointer below does not and is taken anew on each pass.
    std::size_t scanned = 0;
    for (;;) {
        const char *const from = Buf.data() + Pos;
        // memchr may not be given the null pointer of an empty buffer, even for 0 bytes.
        const auto *nl = End > Pos + scanned
                             ? static_cast<const char *>(std::memchr(from + scanned, '\n', End - Pos - scanned))
                             : nullptr;
        if (nl) {
            std::size_t length = static_cast<std::size_t>(nl - from);
            // For "Send: $F4" with CR LF, length is 10 and taken 11; dropping the CR leaves a line
            // of 9 characters.
            const std::size_t taken = length + 1;
            if (length > 0 && from[length - 1] == '\r')
                --length;
            line = std::string_view(from, length);
            Pos += taken;
            Consumed += taken;
            return true;
        }
        scanned = End - Pos;
        const std::string_view sofar(from, scanned);
        if (scanned > MaxLine)
            return Fail(Format("a line longer than %zu characters%s", MaxLine,
                               LooksBinary(sofar) ? "; the file looks like raw bytes (a .alb log?), not a trace" : ""));
        // With nothing left the log ended cleanly between lines. Leftover bytes without a line end
        // are damage, even if they would read as a whole line.
        if (AtEof) {
            if (scanned == 0)
                return false;
            return Fail("the log ends inside this line (cut off?)");
        }
        // Asks for more than is buffered, so each pass gains bytes or reaches the end of the file.
        // The result is not needed, as the loop looks again.
        Fill(scanned + Chunk);
    }
}

bool TTraceReader::NextTrace(TTraceEntry &e)
{
    std::string_view line;
    if (!NextLine(line))
        return false;
    e.Line = LineNo;
    e.Offset = LineStart;
    // The entry is reused, so what one record kind leaves unset is reset here. Request and Reply
    // are cleared by ParseBytes.
    e.HasRequest = true;
    e.Echo.clear();
    e.Error.clear();

    std::string_view rest;
    // Parses whatever rest holds from the latest HasLabel, so it must run before the next expect
    // replaces it.
    const auto bytes = [&](std::vector<uint8_t> &out) {
        std::string why = ParseBytes(rest, out);
        return why.empty() || Fail(std::move(why));
    };
    // The next line of a record must carry `label`.
    const auto expect = [&](const char *label) {
        // A clean end of the log is damage in the middle of a record. When NextLine has already
        // recorded a reason, that one is kept.
        if (!NextLine(line)) {
            if (!Damaged)
                Fail(Format("the log ends where a \"%s: \" line belongs (cut off?)", label));
            return false;
        }
        if (!HasLabel(line, label, rest))
            return Fail(Format("expected a \"%s: \" line, found \"%s\"", label, Shown(line).c_str()));
        return true;
    };

    // Where the reply's line begins, once `expect` has read it.
    const auto replyHere = [&] {
        e.ReplyLine = LineNo;
        e.ReplyOffset = LineStart;
        return true;
    };
    if (HasLabel(line, "Send", rest)) {
        e.Passed = true;
        return bytes(e.Request) && expect("Recv") && replyHere() && bytes(e.Reply);
    }
    if (HasLabel(line, "Sent", rest)) {
        e.Passed = false;
        if (!bytes(e.Request) || !expect("Error"))
            return false;
        // Copied at once, because rest points into the buffer and reading the next line may move
        // it.
        e.Error.assign(rest);
        // ParseBytes clears its output, so the data and checksum lists pass through part; parsed
        // straight into Reply they would wipe the header bytes.
        std::vector<uint8_t> part;
        if (!expect("Echo") || !bytes(e.Echo) || !expect("Head") || !replyHere() || !bytes(e.Reply))
            return false;
        for (const char *label : {"Data", "CSum"}) {
            if (!expect(label) || !bytes(part))
                return false;
            e.Reply.insert(e.Reply.end(), part.begin(), part.end());
        }
        return true;
    }
    std::string why = Format("expected a \"Send: \" or \"Sent: \" line, found \"%s\"", Shown(line).c_str());
    if (LineNo == 1 && LooksBinary(line))
        why += "; the file looks like raw bytes (a .alb log?), not a trace";
    return Fail(std::move(why));
}

bool TTraceReader::NextReply(TTraceEntry &e)
{
    // MaxReply is the longest reply a length byte can give, so when SplitReply finds too few bytes
    // the log has truly ended. Fewer than that near the end is normal, hence the ignored result.
    Fill(MaxReply);
    if (Pos == End)
        return false;
    ++ReplyNo;
    std::string why;
    const auto bytes = std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(Buf.data()) + Pos, End - Pos);
    // Consumed is 0 only at the first reply, the one place where the hint about a text file makes
    // sense.
    const std::size_t size = SplitReply(bytes, Frames, Consumed == 0, why);
    if (size == 0)
        return Fail(std::move(why));
    e.Request.clear();
    e.HasRequest = false;
    e.Reply.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
    e.Echo.clear();
    e.Passed = true;
    e.Error.clear();
    e.Line = 0;
    e.Offset = Consumed;
    e.ReplyLine = 0;
    e.ReplyOffset = Consumed;
    Pos += size;
    Consumed += size;
    return true;
}

bool TTraceReader::Next(TTraceEntry &entry)
{
    // Damage is final: later calls neither read on nor replace the first reason.
    if (Damaged)
        return false;
    return LogKind == TLogKind::Replies ? NextReply(entry) : NextTrace(entry);
}
