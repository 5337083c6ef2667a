#pragma once
// The one step from an exchange to what values and codes read: the reply's
// mode, the message its request named and the reply's data bytes.  A live
// run takes it from the link after each passed exchange and a log read back
// from each entry, so a run and its log give the same rows.
//
//   if (const auto parts = PassedReplyParts(link))            // live
//       values.Decode(parts->Mode, parts->Message, parts->Data, row);
//   if (const auto parts = LogReplyParts(entry, framing))     // a log
//       ...the same...

#include "TraceReader.h"

#include <cstdint>
#include <optional>
#include <span>

class TAldl;

struct TReplyParts {
    uint8_t Mode = 0;
    std::optional<uint8_t> Message;   // none: the request named none, or the log keeps no requests
    std::span<const uint8_t> Data;    // between the header and the checksum
};

// The parts of a checked reply (header, data, checksum) to `request` (laid
// out as message ID, length, mode, data..., checksum); none when the reply
// is shorter than a header and a checksum.
std::optional<TReplyParts> ReplyParts(std::span<const uint8_t> request, std::span<const uint8_t> reply);

// The link's last passed exchange; none after a chatter packet, which
// answers no request.
std::optional<TReplyParts> PassedReplyParts(const TAldl &link);

// A log's entry as the live run saw it: only a passed exchange whose reply
// frames by `framing` and repeats its request's mode (the checks a live
// exchange passed).  A chatter packet in a trace follows the last request
// sent and fails these checks unless it is a well-formed reply of that
// mode.  A .alb log keeps no requests: its replies name no message.
std::optional<TReplyParts> LogReplyParts(const TTraceEntry &entry, const TFraming &framing);

// Why a passed entry of a trace that can only be the reply to its request
// (the framing's message ID, the request's mode, exactly as many bytes as
// its length byte gives) is no reply a live exchange passes: its checksum
// is wrong, so the log was changed after it was written.  Empty for every
// other entry: a reply that LogReplyParts takes, a failed exchange, a
// chatter packet (which frames by chance only), a .alb log's reply (its
// reader checks the checksum).
std::string LogReplyDamage(const TTraceEntry &entry, const TFraming &framing);
