/*
 * Computes checksums and frame sizes, and cuts a byte stream into frames and garbage. feed and
 * expire both rely on scan, which walks the pending bytes, emits what it can decide and keeps the
 * rest. They differ in one point: on an idle line an incomplete candidate is dropped byte by byte
 * instead of kept waiting.
 */
#include "frame.h"

#include <cstdio>

namespace ecmsim {

std::uint8_t checksum(std::span<const std::uint8_t> bytes)
{
    unsigned sum = 0;
    for (std::uint8_t b : bytes)
        sum += b;
    // The outer modulo turns 256 into 0 when the sum is already a multiple of 256. For $F4,$56,$00
    // the sum is 330, which leaves 74 and gives 182, or $B6.
    return static_cast<std::uint8_t>((256 - sum % 256) % 256);
}

void appendChecksum(Bytes& frame)
{
    frame.push_back(checksum(frame));
}

bool sumsToZero(std::span<const std::uint8_t> frame)
{
    return checksum(frame) == 0;
}

int frameSize(std::uint8_t length, std::uint8_t base)
{
    if (length < base)
        return 0;
    // With base $56, length $56 gives 4 bytes and $96 gives 68.
    return length - base + MinFrameBytes;
}

std::string byteList(std::span<const std::uint8_t> bytes)
{
    std::string text;
    text.reserve(bytes.size() * 4);
    // Room for the dollar sign, two digits and the terminating zero.
    char item[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            text += ',';
        std::snprintf(item, sizeof item, "$%02X", bytes[i]);
        text += item;
    }
    return text;
}

FrameParser::FrameParser(std::uint8_t base) : base_(base) {}

void FrameParser::feed(std::span<const std::uint8_t> in, std::vector<Chunk>& out)
{
    pending_.insert(pending_.end(), in.begin(), in.end());
    scan(out, false);
}

void FrameParser::expire(std::vector<Chunk>& out)
{
    scan(out, true);
}

void FrameParser::scan(std::vector<Chunk>& out, bool lineIdle)
{
    std::size_t at = 0;
    // Starts false on every scan, so garbage split over two calls makes two chunks. While it is
    // true, the last chunk in `out` is the garbage being extended.
    bool garbageOpen = false;  // consecutive dropped bytes make one chunk
    auto drop = [&] {
        if (!garbageOpen) {
            out.push_back({Chunk::Kind::Garbage, {}});
            garbageOpen = true;
        }
        out.back().bytes.push_back(pending_[at]);
        ++at;
    };

    while (at < pending_.size()) {
        const std::size_t left = pending_.size() - at;
        // The size comes from the second byte, so a single byte cannot be judged yet.
        if (left < 2) {
            if (lineIdle)
                drop();
            else
                break;
            continue;
        }
        const int size = frameSize(pending_[at + 1], base_);
        if (size < MinFrameBytes || size > MaxFrameBytes) {
            drop();
            continue;
        }
        if (left < static_cast<std::size_t>(size)) {
            // Only the first byte goes, because a shorter complete frame may still lie within the
            // rest.
            if (lineIdle)
                drop();
            else
                break;
            continue;
        }
        const auto candidate = std::span(pending_).subspan(at, static_cast<std::size_t>(size));
        if (!sumsToZero(candidate)) {
            drop();
            continue;
        }
        out.push_back({Chunk::Kind::Frame, Bytes(candidate.begin(), candidate.end())});
        garbageOpen = false;
        at += candidate.size();
    }
    // Erased once at the end, as `at` and the candidate span refer to positions in pending_.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace ecmsim
