#include "Values.h"

#include "IniFile.h"

#include <muParser.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

struct TValues::TFormula {
    double X = 0;
    mu::Parser Parser;
};

namespace {

constexpr std::size_t MaxItems = 4;   // mode, byte, formula, unit

std::string LineHead(std::size_t line, std::string_view name)
{
    return "Line " + std::to_string(line) + " - Value: " + std::string(name) + "\rError: ";
}

// A fault of the line as a whole.
[[noreturn]] void RaiseLineError(std::size_t line, std::string_view name, const std::string &reason)
{
    throw EValue(LineHead(line, name) + reason + ".");
}

// A fault of one item.
class EItem {
public:
    explicit EItem(std::string reason) : Reason(std::move(reason)) {}
    std::string Reason;
};

// A number text from lo to hi.
bool NumberIn(std::string_view text, int lo, int hi, int &value)
{
    int32_t v;
    if (!ParseNumberText(text, v) || v < lo || v > hi)
        return false;
    value = v;
    return true;
}

int Mode(std::string_view text)
{
    int mode;
    if (!NumberIn(text, 0, 255, mode))
        throw EItem("The mode must be a number from 0 to 255");
    return mode;
}

void Place(std::string_view text, TValueDef &def)
{
    static const char *const ByteRule =
        "The byte must be a number from 0 to 255, two neighbouring bytes N-M (N the high byte) or a bit N.B";
    // A "-" at the very start would be a sign, not a word.
    const auto dot = text.find('.');
    const auto dash = text.size() > 1 ? text.find('-', 1) : std::string_view::npos;
    if (dot != std::string_view::npos) {
        if (!NumberIn(text.substr(0, dot), 0, 255, def.Offset))
            throw EItem(ByteRule);
        if (!NumberIn(text.substr(dot + 1), 0, 7, def.Bit))
            throw EItem("The bit must be a number from 0 (the lowest) to 7");
        def.Kind = TValueKind::Bit;
    } else if (dash != std::string_view::npos) {
        if (!NumberIn(text.substr(0, dash), 0, 255, def.Offset) ||
            !NumberIn(text.substr(dash + 1), 0, 255, def.LowOffset))
            throw EItem(ByteRule);
        if (std::abs(def.Offset - def.LowOffset) != 1)
            throw EItem("The two bytes of a 16-bit value must be neighbours");
        def.Kind = TValueKind::Word;
    } else {
        if (!NumberIn(text, 0, 255, def.Offset))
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

// A unit that looks like the rest of a formula cut at a blank: "X -40"
// splits into the formula X and the "unit" -40.
void CheckUnit(std::string_view unit)
{
    int32_t number;
    const bool operatorFirst = !unit.empty() && (unit[0] == '*' || unit[0] == '^' ||
                                                 (unit[0] == '/' && unit.size() > 1 && std::isdigit(static_cast<unsigned char>(unit[1]))));
    if (ParseNumberText(unit, number) || operatorFirst)
        throw EItem("Not a unit: a formula that holds blanks goes in double quotes");
}

} // namespace

std::unique_ptr<TValues::TFormula> TValues::CompileFormula(const std::string &text)
{
    auto f = std::make_unique<TValues::TFormula>();
    try {
        f->Parser.DefineVar("X", &f->X);
        f->Parser.DefineVar("x", &f->X);
        f->Parser.SetExpr(text);
        const bool usesX = !f->Parser.GetUsedVar().empty();
        f->X = 0;
        (void)f->Parser.Eval();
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
        if (static_cast<std::size_t>(std::max(Offset, LowOffset)) < data.size())
            return data[Offset] * 256 + data[LowOffset];
        break;
    case TValueKind::Bit:
        if (static_cast<std::size_t>(Offset) < data.size())
            return (data[Offset] >> Bit) & 1;
        break;
    }
    return std::nullopt;
}

TValues::TValues() = default;
TValues::~TValues() = default;
TValues::TValues(TValues &&) noexcept = default;
TValues &TValues::operator=(TValues &&) noexcept = default;

void TValues::Compile(const Lines &lines)
{
    Items.clear();
    Formulas.clear();
    std::vector<TValueDef> items;
    std::vector<std::unique_ptr<TFormula>> formulas;

    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string &line = lines[i];
        const auto eq = line.find('=');
        const std::string name = eq == std::string::npos ? line : line.substr(0, eq);
        const std::vector<std::string> parts =
            eq == std::string::npos ? std::vector<std::string>() : SplitCommaList(std::string_view(line).substr(eq + 1));
        if (eq != std::string::npos && name.find_first_not_of(' ') == std::string::npos)
            RaiseLineError(i, name, "A value needs a name before the \"=\"");
        if (parts.size() < 2)
            RaiseLineError(i, name, "Not a valid value.\r\rEach value must be of the form: Name=Mode,Byte,Formula,Unit");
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
            def.Mode = Mode(parts[at = 0]);
            Place(parts[at = 1], def);
            if (parts.size() > 2 && !parts[at = 2].empty()) {
                def.Formula = parts[2];
                formula = CompileFormula(def.Formula);
            }
            if (parts.size() > 3) {
                CheckUnit(parts[at = 3]);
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

bool TValues::Decode(uint8_t mode, std::span<const uint8_t> data, TValueRow &row) const
{
    row.assign(Items.size(), std::nullopt);
    bool matched = false;
    for (std::size_t i = 0; i < Items.size(); ++i) {
        const TValueDef &def = Items[i];
        if (def.Mode != mode)
            continue;
        const std::optional<double> raw = def.Raw(data);
        if (!raw)
            continue;
        matched = true;
        const double v = Scale(i, *raw);
        if (std::isfinite(v))
            row[i] = v;
    }
    return matched;
}

Lines ReadValueLines(const TIniFile &profile)
{
    Lines lines;
    ReadSectionIntoLines(profile, ValuesSection, lines);
    return lines;
}
