#include "extract.h"

#include "Aldl.h"
#include "Common.h"

#include <algorithm>

namespace alb2bin {

LogError::LogError(const std::string& message, std::optional<std::size_t> offset, std::optional<std::size_t> reply)
    : std::runtime_error(offset ? Format("reply %zu at offset %zu ($%zX): ", reply.value_or(0), *offset, *offset) +
                                      message
                                : message),
      offset_(offset),
      reply_(reply)
{
}

namespace {

std::string hexByte(std::uint8_t b)
{
    return Format("$%02X", b);
}

// A .alg or .alt log is text; saying so beats a bare "wrong message ID".
bool looksLikeText(std::span<const std::uint8_t> log)
{
    const auto head = log.first(std::min<std::size_t>(log.size(), 64));
    return std::all_of(head.begin(), head.end(),
                       [](std::uint8_t b) { return b == '\r' || b == '\n' || (b >= 0x20 && b < 0x7F); });
}

}  // namespace

Image extractImage(std::span<const std::uint8_t> log, const Framing& framing)
{
    if (log.empty())
        throw LogError("the log is empty");

    Image image;
    std::size_t offset = 0;
    std::size_t reply = 0;
    while (offset < log.size()) {
        ++reply;
        const auto rest = log.subspan(offset);
        auto fail = [&](const std::string& message) { throw LogError(message, offset, reply); };

        if (rest[0] != framing.messageId) {
            std::string message = "message ID " + hexByte(rest[0]) + ", expected " + hexByte(framing.messageId);
            if (offset == 0 && looksLikeText(rest))
                message += "; the file looks like text (a .alg or .alt log?), not the raw replies of a .alb log";
            fail(message);
        }
        if (rest.size() < 3)
            fail(Format("the log ends inside a reply header (%zu of 3 bytes)", rest.size()));
        const std::uint8_t lengthByte = rest[1];
        if (lengthByte < framing.baseLength)
            fail("length byte " + hexByte(lengthByte) + " is below the base length " + hexByte(framing.baseLength));
        const std::size_t dataCount = lengthByte - framing.baseLength;
        const std::size_t replySize = 3 + dataCount + 1;  // header, data, checksum
        if (rest.size() < replySize)
            fail(Format("the reply needs %zu bytes (%zu data bytes) but the log ends after %zu", replySize, dataCount,
                        rest.size()));

        const auto frame = rest.first(replySize);
        const std::uint8_t expected = TAldl::Checksum(frame.data(), static_cast<int32_t>(replySize - 1));
        if (frame.back() != expected)
            fail("checksum " + hexByte(frame.back()) + " is wrong, expected " + hexByte(expected));

        const std::uint8_t mode = frame[2];
        if (mode != ReadMode) {
            if (!framing.skipOtherModes)
                fail("a reply of mode " + hexByte(mode) + ", expected mode " + hexByte(ReadMode) +
                     " (--skip-other-modes leaves such replies out)");
            ++image.skipped;
        } else {
            if (dataCount != BlockBytes)
                fail(Format("a mode $02 reply with %zu data bytes, expected %zu", dataCount, BlockBytes));
            const auto data = frame.subspan(3, dataCount);
            image.bytes.insert(image.bytes.end(), data.begin(), data.end());
            ++image.blocks;
        }
        offset += replySize;
    }
    if (image.blocks == 0)
        throw LogError(Format("the log holds no mode $02 reply (%zu replies of other modes)", image.skipped));
    return image;
}

}  // namespace alb2bin
