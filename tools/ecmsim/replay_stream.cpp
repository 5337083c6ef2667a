/*
 * Loads a log's data stream replies into one queue per request message and serves each queue in a
 * circle. reply only looks at the current entry, and answered moves on, so a caller must call
 * answered after each reply it counts as given; until then the same request gets the same reply.
 */
#include "replay_stream.h"

#include "ReplyMessage.h"
#include "TraceReader.h"

#include <system_error>

namespace ecmsim {

namespace {

constexpr std::uint8_t ModeDataStream = 0x01;
constexpr std::size_t ModeAt = 2;

}  // namespace

ReplayStream::ReplayStream(const std::string& path, std::uint8_t id, std::uint8_t base, std::ostream& warnings)
{
    try {
        TTraceReader log(path, TFraming{id, base});
        TTraceEntry e;
        while (log.Next(e)) {
            // The size is tested first because a short reply has no mode byte to read.
            if (!e.Passed || e.Reply.size() <= ModeAt || e.Reply[ModeAt] != ModeDataStream)
                continue;
            // A trace's chatter has no request; only replies to mode $01 requests count.
            if (e.HasRequest && (e.Request.size() <= ModeAt || e.Request[ModeAt] != ModeDataStream))
                continue;
            const std::optional<std::uint8_t> message =
                e.HasRequest ? RequestMessage(e.Request) : std::nullopt;
            // A queue comes into being only with its first reply, so no queue is ever empty; reply
            // and answered rely on this.
            queues_[message ? *message : NoMessage].replies.emplace_back(e.Reply.begin(), e.Reply.end());
        }
        // Damage is fatal only when nothing was gathered before it.
        if (log.Damage() && queues_.empty())
            throw ReplayError(path + ": " + log.Damage()->Text() + "; no data stream ($01) reply before it");
        if (log.Damage())
            warnings << "brivano-ecmsim: " << path << ": " << log.Damage()->Text() << "; the " << total()
                     << " data stream replies before it are replayed" << std::endl;
    } catch (const ETraceOpen& e) {
        throw ReplayError(e.what());
    } catch (const std::system_error& e) {
        throw ReplayError("cannot read " + path + ": " + e.what());
    }
    if (queues_.empty())
        throw ReplayError(path + " holds no data stream ($01) reply to replay");
}

std::optional<int> ReplayStream::queueFor(std::span<const std::uint8_t> request) const
{
    // A request whose message was never logged falls through to the replies kept without a
    // message, if there are any.
    if (const std::optional<std::uint8_t> message = RequestMessage(request); message && queues_.contains(*message))
        return *message;
    if (queues_.contains(NoMessage))
        return NoMessage;
    return std::nullopt;
}

std::optional<StreamReply> ReplayStream::reply(std::span<const std::uint8_t> request, double, bool) const
{
    const auto key = queueFor(request);
    if (!key)
        return std::nullopt;
    const Queue& q = queues_.at(*key);
    return StreamReply{q.replies[q.next], {}};
}

void ReplayStream::answered(std::span<const std::uint8_t> request)
{
    if (const auto key = queueFor(request)) {
        Queue& q = queues_.at(*key);
        // Wraps after the last: with three replies, `next` runs 0, 1, 2, 0. An empty queue would
        // divide by zero here.
        q.next = (q.next + 1) % q.replies.size();
    }
}

std::size_t ReplayStream::replies(std::optional<int> message) const
{
    const auto it = queues_.find(message.value_or(NoMessage));
    return it == queues_.end() ? 0 : it->second.replies.size();
}

std::size_t ReplayStream::total() const
{
    std::size_t n = 0;
    for (const auto& [message, q] : queues_)
        n += q.replies.size();
    return n;
}

}  // namespace ecmsim
