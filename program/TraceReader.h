#pragma once
// Traffic logs read back, entry by entry, without holding the file in memory.
//
//   TTraceReader log(path, framing);           // throws ETraceOpen
//   TTraceEntry e;
//   while (log.Next(e))
//       ... e.Request, e.Reply, e.Passed, e.Error, e.Line ...
//   if (log.Damage())
//       ... log.Damage()->Text() ...           // "line 12: ..."
//
// A trace (".alt", and any name the writer gives the trace format) holds
// "Send: "/"Recv: " pairs and six-line failure records ("Sent: ", "Error: ",
// "Echo: ", "Head: ", "Data: ", "CSum: "), each byte list in hexadecimal or
// decimal as the radix was when its line was written.  A ".alb" log holds
// the raw replies back to back; they are split by their framing (message ID,
// then the length byte less the base length data bytes, then the checksum).
// A ".alg" log keeps only data bytes, without modes, and cannot be decoded.
//
// Reading stops at the first damage (a cut line, a record that does not
// follow the writer's order, an item that is no byte, a reply that does not
// frame) and says where and why; every entry before it has been delivered.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// What the writer frames replies with (the window's message ID and base
// length).  MessageId is the ID the replies carry: the profile's ReplyID
// where the module answers from another ID than it is asked at.
struct TFraming {
    uint8_t MessageId = 0xF4;
    uint8_t BaseLength = 0x56;
};

// The size of the framed reply at the start of `bytes` (header, data,
// checksum), or 0 and why not in `error`: a message ID other than the
// framing's, a length byte below the base length, too few bytes, a wrong
// checksum.  `atStart`: the bytes are the start of a file (a text file then
// gets a hint that it is no .alb log).
std::size_t SplitReply(std::span<const uint8_t> bytes, const TFraming &framing, bool atStart, std::string &error);

// "reply 3 at offset 136 ($88)": where a .alb log's reply begins.
std::string ReplyPlace(std::size_t reply, uint64_t offset);

// The values are the link object's LogMode.
enum class TLogKind : uint8_t {
    DataOnly = 0,  // .alg: data bytes as text, no modes
    Replies = 1,   // .alb: raw replies
    Trace = 2,     // text records of requests and replies
};

// The kind of log at `path`, by its extension exactly as the writer chose it.
TLogKind LogKindOf(std::string_view path);

// A log that cannot be read at all (not there, a folder, a .alg log).
class ETraceOpen : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TTraceEntry {
    // The request as sent; empty when nothing had been sent.  A .alb log
    // keeps no requests (HasRequest false).
    std::vector<uint8_t> Request;
    bool HasRequest = true;
    // Passed: the whole reply (or a chatter packet).  Failed: the header,
    // data and checksum bytes that had arrived.
    std::vector<uint8_t> Reply;
    // Failed: the echo as read back.
    std::vector<uint8_t> Echo;
    bool Passed = true;
    std::string Error;      // failed: the exchange's message
    std::size_t Line = 0;   // a trace's record: its first line, from 1; a .alb log: 0
    uint64_t Offset = 0;    // the record's first byte in the file
    // Where the reply's bytes begin: a trace's "Recv: " or "Head: " line and
    // its first byte; a .alb log: 0 and the reply's offset.
    std::size_t ReplyLine = 0;
    uint64_t ReplyOffset = 0;
};

// Where and why reading stopped early.
struct TTraceDamage {
    std::size_t Line = 0;   // trace: the line, from 1; .alb: 0
    uint64_t Offset = 0;    // the first byte of that line or reply
    std::size_t Reply = 0;  // .alb: the reply, from 1
    std::string Why;
    // "line 12: ..." or "reply 3 at offset 136 ($88): ...".
    std::string Text() const;
};

class TTraceReader {
public:
    // Opens the log at `path`; its kind by LogKindOf.  Throws ETraceOpen
    // (also for a trace saved as UTF-16; a UTF-8 byte-order mark is skipped).
    explicit TTraceReader(const std::string &path, TFraming framing = {});
    // Reads a log held in memory.
    TTraceReader(std::string bytes, TLogKind kind, TFraming framing = {});
    ~TTraceReader();
    TTraceReader(const TTraceReader &) = delete;
    TTraceReader &operator=(const TTraceReader &) = delete;

    // The next entry into `entry` (its buffers are reused).  False at the
    // end of the log or at damage.  Throws std::system_error when the file
    // cannot be read.
    bool Next(TTraceEntry &entry);

    const std::optional<TTraceDamage> &Damage() const { return Damaged; }
    TLogKind Kind() const { return LogKind; }
    const TFraming &Framing() const { return Frames; }
    // Bytes of the log taken so far (the file's size at the end).
    uint64_t BytesRead() const { return Consumed; }

private:
    bool Fill(std::size_t wanted);
    bool NextLine(std::string_view &line);
    bool NextTrace(TTraceEntry &entry);
    bool NextReply(TTraceEntry &entry);
    bool Fail(std::string why);
    void SkipTextMark(const std::string &name);

    int Fd = -1;
    TLogKind LogKind;
    TFraming Frames;
    std::vector<char> Buf;
    std::size_t Pos = 0;   // first unread byte in Buf
    std::size_t End = 0;   // end of the bytes in Buf
    bool AtEof = false;
    uint64_t Consumed = 0; // file offset of Buf[Pos]
    uint64_t LineStart = 0;
    std::size_t LineNo = 0;
    std::size_t ReplyNo = 0;
    std::optional<TTraceDamage> Damaged;
};
