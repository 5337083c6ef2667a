// The data stream of a stream profile (streams/*.ald): each mode $01
// message that the profile's values, codes, lengths and macros name, filled
// with the engine model's values encoded by the profile's own formulas, and
// the bits of the trouble codes set; as long as the profile's section LENGTHS
// states (zeros where no value lies), else up to the last byte it names.
#pragma once

#include "Codes.h"
#include "ReplyLengths.h"
#include "Values.h"
#include "inverse.h"
#include "quantities.h"
#include "stream_source.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ecmsim {

// A profile that cannot be used, or a code it does not have.
struct ProfileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class ProfileStream : public StreamSource {
public:
    // Reads the profile's values, codes and macros and works out every
    // message. Throws ProfileError when the file cannot be read or its
    // values, codes or macros do not compile, UsageError when a code in `codes` is not one of
    // its mode $01 codes.
    // Replies carry `replyId` (none: `id`, which the profile's requests carry).
    ProfileStream(const std::string& path, std::uint8_t id, std::uint8_t base, const std::vector<int>& codes,
                  std::optional<std::uint8_t> replyId = std::nullopt);

    std::optional<StreamReply> reply(std::span<const std::uint8_t> request, double seconds,
                                     bool chatterSilenced) const override;
    void clearCodes() override { set_.clear(); }
    // The codes set from now on, by number; throws UsageError, changing
    // nothing, for a number that is not one of the profile's mode $01 codes.
    void setCodes(const std::vector<int>& codes);
    std::string recordHeader() const override;
    char recordSeparator() const override { return '\t'; }

    // One reply's data, the values it carries as a reader gets them back
    // (definition index, value; in the order of the definitions), whether it
    // carries code bits and the codes set in it (in the order of the
    // definitions).
    struct Encoded {
        Bytes data;
        std::vector<std::pair<std::size_t, double>> values;
        bool carriesCodes = false;
        std::vector<int> codes;
    };
    // The reply to a request for `message` at the engine's age `seconds`;
    // none when the profile has no such message.
    std::optional<Encoded> encode(std::optional<std::uint8_t> message, double seconds) const;
    // The record's fields for a reply: message, codes, Name=value...
    std::string recordFields(std::optional<std::uint8_t> message, const Encoded& encoded) const;

    // The messages answered, in order; a profile whose values name no
    // message answers any request alike (one entry, none).
    std::vector<std::optional<int>> messages() const;
    const TValues& values() const { return values_; }
    const TCodes& codes() const { return codes_; }
    // The values the engine model has nothing for: they are sent as near 0
    // as their formula gets (a bit: 0).
    std::vector<std::string> unmodelled() const;

private:
    struct Message {
        std::optional<int> number;
        std::size_t length = 0;
        std::vector<std::size_t> codes;    // code definitions carried
        std::vector<std::size_t> chosen;   // values given their raw
        std::vector<std::size_t> derived;  // values whose bits others gave: read back
        std::vector<std::size_t> carried;  // every value carried, in profile order
    };
    const Message* find(std::optional<std::uint8_t> message) const;
    void plan(Message& m) const;

    std::string path_;
    std::uint8_t id_;
    std::uint8_t replyId_;
    std::uint8_t base_;
    TValues values_;
    TCodes codes_;
    TReplyLengths lengths_;
    std::vector<std::optional<InverseTable>> tables_;  // per value definition given its raw
    std::vector<std::optional<Quantity>> model_;       // per value definition; none: not modelled
    std::vector<Message> messages_;
    std::vector<int> set_;  // codes set, by number
};

}  // namespace ecmsim
