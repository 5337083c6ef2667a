#pragma once
// A whole traffic log decoded into the rows of named values and the trouble
// codes its replies carry, entry by entry, as a live run would have decoded
// them (see ReplyParts.h).  brivano-run --from and the dashboard's play back
// both read logs through it.
//
//   TTraceReader log(path, framing);                   // throws ETraceOpen
//   if (const std::string why = CannotDecode(log.Kind(), values, codes); !why.empty())
//       ...refuse...
//   const TLogSummary sum = DecodeLog(log, values, codes, lengths, [&](const TLogReply &r) {
//       if (r.HasRow) ...r.Row...
//       if (r.HasCodes) ...r.SetCodes...
//       return true;                                   // false: stop here
//   });
//   if (sum.Damage) ...sum.Damage->Text()...          // stopped early

#include "Codes.h"
#include "ReplyLengths.h"
#include "ReplyParts.h"
#include "TraceReader.h"
#include "Values.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// One passed reply of the log that made a row of values or carried the
// bits of a trouble code.
struct TLogReply {
    std::size_t Entry = 0;                     // the entry's place in the log, from 0
    const TTraceEntry *Source = nullptr;       // its line, offset and bytes
    TReplyParts Parts;
    bool HasRow = false;                       // some value definition read it
    const TValueRow *Row = nullptr;            // one field per definition
    const std::vector<bool> *Carried = nullptr;   // the definitions the reply holds (a value
                                               // without a number: its formula gave none)
    bool HasCodes = false;                     // it carries the bit of some code
    const std::vector<std::size_t> *SetCodes = nullptr;   // the indexes of those set
};

struct TLogSummary {
    std::size_t Entries = 0;     // records read (a .alb log: replies)
    std::size_t Failed = 0;      // of those, failed exchanges
    std::size_t Replies = 0;     // passed replies that answer their request (the rest are chatter)
    std::size_t Rows = 0;        // replies that made a row of values
    std::size_t CodeReplies = 0; // replies that carried code bits
    std::vector<std::size_t> CodesSet;   // the codes set at the log's end, as a run would leave them
    std::optional<TTraceDamage> Damage;  // where and why reading stopped early
    bool Stopped = false;                // `each` asked to stop
};

// Why a log of `kind` cannot give these values and codes, or empty: a .alb
// log keeps no requests, so a value or code that names a message cannot be
// told from its neighbours.
std::string CannotDecode(TLogKind kind, const TValues &values, const TCodes &codes);

// Reads the log to its end or its damage and hands each reply that made a
// row or carried code bits to `each`, in log order (the pointers hold for
// that call only); when `each` gives false the decoding ends after that
// reply.  Besides what the reader finds, damage is a passed reply that no
// live run with this profile would have passed: one whose length byte is
// not the one `lengths` states for its mode and message, and a trace's
// reply whose checksum is wrong (see LogReplyDamage).  Decoding ends there
// and Damage names the reply's line (a .alb log: the reply and its offset).
// Throws what the reader throws (a file that cannot be read) and what
// `each` throws.
TLogSummary DecodeLog(TTraceReader &log, const TValues &values, const TCodes &codes, const TReplyLengths &lengths,
                      const std::function<bool(const TLogReply &)> &each);
// The same for a profile that states no reply lengths.
TLogSummary DecodeLog(TTraceReader &log, const TValues &values, const TCodes &codes,
                      const std::function<bool(const TLogReply &)> &each);
