/*
 * Ties a reply to the message its request named: one function takes that message from the request,
 * one parses a mode item, and ReadsReply matches the two.
 */
#include "ReplyMessage.h"

#include "Common.h"

std::optional<uint8_t> RequestMessage(std::span<const uint8_t> request)
{
    // ID, length, mode, the message, the checksum.
    if (request.size() < 5)
        return std::nullopt;
    // With four bytes, index 3 would be the checksum, hence the minimum of five above.
    return request[3];
}

std::string ReadModeItem(std::string_view text, int &mode, std::optional<int> &message)
{
    const auto slash = text.find('/');
    int m;
    // Without a slash the position is npos and substr takes the whole text. Results go to locals
    // first, so a failure leaves the caller's values alone.
    if (!NumberTextIn(text.substr(0, slash), 0, 255, m))
        return "The mode must be a number from 0 to 255";
    if (slash == std::string_view::npos) {
        mode = m;
        message.reset();
        return {};
    }
    int n;
    if (!NumberTextIn(text.substr(slash + 1), 0, 255, n))
        return "The message after the \"/\" must be a number from 0 to 255";
    mode = m;
    message = n;
    return {};
}

bool ReadsReply(int mode, const std::optional<int> &message, uint8_t replyMode, std::optional<uint8_t> replyMessage)
{
    if (mode != replyMode)
        return false;
    // An item that names a message never matches a reply whose message is unknown: $01/2 fails
    // there, $01 still matches.
    return !message || (replyMessage && *message == *replyMessage);
}
