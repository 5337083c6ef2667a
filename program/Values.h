#pragma once
// Named values: the profile's section "VALUES" says where in a reply a value
// sits (mode, data byte, a two-byte word or one bit), how its raw number X
// is scaled and in which unit it is shown.  One line per value:
//
//   Name=Mode, Byte, Formula, Unit
//
//   Mode     M      any reply of mode M
//            M/N    a reply of mode M to a request for message N (see
//                   ReplyMessage.h): streams whose mode-1 messages differ
//   Byte     N      the data byte N (0 is the first byte after the mode)
//            N-M    a 16-bit value of two neighbouring bytes, N the high one
//            N.B    bit B (0 = lowest) of byte N; X is 0 or 1
//   Formula  an expression in X (muparser); empty or left out means X
//   Unit     any text; may be left out
//
// Items follow the comma list rule (blanks separate too, double quotes keep
// blanks and commas in an item) and numbers the number text rule, without a
// sign.  A line whose quote is not closed, or that holds more after its "="
// than a profile value may (TIniFile::MaxValueLength), is refused rather
// than read as less than was written; so is a unit that reads as a number or
// as the rest of the formula ("X -40" is not the formula X in the unit -40).

#include "Common.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class TIniFile;

class EValue : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TValueKind { Byte, Word, Bit };

struct TValueDef {
    std::string Name;
    int Mode = 0;                       // the reply's mode byte
    std::optional<int> Message;         // the request's message; none: any
    TValueKind Kind = TValueKind::Byte;
    int Offset = 0;                     // the byte, a word's high byte, or the bit's byte
    int LowOffset = 0;                  // a word's low byte
    int Bit = 0;                        // 0..7
    std::string Formula;                // as written; empty means X
    std::string Unit;

    // The raw number X this value takes from a reply's data, or none when
    // the data is too short for it.
    std::optional<double> Raw(std::span<const uint8_t> data) const;
};

// One reply's values, in the order of the definitions; none where a value
// did not match (another mode, too few bytes) or its formula gave no number.
using TValueRow = std::vector<std::optional<double>>;

// The section's name in the profile.
inline constexpr const char *ValuesSection = "VALUES";

class TValues {
public:
    TValues();
    ~TValues();
    TValues(TValues &&) noexcept;
    TValues &operator=(TValues &&) noexcept;

    // Reads the value lines, replacing what was read before.  Raises EValue
    // for the first line that cannot be read, in the compiler's forms:
    //   "Line %d - Value: %s\rError: %s."
    //   "Line %d - Value: %s\rError: %s\rIn item: %s."
    // lines counted from 0 as the compiler counts macro lines.  Nothing is
    // kept after a failure.
    void Compile(const Lines &lines);

    const std::vector<TValueDef> &Defs() const { return Items; }
    std::size_t Size() const { return Items.size(); }
    bool Empty() const { return Items.empty(); }

    // The value of definition `index` for the raw number `x`; not finite
    // when the formula gives no number (say 1/X for X = 0).
    double Scale(std::size_t index, double x) const;

    // Every value a passed reply with this mode and data carries, the reply
    // answering a request for `message` (none: the request named none).
    // True when at least one definition matched (the reply makes a row of
    // values).  `carried`, when given, marks each definition the reply
    // matched, so that a value whose formula gave no number can be told from
    // one the reply does not hold.
    bool Decode(uint8_t mode, std::optional<uint8_t> message, std::span<const uint8_t> data, TValueRow &row,
                std::vector<bool> *carried = nullptr) const;

private:
    struct TFormula;
    static std::unique_ptr<TFormula> CompileFormula(const std::string &text);
    std::vector<TValueDef> Items;
    std::vector<std::unique_ptr<TFormula>> Formulas;   // null where the formula is X
};

// The section's lines as the store reads any profile section: one
// "Name=value" line per key in file order, empty values left out.
Lines ReadValueLines(const TIniFile &profile);
