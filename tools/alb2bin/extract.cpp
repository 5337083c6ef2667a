/*
 * Builds the image in one forward pass over the log. SplitReply measures and checks the reply at
 * the current offset, the mode byte decides whether its data is kept or left out, and the offset
 * then moves on by the reply's size. A bad reply throws LogError at once, so a caller gets an
 * image of the whole log or none.
 */
#include "extract.h"

#include "Common.h"
#include "TraceReader.h"

namespace alb2bin {

LogError::LogError(const std::string& message, std::optional<std::size_t> offset, std::optional<std::size_t> reply)
    : std::runtime_error(offset ? ReplyPlace(reply.value_or(0), *offset) + ": " + message : message),
      offset_(offset),
      reply_(reply)
{
}

Image extractImage(std::span<const std::uint8_t> log, const Framing& framing)
{
    if (log.empty())
        throw LogError("the log is empty");

    const TFraming frames{framing.messageId, framing.baseLength};
    Image image;
    std::size_t offset = 0;
    std::size_t reply = 0;
    while (offset < log.size()) {
        ++reply;
        auto fail = [&](const std::string& message) { throw LogError(message, offset, reply); };

        std::string why;
        // A size of 0 means the reply was refused, with the reason in `why`. Throwing then also
        // matters to the loop, which could not advance by 0.
        const std::size_t replySize = SplitReply(log.subspan(offset), frames, offset == 0, why);
        if (replySize == 0)
            fail(why);
        const auto frame = log.subspan(offset, replySize);
        // ID, length, mode and checksum take four bytes, so a 68-byte reply carries 64 data bytes.
        const std::size_t dataCount = replySize - 4;

        const std::uint8_t mode = frame[2];
        if (mode != ReadMode) {
            if (!framing.skipOtherModes)
                fail(Format("a reply of mode $%02X, expected mode $%02X (--skip-other-modes leaves such replies out)",
                            mode, ReadMode));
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
    // Reached with a log of skipped replies only, which needs skipOtherModes.
    if (image.blocks == 0)
        throw LogError(Format("the log holds no mode $02 reply (%zu replies of other modes)", image.skipped));
    return image;
}

}  // namespace alb2bin
