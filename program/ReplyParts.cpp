/*
 * Cuts an exchange into mode, message and data, from the link's buffers or from a log entry. The
 * data is a span into those buffers, not a copy, so the parts must not outlive the link's next
 * exchange or the log entry.
 */
#include "ReplyParts.h"

#include "Aldl.h"
#include "ReplyMessage.h"

#include <algorithm>
#include <string>

std::optional<TReplyParts> ReplyParts(std::span<const uint8_t> request, std::span<const uint8_t> reply)
{
    if (reply.size() < 4)
        return std::nullopt;
    // Three header bytes and the checksum make the 4 taken off; a reply of exactly four bytes
    // gives empty data, and the size test above keeps the subtraction from wrapping.
    return TReplyParts{reply[2], RequestMessage(request), reply.subspan(3, reply.size() - 4)};
}

std::optional<TReplyParts> PassedReplyParts(const TAldl &link)
{
    // A chatter read leaves the header count at 0.
    if (link.HeadLen < 3 || link.DataLen < 0)
        return std::nullopt;
    // Limits a count to 0 to AldlBufSize before it becomes an unsigned span size.
    const auto count = [](int32_t n) { return static_cast<std::size_t>(std::clamp(n, 0, AldlBufSize)); };
    return TReplyParts{link.HeadBuf[2], RequestMessage(std::span<const uint8_t>(link.ReqBuf, count(link.ReqLen))),
                       std::span<const uint8_t>(link.DataBuf, count(link.DataLen))};
}

std::optional<TReplyParts> LogReplyParts(const TTraceEntry &entry, const TFraming &framing)
{
    if (!entry.Passed)
        return std::nullopt;
    std::string why;
    // 0: no reply frames there, also when the entry holds no bytes at all.
    const std::size_t size = SplitReply(entry.Reply, framing, false, why);
    // The frames must account for the entry to its last byte; anything left over rejects it.
    if (size == 0 || size != entry.Reply.size())
        return std::nullopt;
    if (!entry.HasRequest)
        return ReplyParts({}, entry.Reply);
    if (entry.Request.size() < 3 || entry.Request[2] != entry.Reply[2])
        return std::nullopt;
    return ReplyParts(entry.Request, entry.Reply);
}

std::string LogReplyDamage(const TTraceEntry &entry, const TFraming &framing)
{
    const std::vector<uint8_t> &reply = entry.Reply;
    if (!entry.Passed || !entry.HasRequest || entry.Request.size() < 3 || reply.size() < 4)
        return {};
    // The length byte is tested against the base length before the subtraction. With base $56 and
    // length $92 the difference is 60, so only a reply of 64 bytes goes on to the checksum test.
    if (reply[0] != framing.MessageId || reply[2] != entry.Request[2] || reply[1] < framing.BaseLength ||
        reply.size() != 4u + (reply[1] - framing.BaseLength))
        return {};
    std::string why;
    if (SplitReply(reply, framing, false, why) == reply.size())
        return {};
    return "the reply's " + why;
}
