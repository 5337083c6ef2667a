// Reading a .alb traffic log (raw replies back to back) into a memory image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace alb2bin {

// A memory read answers in mode 2 with this many data bytes.
constexpr std::uint8_t ReadMode = 0x02;
constexpr std::size_t BlockBytes = 64;

struct Framing {
    std::uint8_t messageId = 0xF4;
    std::uint8_t baseLength = 0x56;
    // Leave out well-formed replies of other modes (the GetBus reply a read
    // macro usually starts with) instead of refusing the log.
    bool skipOtherModes = false;
};

struct Image {
    std::vector<std::uint8_t> bytes;
    std::size_t blocks = 0;   // mode-2 replies taken
    std::size_t skipped = 0;  // replies of other modes left out
};

// The log is not a record of mode-2 replies.  offset and reply (1-based) name
// the first bad reply; both are empty for faults of the log as a whole.
class LogError : public std::runtime_error {
public:
    LogError(const std::string& message, std::optional<std::size_t> offset = {},
             std::optional<std::size_t> reply = {});
    std::optional<std::size_t> offset() const { return offset_; }
    std::optional<std::size_t> reply() const { return reply_; }

private:
    std::optional<std::size_t> offset_;
    std::optional<std::size_t> reply_;
};

// Walks the replies by their length bytes and checks each one (message ID,
// length, checksum, mode, data count).  The image is the data bytes of the
// mode-2 replies in log order.  Throws LogError at the first bad reply, or
// when the log holds no mode-2 reply at all.
Image extractImage(std::span<const std::uint8_t> log, const Framing& framing);

}  // namespace alb2bin
