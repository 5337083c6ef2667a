#pragma once
// Trouble codes: the profile's section "CODES" names the bits of the
// malfunction flag words.  One line per code:
//
//   Number=Mode, Byte.Bit, Description
//   14=$01/0, 19.7, "COOLANT SENSOR HIGH TEMPERATURE"
//   P0155=$01/5, 18.7, "BANK 2 FRT HO2S HEATER CKT"
//
// The code is a number (0 to 9999) or, as GM prints the codes of its OBD-II
// style streams, a capital P, C, B or U and four digits, kept as written.
// Mode is a mode item as values have it ("$01" or "$01/0", see
// ReplyMessage.h), Byte.Bit the data byte (0 is the first byte after the
// mode) and its bit (0 = lowest); the code is set while the bit is 1.  Items
// follow the comma list rule (a description with blanks goes in double
// quotes) and numbers the number text rule; a line is read as values' lines
// are (ProfileField.h): one whose quote is not closed, that holds a NUL or
// more than a profile value may hold is refused, not read as less.

#include "Common.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class TIniFile;

class ECode : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A code's key: a number as it is (14), a lettered code above every number,
// P before C, B and U and by its digits within a letter (P0155 is 10155,
// C0035 20035), so that keys sort as codes are listed and tell every code
// apart.  None when the text is neither (a lettered code takes no number
// forms: "P$9B" is not one).
std::optional<int> CodeKey(std::string_view text);
// The code as it is printed: "14" (a number in decimal whatever its form in
// the profile: $0E and 014 print 14), "P0155".  Keys that CodeKey never
// gives print as numbers.
std::string CodeName(int key);

struct TCodeDef {
    int Number = 0;                // the key (CodeKey); Name() prints it
    int Mode = 0;                  // the reply's mode byte
    std::optional<int> Message;    // the request's message; none: any
    int Offset = 0;                // the data byte
    int Bit = 0;                   // 0..7
    std::string Text;              // the description

    std::string Name() const { return CodeName(Number); }

    // Whether the code is set in a passed reply of this mode, answering a
    // request for `message`; none when the reply does not carry its bit
    // (another mode or message, too few bytes).
    std::optional<bool> Read(uint8_t mode, std::optional<uint8_t> message, std::span<const uint8_t> data) const;
};

// The section's name in the profile.
inline constexpr const char *CodesSection = "CODES";

class TCodes {
public:
    // Reads the code lines, replacing what was read before.  Raises ECode
    // for the first line that cannot be read, in the compiler's forms:
    //   "Line %d - Code: %s\rError: %s."
    //   "Line %d - Code: %s\rError: %s\rIn item: %s."
    // lines counted from 0.  Nothing is kept after a failure.
    void Compile(const Lines &lines);

    const std::vector<TCodeDef> &Defs() const { return Items; }
    std::size_t Size() const { return Items.size(); }
    bool Empty() const { return Items.empty(); }

    // The indexes of the codes set in a passed reply, in the order of the
    // definitions.  True when the reply carries the bit of any code at all
    // (so an empty list then means: none of its codes is set).
    bool Decode(uint8_t mode, std::optional<uint8_t> message, std::span<const uint8_t> data,
                std::vector<std::size_t> &setIndexes) const;

private:
    std::vector<TCodeDef> Items;
};

// The section's lines as ReadProfileLines reads them: one "Number=value"
// line per key in file order, empty values left out, a long one kept long
// enough for Compile to refuse it.
Lines ReadCodeLines(const TIniFile &profile);

// Which codes are set now and when each was first seen, for views that
// follow a run (seconds as the caller counts them).  A reply changes only
// the codes whose bits it carries, so the messages of a stream each keep
// their own codes between their replies.
class TCodeTrack {
public:
    struct TState {
        bool Set = false;                  // in the last reply that carried its bit
        bool Read = false;                 // some reply carried its bit
        std::optional<double> FirstSeen;   // when it was first set; kept when it clears
    };

    // One state per code of `codes`, none seen yet.
    void Reset(const TCodes &codes);

    // A passed reply at `seconds`.  True when it carried the bit of any code;
    // `setHere`, when given, gets the codes set in this reply (as
    // TCodes::Decode gives them), read in the same pass.
    bool Observe(const TCodes &codes, uint8_t mode, std::optional<uint8_t> message,
                 std::span<const uint8_t> data, double seconds, std::vector<std::size_t> *setHere = nullptr);

    const std::vector<TState> &States() const { return Items; }
    // The indexes of the codes set now, in the order of the definitions
    // (kept between replies: a CSV row asks for it each time).
    const std::vector<std::size_t> &SetNow() const;

private:
    std::vector<TState> Items;
    mutable std::vector<std::size_t> SetList;
    mutable bool SetListStale = true;
};
