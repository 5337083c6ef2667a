#pragma once
// Which replies a named value or a trouble code reads.  A mode-1 request
// names a message (its first data byte) and the reply does not, so what a
// reply means depends on the request it answers.  A value or code names its
// mode and, when the stream has several messages in one mode, the message:
//
//   $01      any reply of mode 1
//   $01/2    a reply of mode 1 to a request for message 2
//
// Both numbers follow the number text rule.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The message of a request laid out as message ID, length, mode, data...,
// checksum: its first data byte; none when the request carries no data (or is
// no request at all, as chatter).
std::optional<uint8_t> RequestMessage(std::span<const uint8_t> request);

// Reads a mode item, "Mode" or "Mode/Message", each a number from 0 to 255.
// Empty on success; otherwise why not (no full stop), leaving mode and
// message alone.
std::string ReadModeItem(std::string_view text, int &mode, std::optional<int> &message);

// Whether a definition of `mode` (and `message`, when it names one) reads a
// reply of `replyMode` to a request for `replyMessage`.
bool ReadsReply(int mode, const std::optional<int> &message, uint8_t replyMode,
                std::optional<uint8_t> replyMessage);
