/*
 * Turns the values of a profile into gauges and plots, and a decoded number into the text and
 * warning band a gauge shows. FindRole picks the value that plays a part such as engine speed by
 * its name and unit, and the default plots, gauges, layout and scales build on that choice.
 * LayoutEntries and LayoutFromEntries write and read a layout in one line format, so they must
 * change together. ShowValue checks the band in the profile's own unit and only then converts and
 * formats. TBandWatch alone keeps state between calls, to report a warning once when it begins.
 */
#include "GaugeModel.h"

#include "ValueOutput.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// Lower case, without blanks, "_" and "-": "Engine_Speed" and "engine speed" alike.
std::string Folded(std::string_view s)
{
    std::string out;
    // Only the ASCII letters are lowered; other bytes pass unchanged, so "°C" becomes "°c"
    // whatever the locale.
    for (char c : s)
        if (c != ' ' && c != '_' && c != '-')
            out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return out;
}

bool IsTemperature(std::string_view unit)
{
    const std::string u = Folded(unit);
    return u == "°c" || u == "°f" || u == "degc" || u == "degf" || u == "c" || u == "f";
}
bool IsSpeed(std::string_view unit)
{
    const std::string u = Folded(unit);
    return u == "mph" || u == "km/h" || u == "kph" || u == "kmh";
}

// What makes a value play a role. UnitFits is a plain function pointer, so the lambdas in the
// table may capture nothing.
struct TRoleRule {
    TValueRole Role;
    std::vector<const char *> Exact;      // whole names, best first
    std::vector<const char *> Contains;   // else a name holding one of these
    bool (*UnitFits)(std::string_view unit);
};

// A name holding one of these is a variant, not the value itself.
constexpr const char *Variants[] = {"coarse", "filtered", "desired", "startup", "idle",  "variation", "slip",
                                    "output", "input",    "turbine", "switch",  "volts", "ready",     "trans",
                                    "minimum", "reference", "counts", "governor", "limit", "overspeed"};

// The Contains names are compared as they stand with a folded name, so they must be written in
// lower case without blanks, "_" or "-". The table is built at the first call and kept.
const std::vector<TRoleRule> &RoleRules()
{
    static const std::vector<TRoleRule> rules = {
        {TValueRole::EngineSpeed,
         {"enginespeed", "rpm", "enginerpm", "enginespeedv8", "enginespeedv6", "enginespeedv4"},
         {"enginespeed", "rpm"},
         [](std::string_view u) { return u.empty() || Folded(u) == "rpm" || Folded(u) == "1/min"; }},
        {TValueRole::Coolant,
         {"coolant", "coolanttemp", "coolanttemperature", "clt", "ect"},
         {"coolant"},
         [](std::string_view u) { return u.empty() || IsTemperature(u); }},
        {TValueRole::Map, {"map", "mapkpa", "manifoldpressure", "manifoldabsolutepressure"}, {"manifoldpressure"},
         [](std::string_view u) { return u.empty() || Folded(u) == "kpa"; }},
        {TValueRole::Throttle, {"throttle", "tps", "throttleposition", "throttlepercent"}, {"throttle", "tps"},
         [](std::string_view u) { return u.empty() || u == "%"; }},
        {TValueRole::O2, {"o2", "lefto2", "righto2", "o2sensor", "o2mv"}, {"o2"},
         [](std::string_view u) { return Folded(u) == "mv" || Folded(u) == "v"; }},
        {TValueRole::Battery, {"battery", "batteryvoltage", "batteryvolts", "ignitionvoltage", "systemvoltage"},
         {"battery"},
         [](std::string_view u) { return Folded(u) == "v"; }},
        {TValueRole::VehicleSpeed, {"vehiclespeed", "speed", "vss", "roadspeed"}, {"vehiclespeed"},
         [](std::string_view u) { return u.empty() || IsSpeed(u); }},
        {TValueRole::IntakeAir, {"intakeair", "iat", "mat", "intakeairtemp", "manifoldairtemp"}, {"intakeair"},
         [](std::string_view u) { return u.empty() || IsTemperature(u); }},
    };
    return rules;
}

// How well value `def` plays the role: lower is better; none when not at all.
std::optional<int> RoleScore(const TRoleRule &rule, const TValueDef &def)
{
    // A bit or a wrong unit rules the value out before its name counts, so a switch named like a
    // sensor is not taken for it.
    if (def.Kind == TValueKind::Bit || !rule.UnitFits(def.Unit))
        return std::nullopt;
    const std::string name = Folded(def.Name);
    // The place in the list is the score: "RPM" folds to "rpm" and scores 1 for engine speed.
    // Whole names come before the variant test, so "BatteryVolts" is accepted although "volts"
    // marks a variant.
    for (std::size_t k = 0; k < rule.Exact.size(); ++k)
        if (name == Folded(rule.Exact[k]))
            return static_cast<int>(k);
    for (const char *variant : Variants)
        if (name.find(variant) != std::string::npos)
            return std::nullopt;
    // The 100 keeps these matches behind the whole names, whose scores are small list positions:
    // "EngineSpeedRaw" scores 114, for its 14 letters.
    for (const char *part : rule.Contains)
        if (name.find(part) != std::string::npos)
            return 100 + static_cast<int>(name.size());   // the shortest such name: the plainest
    return std::nullopt;
}

// Unlike Folded this keeps blanks and "_", which the "_id" test in IsIdentifier depends on.
std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::optional<std::size_t> IndexOf(const TValues &values, std::string_view name)
{
    for (std::size_t i = 0; i < values.Size(); ++i)
        if (SameText(values.Defs()[i].Name, name))
            return i;
    return std::nullopt;
}

// "%XX" for what a section name or a field may not hold.
std::string Escaped(std::string_view text, std::string_view special)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        // Unsigned, so that bytes from 0x80 up are not taken for control characters and pass as
        // they are.
        const auto u = static_cast<unsigned char>(c);
        // "%" is escaped whatever `special` holds, or Unescaped could not tell it from an escape.
        // With "|" as special, "A|B" becomes "A%7CB".
        if (c == '%' || u < 0x20 || u == 0x7F || special.find(c) != std::string_view::npos) {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// Undoes Escaped. A "%" without two hex digits after it stays as it is, so a hand-written "50%" is
// read unchanged.
std::string Unescaped(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const auto digit = [](char c) -> int {
                if (c >= '0' && c <= '9')
                    return c - '0';
                if (c >= 'A' && c <= 'F')
                    return c - 'A' + 10;
                if (c >= 'a' && c <= 'f')
                    return c - 'a' + 10;
                return -1;
            };
            const int hi = digit(text[i + 1]), lo = digit(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                // Skips the two digits; the loop's own step passes the "%".
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Empty parts are kept, the last one too: "a||" gives "a" and two empty parts. The layout reader
// finds its fields by position and leaves meaning to the empty ones, so none may be dropped.
std::vector<std::string> Split(std::string_view text, char sep)
{
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(sep, from);
        parts.emplace_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos)
            return parts;
        from = at + 1;
    }
}

// Empty text is an unset field: none, with `ok` untouched. Text that is not wholly a finite number
// sets `ok` to false but still returns what was parsed, so the caller must look at `ok`. It is
// never set to true here, so one flag can gather several fields.
std::optional<double> NumberField(const std::string &text, bool &ok)
{
    if (text.empty())
        return std::nullopt;
    char *end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(v))
        ok = false;
    return v;
}

// Indexed by TGaugeStyle when a layout is written and turned back into it when read, so the order
// must be that of the enum. A changed name would make saved gauges with it unreadable.
constexpr const char *StyleNames[] = {"dial", "bar", "number", "lamp", "text"};

std::string NumberText(double v)
{
    return ValueText(v);   // reads back exactly
}

} // namespace

std::optional<std::size_t> FindRole(const TValues &values, TValueRole role)
{
    // The result is used without a test for the end, so each role asked for needs its rule in
    // RoleRules.
    const auto rule = std::find_if(RoleRules().begin(), RoleRules().end(),
                                   [role](const TRoleRule &r) { return r.Role == role; });
    std::optional<std::size_t> best;
    int bestScore = std::numeric_limits<int>::max();
    // Only a strictly lower score replaces the best, so of two equal matches the first in the
    // profile stays.
    for (std::size_t i = 0; i < values.Size(); ++i)
        if (const std::optional<int> score = RoleScore(*rule, values.Defs()[i]); score && *score < bestScore) {
            best = i;
            bestScore = *score;
        }
    return best;
}

// Starts from two pairs of roles, fills the gaps with other values and joins what is too little
// for two plots. At most two plots of two values come out, and none for a profile without usable
// values.
std::vector<std::vector<std::size_t>> DefaultPlotPicks(const TValues &values)
{
    std::vector<std::vector<std::size_t>> plots;
    std::vector<std::size_t> taken;
    for (const auto &pair : {std::pair(TValueRole::EngineSpeed, TValueRole::Throttle),
                             std::pair(TValueRole::Coolant, TValueRole::Map)}) {
        std::vector<std::size_t> plot;
        for (TValueRole role : {pair.first, pair.second})
            if (const auto i = FindRole(values, role)) {
                plot.push_back(*i);
                taken.push_back(*i);
            }
        // Added even when neither role was found, because the steps below use plots[0] and
        // plots[1] without asking.
        plots.push_back(plot);
    }
    // Fill each plot to two with the first numbers not shown yet.
    const auto fill = [&](bool bits) {
        // The first plot is filled before the second gets anything. `taken` covers both plots, so
        // a value is not added to one when the other shows it.
        for (auto &plot : plots)
            for (std::size_t i = 0; i < values.Size() && plot.size() < 2; ++i) {
                const TValueDef &def = values.Defs()[i];
                if ((def.Kind == TValueKind::Bit) != bits || IsIdentifier(def) ||
                    std::find(taken.begin(), taken.end(), i) != taken.end())
                    continue;
                plot.push_back(i);
                taken.push_back(i);
            }
    };
    fill(false);
    // Bits are a second pass, so they appear only where the numbers ran out.
    fill(true);
    // Two values in all share one plot.
    if (plots[0].size() + plots[1].size() <= 2) {
        plots[0].insert(plots[0].end(), plots[1].begin(), plots[1].end());
        plots[1].clear();
    }
    // Must come last, once nothing refers to the plots by position.
    std::erase_if(plots, [](const auto &plot) { return plot.empty(); });
    return plots;
}

// Each result is a factor, an offset and the unit to show: 100 °C times 1.8 plus 32 gives 212 °F,
// and 212 °F divided by 1.8 less 32 / 1.8 gives 100 °C. A unit that already suits the choice keeps
// the profile's spelling, and an unknown one passes through unchanged.
TUnitConversion ConvertUnit(std::string_view unit, const TUnitChoice &choice)
{
    const std::string u = Folded(unit);
    const bool celsius = choice.Temperature == TTemperatureUnit::Celsius;
    const bool kmh = choice.Speed == TSpeedUnit::Kmh;
    constexpr double Mile = 1.609344;
    if (u == "°c" || u == "degc")
        return celsius ? TUnitConversion{1, 0, std::string(unit)} : TUnitConversion{1.8, 32, "°F"};
    if (u == "°f" || u == "degf")
        return celsius ? TUnitConversion{1 / 1.8, -32 / 1.8, "°C"} : TUnitConversion{1, 0, std::string(unit)};
    if (u == "mph")
        return kmh ? TUnitConversion{Mile, 0, "km/h"} : TUnitConversion{1, 0, std::string(unit)};
    if (u == "km/h" || u == "kph" || u == "kmh")
        return kmh ? TUnitConversion{1, 0, std::string(unit)} : TUnitConversion{1 / Mile, 0, "mph"};
    // Distances have no choice of their own and follow the one for speed.
    if (u == "mi" || u == "miles")
        return kmh ? TUnitConversion{Mile, 0, "km"} : TUnitConversion{1, 0, std::string(unit)};
    if (u == "km")
        return kmh ? TUnitConversion{1, 0, std::string(unit)} : TUnitConversion{1 / Mile, 0, "mi"};
    return {1, 0, std::string(unit)};
}

// Goes by the unit after conversion, so a value shown in another unit gets that unit's places.
// None means that no fixed number of places suits, and ShowValue then leaves the length to
// ShownValue.
std::optional<int> DefaultDecimals(const TValueDef &def, std::string_view shownUnit)
{
    const std::string u = Folded(shownUnit);
    static const std::pair<const char *, int> ByUnit[] = {
        {"rpm", 0}, {"kpa", 0}, {"mv", 0},  {"steps", 0}, {"counts", 0}, {"mph", 0}, {"km/h", 0}, {"µs", 0},
        {"us", 0},  {"s", 0},   {"°c", 1},  {"°f", 1},    {"degc", 1},   {"degf", 1}, {"%", 1},   {"°", 1},
        {"deg", 1}, {"psi", 1}, {"g/s", 1}, {"mi", 1},    {"km", 1},     {"v", 2},   {"a", 2},    {"ms", 2}};
    for (const auto &[unit, decimals] : ByUnit)
        if (u == unit)
            return decimals;
    if (u.empty() && def.Formula.empty())
        return 0;   // raw counts
    return std::nullopt;
}

std::string FixedText(double v, int decimals)
{
    // Only NaN differs from itself, so this is the test for it.
    if (!std::isfinite(v))
        return v != v ? "--" : v > 0 ? "inf" : "-inf";
    decimals = std::clamp(decimals, 0, 6);
    // Numbers this large go to ShownValue, so the buffer below has to hold at most a sign, 15 or
    // 16 digits, a point and six places.
    if (std::abs(v) >= 1e15)
        return ShownValue(v);
    char buf[64];
    // Rounding happens here: -0.04 with one place is written as "-0.0", and the step below makes
    // it "0.0".
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    std::string text = buf;
    // No "-0" or "-0.0" for a small negative number rounded away.
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos)
        text.erase(0, 1);
    return text;
}

// The endings "Id" and "ID" are tested on the name as spelled, since in lower case "Fluid" would
// match as well. A unit or a formula marks a measured quantity, whatever the name.
bool IsIdentifier(const TValueDef &def)
{
    const std::string &n = def.Name;
    const std::string name = Lower(n);
    // "PromId", "CylinderId", "ECU_ID": not "Fluid" or "Valid".
    const bool idName = n.ends_with("Id") || n.ends_with("ID") || name == "id" || name.ends_with("_id");
    return def.Kind != TValueKind::Bit && def.Unit.empty() && def.Formula.empty() &&
           (idName || (def.Kind == TValueKind::Word && name.find("prom") != std::string::npos));
}

TGaugeStyle DefaultStyle(const TValueDef &def)
{
    if (def.Kind == TValueKind::Bit)
        return TGaugeStyle::Lamp;
    if (IsIdentifier(def))
        return TGaugeStyle::Text;
    return TGaugeStyle::Number;
}

TGauge DefaultGauge(const TValues &values, std::size_t index)
{
    const TValueDef &def = values.Defs().at(index);
    TGauge g;
    g.Name = def.Name;
    g.Style = DefaultStyle(def);
    // FindRole gives one value per role, so a second value with a fitting name keeps its plain
    // style. An empty result equals no index, so a role that nothing plays matches nothing.
    const auto is = [&](TValueRole role) { return FindRole(values, role) == index; };
    if (is(TValueRole::EngineSpeed) || is(TValueRole::VehicleSpeed)) {
        g.Style = TGaugeStyle::Dial;
        g.Size = is(TValueRole::EngineSpeed) ? 2 : 1;
    } else if (is(TValueRole::Coolant)) {
        g.Style = TGaugeStyle::Bar;
        const bool fahrenheit = Folded(def.Unit) == "°f" || Folded(def.Unit) == "degf";
        // The limits are in the profile's unit, as CheckBand compares before any conversion; 230
        // °F and 110 °C are the same temperature.
        g.High = fahrenheit ? 230.0 : 110.0;   // past where the fans should have caught it
    } else if (is(TValueRole::Map) || is(TValueRole::Throttle) || is(TValueRole::O2)) {
        g.Style = TGaugeStyle::Bar;
    } else if (is(TValueRole::Battery)) {
        g.Low = 11.5;    // not charging
        g.High = 15.5;   // overcharging
    }
    return g;
}

TDashLayout DefaultLayout(const TValues &values)
{
    TDashLayout layout;
    std::vector<std::size_t> picked;
    // The steps below overlap, so a value already placed is passed over and keeps its first
    // position.
    const auto add = [&](std::size_t i) {
        if (std::find(picked.begin(), picked.end(), i) != picked.end())
            return;
        picked.push_back(i);
        layout.Gauges.push_back(DefaultGauge(values, i));
    };
    // The order here is the order of the gauges in the layout.
    for (TValueRole role : {TValueRole::EngineSpeed, TValueRole::VehicleSpeed, TValueRole::Coolant, TValueRole::Map,
                            TValueRole::Throttle, TValueRole::O2, TValueRole::Battery, TValueRole::IntakeAir})
        if (const auto i = FindRole(values, role))
            add(*i);
    // A second O2 sensor beside the first (LeftO2 and RightO2).
    if (const auto first = FindRole(values, TValueRole::O2))
        for (std::size_t i = 0; i < values.Size(); ++i) {
            const std::string name = Lower(values.Defs()[i].Name);
            // The unit must match the first sensor's, so that a value that merely ends in "o2" but
            // measures something else stays out.
            if (i != *first && values.Defs()[i].Kind != TValueKind::Bit && name.ends_with("o2") &&
                values.Defs()[i].Unit == values.Defs()[*first].Unit)
                add(i);
        }
    // Six limits only this filling up; the roles above may already have given more. Bits and
    // identifiers are left for the user to add.
    for (std::size_t i = 0; i < values.Size() && layout.Gauges.size() < 6; ++i)
        if (values.Defs()[i].Kind != TValueKind::Bit && !IsIdentifier(values.Defs()[i]))
            add(i);
    return layout;
}

IniEntries LayoutEntries(const TDashLayout &layout)
{
    IniEntries entries;
    for (std::size_t k = 0; k < layout.Gauges.size(); ++k) {
        const TGauge &g = layout.Gauges[k];
        const auto number = [](const std::optional<double> &v) { return v ? NumberText(*v) : std::string(); };
        // Eight fields: name, style, size, decimals, low, high, colour and sound. An unset one
        // stays empty between its bars, so the positions hold; the reader needs all eight, and "|"
        // is escaped in the two free texts.
        std::string line = Escaped(g.Name, "|") + "|" + StyleNames[static_cast<int>(g.Style)] + "|" +
                           std::to_string(g.Size) + "|" + (g.Decimals ? std::to_string(*g.Decimals) : "") + "|" +
                           number(g.Low) + "|" + number(g.High) + "|" + Escaped(g.Colour, "|") + "|" +
                           (g.Sound ? "beep" : "");
        entries.emplace_back("Gauge" + std::to_string(k + 1), std::move(line));
    }
    // The reader takes an empty list for a profile without a layout and returns the default.
    // "Gauges" is no numbered key, so this entry makes the list non-empty and yet adds no gauge.
    if (entries.empty())
        entries.emplace_back("Gauges", "none");   // chosen empty, not a profile seen the first time
    return entries;
}

TDashLayout LayoutFromEntries(const IniEntries &entries, const TValues &values)
{
    if (entries.empty())
        return DefaultLayout(values);
    // In the order of their numbers, whatever the order in the file.
    std::vector<std::pair<long, std::string>> lines;
    for (const auto &[key, value] : entries) {
        const std::string k = Lower(key);
        // After "gauge" come one to nine digits and nothing else. The length limit keeps the
        // number within a 32-bit long, so that stol cannot throw.
        if (k.size() <= 5 || k.compare(0, 5, "gauge") != 0 ||
            k.find_first_not_of("0123456789", 5) != std::string::npos || k.size() > 14)
            continue;
        lines.emplace_back(std::stol(k.substr(5)), value);
    }
    // Stable, so "Gauge1" and "Gauge01" stay in file order and the first of them wins if both name
    // the same value.
    std::stable_sort(lines.begin(), lines.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    TDashLayout layout;
    for (const auto &[number, line] : lines) {
        const std::vector<std::string> f = Split(line, '|');
        if (f.size() < 8)
            continue;
        TGauge g;
        g.Name = Unescaped(f[0]);
        const std::optional<std::size_t> index = IndexOf(values, g.Name);
        // A value the profile no longer has loses its gauge, and the others stay.
        if (!index)
            continue;
        g.Name = values.Defs()[*index].Name;   // as the profile spells it
        // One gauge per value, the first one read. The names compare directly because both were
        // just replaced by the profile's spelling.
        if (std::any_of(layout.Gauges.begin(), layout.Gauges.end(),
                        [&](const TGauge &other) { return other.Name == g.Name; }))
            continue;
        const auto style = std::find(std::begin(StyleNames), std::end(StyleNames), Lower(f[1]));
        if (style == std::end(StyleNames))
            continue;
        g.Style = static_cast<TGaugeStyle>(style - std::begin(StyleNames));
        g.Size = f[2] == "2" ? 2 : 1;
        bool ok = true;
        // A number outside 0 to 6 or with a fraction leaves the default places. Text that is no
        // number also clears `ok`, and with it the band below.
        if (!f[3].empty()) {
            const std::optional<double> d = NumberField(f[3], ok);
            if (ok && d && *d >= 0 && *d <= 6 && *d == std::floor(*d))
                g.Decimals = static_cast<int>(*d);
        }
        g.Low = NumberField(f[4], ok);
        g.High = NumberField(f[5], ok);
        if (!ok)
            g.Low = g.High = std::nullopt;   // a band misread is no band rather than a wrong one
        g.Colour = Unescaped(f[6]);
        // An empty colour field means the colour a new gauge has.
        if (g.Colour.empty())
            g.Colour = TGauge{}.Colour;
        g.Sound = f[7] == "beep";
        layout.Gauges.push_back(std::move(g));
    }
    return layout;
}

// Brackets delimit a section heading, so those in the key are escaped: "a[b]" gives "LAYOUT
// a%5Bb%5D".
std::string LayoutSection(std::string_view profileKey) { return "LAYOUT " + Escaped(profileKey, "[]"); }

// None means that the gauge has no limits, Normal that it has and none is passed. The limits
// themselves are still normal: with High at 110, 110 is Normal and 110.1 is High. A value that is
// not finite gives no warning.
TBand CheckBand(const TGauge &gauge, double v)
{
    if (!gauge.Low && !gauge.High)
        return TBand::None;
    if (!std::isfinite(v))
        return TBand::Normal;
    if (gauge.Low && v < *gauge.Low)
        return TBand::Low;
    if (gauge.High && v > *gauge.High)
        return TBand::High;
    return TBand::Normal;
}

TShownValue ShowValue(const TValueDef &def, const TGauge &gauge, const TUnitChoice &units, std::optional<double> v)
{
    TShownValue out;
    // Done before the test for a missing value, so that "--" still appears with the right unit.
    const TUnitConversion conversion = ConvertUnit(def.Unit, units);
    out.Unit = conversion.Unit;
    if (!v || !std::isfinite(*v)) {
        out.Text = "--";
        return out;
    }
    if (gauge.Style == TGaugeStyle::Lamp && def.Kind == TValueKind::Bit) {
        out.Text = *v != 0 ? "on" : "off";
        out.Number = *v;
        // A lamp checks one limit only, and High goes first: with High at 0.5 an "on" is High and
        // an "off" Normal, whatever Low says.
        out.Band = gauge.High ? (*v > *gauge.High ? TBand::High : TBand::Normal)
                   : gauge.Low ? (*v < *gauge.Low ? TBand::Low : TBand::Normal)
                               : TBand::None;
        return out;
    }
    // Checked on the value before conversion, so the warning does not move when the user changes
    // the units shown.
    out.Band = CheckBand(gauge, *v);
    const double shown = conversion.To(*v);
    out.Number = shown;
    if (gauge.Style == TGaugeStyle::Text || IsIdentifier(def)) {
        // An identifier as it is read off a chip's label: whole, and in hex.
        if (shown == std::floor(shown) && shown >= 0 && shown < 4294967296.0) {
            char buf[40];
            // 7169 is shown as "7169 ($1C01)". The range test above lets only whole numbers below
            // 2 to the 32nd through, so the cast to an integer is exact.
            std::snprintf(buf, sizeof buf, "%.0f ($%llX)", shown, static_cast<unsigned long long>(shown));
            out.Text = buf;
        } else {
            out.Text = ShownValue(shown);
        }
        return out;
    }
    // The gauge's own setting goes first, then the usual places of the unit shown, then
    // ShownValue's own choice.
    const std::optional<int> decimals = gauge.Decimals ? gauge.Decimals : DefaultDecimals(def, conversion.Unit);
    out.Text = decimals ? FixedText(shown, *decimals) : ShownValue(shown);
    return out;
}

// The ends of a gauge's scale, in the profile's unit. Known roles have fixed ranges, so that their
// dials look alike from drive to drive; other values take the range of their formula or of the
// numbers seen.
std::pair<double, double> GaugeScale(const TValues &values, std::size_t index,
                                     std::optional<std::pair<double, double>> formula,
                                     std::optional<std::pair<double, double>> seen)
{
    const TValueDef &def = values.Defs().at(index);
    const auto is = [&](TValueRole role) { return FindRole(values, role) == index; };
    const bool fahrenheit = Folded(def.Unit) == "°f" || Folded(def.Unit) == "degf";
    const bool kmh = Folded(def.Unit) == "km/h" || Folded(def.Unit) == "kph";
    const bool millivolts = Folded(def.Unit) == "mv";
    if (is(TValueRole::EngineSpeed))
        return {0, 7000};
    if (is(TValueRole::VehicleSpeed))
        return {0, kmh ? 240.0 : 150.0};
    if (is(TValueRole::Coolant) || is(TValueRole::IntakeAir))
        return fahrenheit ? std::pair(-40.0, 300.0) : std::pair(-40.0, 150.0);
    if (is(TValueRole::Map))
        return {0, 105};
    if (is(TValueRole::Throttle))
        return {0, 100};
    if (is(TValueRole::O2))
        return millivolts ? std::pair(0.0, 1000.0) : std::pair(0.0, 1.0);
    if (is(TValueRole::Battery))
        return {8, 16};
    if (def.Kind == TValueKind::Bit)
        return {0, 1};
    // A byte uses its formula's range even when numbers were seen. For other kinds that range can
    // be far too wide: with a formula range of 0 to 65535 and 10 to 20 seen, the scale becomes 10
    // to 20.
    if (formula && formula->second > formula->first && (def.Kind == TValueKind::Byte || !seen))
        return *formula;
    if (seen && seen->second > seen->first)
        return *seen;
    // A value that has not changed would give a scale without width; 5 gives 4 to 6.
    if (seen)
        return {seen->first - 1, seen->first + 1};
    return {0, 1};
}

// True only at the step into a warning: Normal, High, High, Normal, High gives false, true, false,
// false, true. A jump from Low straight to High is not a new entry, as only warned or not is kept
// for each index.
bool TBandWatch::Entered(std::size_t index, TBand band)
{
    // Grows on demand, and an index not seen before counts as not warned, so a value whose first
    // band is Low or High is reported.
    if (index >= Warned.size())
        Warned.resize(index + 1, false);
    const bool warns = band == TBand::Low || band == TBand::High;
    const bool entered = warns && !Warned[index];
    Warned[index] = warns;
    return entered;
}
