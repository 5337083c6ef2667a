#pragma once
// Reply lengths: a stream profile's section "LENGTHS" states the length byte
// of each message's reply, as GM's data list gives it (the base length and
// the data bytes: with the base length $56, $92 is 60 data bytes).  One line
// per message, the mode item as values and codes write it:
//
//   [LENGTHS]
//   $01/0=$92      a reply of mode 1 to a request for message 0
//   $01=$95        any reply of mode 1
//
// A passed reply of a stated mode and message whose length byte is another
// is not the reply the profile describes (a module of another stream, a
// reply cut or padded on the way): live runs refuse it as a failed exchange
// and a log read back counts it as damage.  Replies of modes and messages
// the section does not state are taken as they come, and so is every reply
// when the section is missing.
//
//   TReplyLengths lengths = ReadReplyLengths(profile);      // throws ELength
//   values.CheckReply = ReplyLengthCheck(lengths);          // live runs
//   lengths.Check(mode, message, reply[1])                  // "" or why not

#include "Common.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class TAldl;
class TIniFile;

class ELength : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TReplyLength {
    int Mode = 0;
    std::optional<int> Message;   // none: every message of the mode
    uint8_t Length = 0;           // the reply's length byte
};

// The section's name in the profile.
inline constexpr const char *LengthsSection = "LENGTHS";

class TReplyLengths {
public:
    // Reads the length lines, replacing what was read before.  Raises
    // ELength for the first line that cannot be read, in the compiler's forms:
    //   "Line %d - Length: %s\rError: %s."
    //   "Line %d - Length: %s\rError: %s\rIn item: %s."
    // lines counted from 0.  A message stated twice (say "$01/0" and "1/0"),
    // or both alone and with all of its mode, is refused.  Nothing is kept
    // after a failure.
    void Compile(const Lines &lines);

    const std::vector<TReplyLength> &Defs() const { return Items; }
    std::size_t Size() const { return Items.size(); }
    bool Empty() const { return Items.empty(); }

    // The statement for a reply of `mode` to a request for `message`, or none.
    const TReplyLength *Find(uint8_t mode, std::optional<uint8_t> message) const;

    // Why a passed reply of `mode` to a request for `message` with the
    // length byte `length` is not the profile's, such as
    //   "Reply length $84 is not the $92 of mode 1 message 0 in stream A274"
    // (no full stop); empty when it is, or when nothing is stated for it.
    std::string Check(uint8_t mode, std::optional<uint8_t> message, uint8_t length) const;

    // Whose lengths these are, for the messages: "stream A274", "the profile
    // vs.ald"; empty leaves the words out.
    std::string Source;

private:
    std::vector<TReplyLength> Items;
};

// The section's lines as the store reads any profile section: one
// "Mode/Message=Length" line per key in file order, empty values left out.
Lines ReadLengthLines(const TIniFile &profile);

// Whose lengths a profile's are: "stream " and its [STREAM] Name, else
// "the profile " and its file's name.
std::string LengthsSource(const TIniFile &profile);

// The profile's lengths, with LengthsSource as their Source.  Throws
// ELength as Compile does.
TReplyLengths ReadReplyLengths(const TIniFile &profile);

// RunValues::CheckReply for these lengths: the link's passed reply checked
// by Check.  An empty function when nothing is stated, so that a run
// without lengths checks nothing.
std::function<std::string(const TAldl &)> ReplyLengthCheck(TReplyLengths lengths);
