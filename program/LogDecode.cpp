/*
 * Runs a traffic log through the value and code decoders one entry at a time, keeping totals and
 * handing useful replies to a callback. Each passed entry is first split into reply parts, then
 * checked for damage, then decoded; the first damage or a false from the callback ends the loop.
 * The row, carried and set-code buffers are shared by all entries, while the code track
 * accumulates over the whole log and supplies the final set of codes.
 */
#include "LogDecode.h"

#include "Common.h"

namespace {

std::string MessageNamed(int mode, int message) { return Format("mode %d message %d", mode, message); }

// Damage at the reply of `entry`, the log's entry number `index` (from 0).
TTraceDamage DamageAt(const TTraceEntry &entry, TLogKind kind, std::size_t index, std::string why)
{
    TTraceDamage d;
    // A message of its own reads as a sentence; after "line 12: " it does not start one.
    if (!why.empty() && why[0] >= 'A' && why[0] <= 'Z')
        why[0] = static_cast<char>(why[0] - 'A' + 'a');
    d.Why = std::move(why);
    d.Offset = entry.ReplyOffset;
    if (kind == TLogKind::Trace)
        d.Line = entry.ReplyLine;
    else
        d.Reply = index + 1;
    return d;
}

} // namespace

// Only a replies log can be refused. Values are searched before codes, and the first definition
// that names a message supplies the text.
std::string CannotDecode(TLogKind kind, const TValues &values, const TCodes &codes)
{
    if (kind != TLogKind::Replies)
        return {};
    const char *const why = ", but a .alb log keeps only the replies, not the requests that name their messages "
                            "(decode a .alt trace of the drive instead)";
    for (const TValueDef &d : values.Defs())
        if (d.Message)
            return "the value \"" + d.Name + "\" reads " + MessageNamed(d.Mode, *d.Message) + why;
    for (const TCodeDef &c : codes.Defs())
        if (c.Message)
            return "the code " + c.Name() + " reads " + MessageNamed(c.Mode, *c.Message) + why;
    return {};
}

TLogSummary DecodeLog(TTraceReader &log, const TValues &values, const TCodes &codes,
                      const std::function<bool(const TLogReply &)> &each)
{
    return DecodeLog(log, values, codes, TReplyLengths(), each);
}

TLogSummary DecodeLog(TTraceReader &log, const TValues &values, const TCodes &codes, const TReplyLengths &lengths,
                      const std::function<bool(const TLogReply &)> &each)
{
    TLogSummary sum;
    TTraceEntry entry;
    TValueRow row;
    std::vector<bool> carried;
    std::vector<std::size_t> set;
    TCodeTrack track;
    track.Reset(codes);
    // A break skips the increment, so at damage Entries is both the bad entry's index and the
    // number of entries before it.
    for (; log.Next(entry); ++sum.Entries) {
        if (!entry.Passed) {
            ++sum.Failed;
            continue;
        }
        const std::optional<TReplyParts> parts = LogReplyParts(entry, log.Framing());
        // A reply that splits into parts has its length byte checked; for one that does not,
        // LogReplyDamage decides between damage and chatter, which is skipped below.
        std::string damage = parts ? lengths.Check(parts->Mode, parts->Message, entry.Reply[1])
                                   : LogReplyDamage(entry, log.Framing());
        if (!damage.empty()) {
            sum.Damage = DamageAt(entry, log.Kind(), sum.Entries, std::move(damage));
            break;
        }
        if (!parts)
            continue;
        ++sum.Replies;
        TLogReply reply;
        reply.Entry = sum.Entries;
        reply.Source = &entry;
        reply.Parts = *parts;
        reply.HasRow = !values.Empty() && values.Decode(parts->Mode, parts->Message, parts->Data, row, &carried);
        reply.Row = &row;
        reply.Carried = &carried;
        // Codes are tracked whether or not the reply made a row, with the entry number serving as
        // the time.
        if (!codes.Empty()) {
            reply.HasCodes =
                track.Observe(codes, parts->Mode, parts->Message, parts->Data, static_cast<double>(sum.Entries), &set);
        }
        reply.SetCodes = &set;
        sum.Rows += reply.HasRow ? 1 : 0;
        sum.CodeReplies += reply.HasCodes ? 1 : 0;
        if ((reply.HasRow || reply.HasCodes) && each && !each(reply)) {
            sum.Stopped = true;
            // The reply just delivered counts as read, and the break would bypass the loop's own
            // increment.
            ++sum.Entries;
            break;
        }
    }
    sum.CodesSet = track.SetNow();
    // The reader is asked for its damage only when the loop ran out by itself; damage found here
    // is kept.
    if (!sum.Stopped && !sum.Damage)
        sum.Damage = log.Damage();
    return sum;
}
