// ALDL frames as the simulated module sees them on the wire: checksum,
// size from the length byte, and a parser that finds frames in a byte stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ecmsim {

using Bytes = std::vector<std::uint8_t>;

// The tester's buffers hold 256 bytes; a longer frame can never be meant.
inline constexpr int MaxFrameBytes = 256;
// Message ID, length, mode and checksum.
inline constexpr int MinFrameBytes = 4;

// The byte that brings the sum of `bytes` to 0 modulo 256.
std::uint8_t checksum(std::span<const std::uint8_t> bytes);
// Appends the checksum of everything already in `frame`.
void appendChecksum(Bytes& frame);
// True when the bytes, checksum included, sum to 0 modulo 256.
bool sumsToZero(std::span<const std::uint8_t> frame);
// Total size of a frame with this length byte: length - base + 4, or 0 when
// the length byte is below the base (no such frame exists).
int frameSize(std::uint8_t length, std::uint8_t base);

// "$F4,$56,$00,$B6", the way the tester prints byte lists.
std::string byteList(std::span<const std::uint8_t> bytes);

// A run of received bytes: a frame that checks, or bytes dropped while
// resynchronising.
struct Chunk {
    enum class Kind { Frame, Garbage };
    Kind kind;
    Bytes bytes;
    bool operator==(const Chunk&) const = default;
};

// Finds frames in the bytes of the link, whatever their message ID. A
// candidate frame that does not check loses its first byte and the rest is
// tried again, so a stray byte costs one frame at most. Bytes that cannot
// complete a frame stay pending until more arrive or the caller declares the
// line idle (expire).
class FrameParser {
public:
    explicit FrameParser(std::uint8_t base);

    // Takes new bytes and appends every chunk that is now decided to `out`.
    void feed(std::span<const std::uint8_t> in, std::vector<Chunk>& out);
    // The line has been quiet for the inter-byte gap: nothing will complete
    // the pending bytes, so frames are looked for in what is left and the
    // rest is dropped.
    void expire(std::vector<Chunk>& out);
    void reset() { pending_.clear(); }
    bool pending() const { return !pending_.empty(); }

private:
    void scan(std::vector<Chunk>& out, bool lineIdle);

    std::uint8_t base_;
    Bytes pending_;
};

}  // namespace ecmsim
