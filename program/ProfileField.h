#pragma once
// The items of a profile line of definitions ("Name=Item, Item, ..."), read
// one way for every section that holds such lines ([VALUES], [CODES]): the
// comma list rule (blanks and commas separate, double quotes keep them in
// an item), and a line is refused rather than read as less than was
// written:
//
//   - more after its "=" than a profile value may hold (the store would cut it),
//   - a NUL character (the item would end there, and the message with it),
//   - a double quote that is not closed (the item would lose its last character).
//
//   Lines lines = ReadProfileLines(profile, ValuesSection);   // long lines kept long enough to see
//   try {
//       parts = ReadProfileFields(lines[i]);
//   } catch (const EProfileField &e) {
//       ... LineErrorHead("Value", i, name) + e.what() + (e.Item ? "\rIn item: " + *e.Item : "") + "."
//   }

#include "Common.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class TIniFile;

// Why a line's items cannot be read: the reason (no full stop), and the item
// at fault when it is one item (the unclosed quote and what follows it).
class EProfileField : public std::runtime_error {
public:
    EProfileField(const std::string &reason, std::optional<std::string> item = std::nullopt)
        : std::runtime_error(reason), Item(std::move(item))
    {
    }
    std::optional<std::string> Item;
};

// The items after the line's first "=" (none when it has no "=").  Throws
// EProfileField for a line that cannot be read whole.
std::vector<std::string> ReadProfileFields(std::string_view line);

// The compiler's message for such a line: `head` (LineErrorHead) and the
// reason, then the item when there is one, with the full stop.
std::string ProfileFieldMessage(const std::string &head, const EProfileField &e);

// The section's lines as the store reads any profile section (one
// "Name=value" line per key in file order, empty values left out), with
// values one character longer than the store keeps, so that
// ReadProfileFields sees a line the store would cut.
Lines ReadProfileLines(const TIniFile &profile, std::string_view section);
