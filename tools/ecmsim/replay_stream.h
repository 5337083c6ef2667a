// --replay FILE: the data stream of a logged drive. Mode $01 requests are
// answered with the replies a trace (or a .alb log) recorded, in order, each
// message from the replies to its own requests, from the start again after
// the last.
#pragma once

#include "stream_source.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace ecmsim {

struct ReplayError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class ReplayStream : public StreamSource {
public:
    // Reads the log's mode $01 replies; a .alb log is split by `id` (its replies' ID) and
    // `base`. Exchanges that failed are left out (what arrived of them is no
    // reply). A damaged log is replayed up to the damage, which is told to
    // `warnings`. Throws ReplayError when the log cannot be read or holds
    // no mode $01 reply.
    ReplayStream(const std::string& path, std::uint8_t id, std::uint8_t base, std::ostream& warnings);

    std::optional<StreamReply> reply(std::span<const std::uint8_t> request, double seconds,
                                     bool chatterSilenced) const override;
    void answered(std::span<const std::uint8_t> request) override;
    // Not recorded: the replies are the log's.
    std::string recordHeader() const override { return {}; }

    // Replies kept for a request's message (none: a log without requests,
    // or requests without a message).
    std::size_t replies(std::optional<int> message) const;
    std::size_t total() const;

private:
    struct Queue {
        std::vector<Bytes> replies;
        std::size_t next = 0;
    };
    // Keys of queues_: a message, or NoMessage.
    static constexpr int NoMessage = -1;
    // The queue that answers a request: its message's, else the one of
    // replies without a message; none when neither is there.
    std::optional<int> queueFor(std::span<const std::uint8_t> request) const;

    std::map<int, Queue> queues_;
};

}  // namespace ecmsim
