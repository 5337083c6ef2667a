/*
 * Turns the profile's value lines into definitions with ready-parsed formulas, then uses them to
 * pick scaled numbers out of replies. Compile splits a line into items and hands each to a helper;
 * a helper that refuses its item throws EItem, which Compile turns into an EValue naming the line
 * and the item. Decode runs per reply: it passes over definitions for another mode or message,
 * takes the raw number with Raw and puts it through Scale. Items and Formulas run in parallel, so
 * one index must mean the same value in both.
 */
#include "Values.h"

#include "ProfileField.h"
#include "ReplyMessage.h"

#include <muParser.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

// The parser keeps the address of X, so a TFormula must stay where it was built; Formulas
// therefore holds pointers, which may move freely while the object does not. Scale writes X and
// then evaluates.
struct TValues::TFormula {
    double X = 0;
    mu::Parser Parser;
};

namespace {

constexpr std::size_t MaxItems = 4;   // mode, byte, formula, unit

std::string LineHead(std::size_t line, std::string_view name) { return LineErrorHead("Value", line, name); }

// A fault of the line as a whole.
[[noreturn]] void RaiseLineError(std::size_t line, std::string_view name, const std::string &reason)
{
    throw EValue(LineHead(line, name) + reason + ".");
}

// A fault of one item.
class EItem {
public:
    // Holds the bare reason, without a full stop; the catch in Compile adds the line, the item's
    // text and the stop.
    explicit EItem(std::string reason) : Reason(std::move(reason)) {}
    std::string Reason;
};

void Mode(std::string_view text, TValueDef &def)
{
    const std::string reason = ReadModeItem(text, def.Mode, def.Message);
    if (!reason.empty())
        throw EItem(reason);
}

// "12-13" gives a word with Offset 12 and LowOffset 13, "13-12" the same bytes with the low one
// first, and "4.7" the top bit of byte 4. Raw relies on the ranges enforced here: it checks
// offsets only against the end of the data.
void Place(std::string_view text, TValueDef &def)
{
    static const char *const ByteRule =
        "The byte must be a number from 0 to 255, two neighbouring bytes N-M (N the high byte) or a bit N.B";
    // A "-" at the very start would be a sign, not a word.
    const auto dot = text.find('.');
    const auto dash = text.size() > 1 ? text.find('-', 1) : std::string_view::npos;
    if (dot != std::string_view::npos) {
        if (!NumberTextIn(text.substr(0, dot), 0, 255, def.Offset))
            throw EItem(ByteRule);
        if (!NumberTextIn(text.substr(dot + 1), 0, 7, def.Bit))
            throw EItem("The bit must be a number from 0 (the lowest) to 7");
        def.Kind = TValueKind::Bit;
    } else if (dash != std::string_view::npos) {
        if (!NumberTextIn(text.substr(0, dash), 0, 255, def.Offset) ||
            !NumberTextIn(text.substr(dash + 1), 0, 255, def.LowOffset))
            throw EItem(ByteRule);
        if (std::abs(def.Offset - def.LowOffset) != 1)
            throw EItem("The two bytes of a 16-bit value must be neighbours");
        def.Kind = TValueKind::Word;
    } else {
        if (!NumberTextIn(text, 0, 255, def.Offset))
            throw EItem(ByteRule);
        def.Kind = TValueKind::Byte;
    }
}

// The parser's own words, less its full stop (the message adds one).
std::string ParserReason(const mu::ParserError &e)
{
    if (e.GetCode() == mu::ecUNASSIGNABLE_TOKEN)
        return "Unknown name: " + e.GetToken() + " (the formula knows the raw value as X)";
    std::string msg = e.GetMsg();
    while (!msg.empty() && (msg.back() == '.' || msg.back() == ' '))
        msg.pop_back();
    return msg;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsNameChar(char c)
{
    return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// The length of the decimal number (digits, a point, an exponent) at the
// start of `text`; 0 when there is none.
std::size_t DecimalLength(std::string_view text)
{
    // "12.5e3" gives 6, ".5" gives 2 and "." gives 0, since at least one digit must stand before
    // or after the point.
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < text.size() && IsDigit(text[i]))
            ++i;
        return i - from;
    };
    std::size_t mantissa = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        // An "e" without digits behind it is not an exponent: for "2e+" the position goes back to
        // the "e" and the length is 1.
        const std::size_t e = i++;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (digits() == 0)
            i = e;
    }
    return i;
}

// A unit that reads as a number: blanks, a sign, then a decimal or a number text.
bool ReadsAsNumber(std::string_view text)
{
    int32_t number;
    if (ParseNumberText(text, number))
        return true;
    const auto at = text.find_first_not_of(' ');
    if (at == std::string_view::npos)
        return false;
    // " -40.5" loses its blank and sign here, and "40.5" is then a decimal to its very end, so the
    // text counts as a number.
    text.remove_prefix(at);
    if (text[0] == '+' || text[0] == '-')
        text.remove_prefix(1);
    return !text.empty() && DecimalLength(text) == text.size();
}

// True when muparser reads `text` as a formula.
bool Parses(const std::string &text)
{
    double x = 0;
    mu::Parser p;
    try {
        p.DefineVar("X", &x);
        p.DefineVar("x", &x);
        // SetExpr only stores the text; unknown names and most faults of syntax come out at Eval,
        // so both calls are needed.
        p.SetExpr(text);
        (void)p.Eval();
    } catch (const mu::ParserError &) {
        return false;
    }
    return true;
}

// A unit that is the rest of a formula cut at a blank: "X -40" splits into
// the formula X and the "unit" -40, "X*0.75 -40.5" into X*0.75 and -40.5.
void CheckUnit(std::string_view formula, std::string_view unit)
{
    const std::string whole = (formula.empty() ? std::string("X") : std::string(formula)) + ' ' + std::string(unit);
    if (ReadsAsNumber(unit) || Parses(whole))
        throw EItem("Not a unit: a formula that holds blanks goes in double quotes");
}

// muparser does not read a number a double cannot hold: 1e320 becomes an
// unknown name and 1e-400 silently 0.
void CheckNumbers(std::string_view formula)
{
    for (std::size_t i = 0; i < formula.size();) {
        // A name is passed over whole, so that the digits in a name such as "log10" are not
        // checked as a number.
        if (IsNameChar(formula[i]) && !IsDigit(formula[i])) {
            while (i < formula.size() && IsNameChar(formula[i]))
                ++i;   // a name, digits and all
            continue;
        }
        const std::size_t length = DecimalLength(formula.substr(i));
        if (length == 0) {
            ++i;
            continue;
        }
        const std::string_view number = formula.substr(i, length);
        double v;
        if (std::from_chars(number.data(), number.data() + number.size(), v).ec == std::errc::result_out_of_range)
            throw EItem("Number out of range: " + std::string(number));
        i += length;
    }
}

} // namespace

std::unique_ptr<TValues::TFormula> TValues::CompileFormula(const std::string &text)
{
    // Has to come before the parser sees the text, which would report 1e320 as an unknown name and
    // take 1e-400 without a word.
    CheckNumbers(text);
    auto f = std::make_unique<TValues::TFormula>();
    try {
        f->Parser.DefineVar("X", &f->X);
        f->Parser.DefineVar("x", &f->X);
        f->Parser.SetExpr(text);
        const bool usesX = !f->Parser.GetUsedVar().empty();
        f->X = 0;
        (void)f->Parser.Eval();
        // The number of results is known only after Eval: "X,2" evaluates without an error but
        // leaves two.
        if (f->Parser.GetNumResults() != 1)
            throw EItem("The formula gives more than one result: a comma belongs inside a function's brackets");
        if (!usesX)
            throw EItem("The formula does not use X, the raw value");
    } catch (const mu::ParserError &e) {
        throw EItem(ParserReason(e));
    }
    return f;
}

std::optional<double> TValueDef::Raw(std::span<const uint8_t> data) const
{
    switch (Kind) {
    case TValueKind::Byte:
        if (static_cast<std::size_t>(Offset) < data.size())
            return data[Offset];
        break;
    case TValueKind::Word:
        // Both bytes must be there, whichever comes first. Bytes 1 and 144 with the high one at
        // Offset give 1 * 256 + 144 = 400.
        if (static_cast<std::size_t>(std::max(Offset, LowOffset)) < data.size())
            return data[Offset] * 256 + data[LowOffset];
        break;
    case TValueKind::Bit:
        // For a byte of 40 and bit 3, 40 >> 3 is 5, whose lowest bit makes X 1.
        if (static_cast<std::size_t>(Offset) < data.size())
            return (data[Offset] >> Bit) & 1;
        break;
    }
    return std::nullopt;
}

// These are defaulted here and not in the header because destroying a TFormula needs its full
// definition.
TValues::TValues() = default;
TValues::~TValues() = default;
TValues::TValues(TValues &&) noexcept = default;
TValues &TValues::operator=(TValues &&) noexcept = default;

void TValues::Compile(const Lines &lines)
{
    // The old values go first and the new ones gather in locals, so a line that throws leaves the
    // object empty, not half filled.
    Items.clear();
    Formulas.clear();
    std::vector<TValueDef> items;
    std::vector<std::unique_ptr<TFormula>> formulas;

    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string &line = lines[i];
        const auto eq = line.find('=');
        const std::string name = eq == std::string::npos ? line : line.substr(0, eq);
        if (eq != std::string::npos && name.find_first_not_of(' ') == std::string::npos)
            RaiseLineError(i, name, "A value needs a name before the \"=\"");
        std::vector<std::string> parts;
        try {
            parts = ReadProfileFields(line);
        } catch (const EProfileField &e) {
            throw EValue(ProfileFieldMessage(LineHead(i, name), e));
        }
        if (parts.size() < 2)
            RaiseLineError(i, name, "Not a valid value.\r\rEach value must be of the form: Name=Mode,Byte,Formula,Unit");
        // Each accepted line adds exactly one item, so the index k is also the number of the
        // earlier line.
        for (std::size_t k = 0; k < items.size(); ++k)
            if (SameText(items[k].Name, name))
                RaiseLineError(i, name, "The name is taken by line " + std::to_string(k));

        TValueDef def;
        def.Name = name;
        std::unique_ptr<TFormula> formula;
        std::size_t at = 0;
        try {
            if (parts.size() > MaxItems) {
                at = MaxItems;
                throw EItem("Too many items: a formula or unit that holds blanks or commas goes in double quotes");
            }
            // `at` is set inside the index, before the helper runs, so the catch below can quote
            // the item that failed.
            Mode(parts[at = 0], def);
            Place(parts[at = 1], def);
            // An empty or absent formula leaves `formula` null, which Scale reads as X itself.
            if (parts.size() > 2 && !parts[at = 2].empty()) {
                def.Formula = parts[2];
                formula = CompileFormula(def.Formula);
            }
            if (parts.size() > 3) {
                CheckUnit(def.Formula, parts[at = 3]);
                def.Unit = parts[3];
            }
        } catch (const EItem &e) {
            throw EValue(LineHead(i, name) + e.Reason + "\rIn item: " + parts[at] + ".");
        }
        items.push_back(std::move(def));
        formulas.push_back(std::move(formula));
    }
    Items = std::move(items);
    Formulas = std::move(formulas);
}

double TValues::Scale(std::size_t index, double x) const
{
    // An index past the end throws std::out_of_range.
    TFormula *f = Formulas.at(index).get();
    if (!f)
        return x;
    double v;
    try {
        f->X = x;
        v = f->Parser.Eval();
    } catch (const mu::ParserError &) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return v == 0 ? 0.0 : v;   // no "-0" for 0 * -1
}

bool TValues::Decode(uint8_t mode, std::optional<uint8_t> message, std::span<const uint8_t> data, TValueRow &row,
                     std::vector<bool> *carried) const
{
    row.assign(Items.size(), std::nullopt);
    if (carried)
        carried->assign(Items.size(), false);
    bool matched = false;
    for (std::size_t i = 0; i < Items.size(); ++i) {
        const TValueDef &def = Items[i];
        if (!ReadsReply(def.Mode, def.Message, mode, message))
            continue;
        const std::optional<double> raw = def.Raw(data);
        if (!raw)
            continue;
        // Set before scaling: a reply that holds the byte counts as matched even when the formula
        // gives no number, and the row then keeps its empty entry.
        matched = true;
        if (carried)
            (*carried)[i] = true;
        const double v = Scale(i, *raw);
        if (std::isfinite(v))
            row[i] = v;
    }
    return matched;
}

Lines ReadValueLines(const TIniFile &profile)
{
    return ReadProfileLines(profile, ValuesSection);
}
