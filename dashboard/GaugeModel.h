#pragma once
// The dashboard's own layout, free of Qt: which values stand as large
// gauges (dials, bars, numbers, lamps for on/off bits, text for raw
// identifiers such as a PROM id) in which order and size, each with its
// decimals and a warning band; the units a person reads (°C or °F, km/h or
// mph); the picks a new profile starts with, found by what the values mean
// rather than by one profile's names.
//
//   TDashLayout layout = DefaultLayout(values);            // a profile seen the first time
//   TShownValue shown = ShowValue(def, gauge, units, x);   // "1097", "rpm", warning or not
//   IniEntries saved = LayoutEntries(layout);              // kept per profile
//   layout = LayoutFromEntries(saved, values);             // names the profile no longer has dropped

#include "IniFile.h"
#include "Values.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a value means to a driver, found from its name and unit.
enum class TValueRole { EngineSpeed, Coolant, Map, Throttle, O2, Battery, VehicleSpeed, IntakeAir };

// The value of the profile that best plays `role`, if any: its name says so
// (EngineSpeed, EngineSpeedV8, Rpm; Coolant; MAP; Throttle; O2, LeftO2;
// Battery, IgnitionVoltage; VehicleSpeed; IntakeAir) and its unit fits;
// a plain name wins over a filtered, coarse, desired or start-up one.
std::optional<std::size_t> FindRole(const TValues &values, TValueRole role);

// The values two plots start with: engine speed and throttle, coolant and
// MAP, each found by meaning; where fewer are found, the first numbers of
// the profile fill up to four.
std::vector<std::vector<std::size_t>> DefaultPlotPicks(const TValues &values);

// ---- units -------------------------------------------------------------

enum class TTemperatureUnit { Celsius, Fahrenheit };
enum class TSpeedUnit { Kmh, Mph };

struct TUnitChoice {
    TTemperatureUnit Temperature = TTemperatureUnit::Celsius;
    TSpeedUnit Speed = TSpeedUnit::Kmh;
    bool operator==(const TUnitChoice &) const = default;
};

// A linear change of unit: shown = raw * Scale + Offset.
struct TUnitConversion {
    double Scale = 1;
    double Offset = 0;
    std::string Unit;   // the unit shown
    double To(double x) const { return x * Scale + Offset; }
    double From(double shown) const { return (shown - Offset) / Scale; }
};

// How a value in `unit` is shown under `choice`: temperatures (°C, °F) in the
// chosen one, speeds (mph, km/h) and distances (mi, km) by the speed's
// choice; any other unit as it is.
TUnitConversion ConvertUnit(std::string_view unit, const TUnitChoice &choice);

// The decimals a value is shown with when its gauge does not say: engine
// speed, pressures in kPa, mV, steps, counts and speeds whole; temperatures,
// percentages, degrees and psi one; volts, amperes and milliseconds two;
// a value of no unit whose formula is X whole; else none (ShownValue's own
// rounding).
std::optional<int> DefaultDecimals(const TValueDef &def, std::string_view shownUnit);

// `v` with `decimals` decimals ("1097", "13.80"), never "-0"; a number too
// large to write so in scientific form.
std::string FixedText(double v, int decimals);

// ---- gauges and the layout ----------------------------------------------

enum class TGaugeStyle { Dial, Bar, Number, Lamp, Text };

struct TGauge {
    std::string Name;                 // the value's name in the profile
    TGaugeStyle Style = TGaugeStyle::Number;
    int Size = 1;                     // 1 normal, 2 large (twice as wide and high)
    std::optional<int> Decimals;      // none: by unit (DefaultDecimals)
    // Warning band, in the profile's unit: the value warns below Low or
    // above High (a lamp: while it is on, when High is set).
    std::optional<double> Low, High;
    std::string Colour = "#d32f2f";   // the colour of a warning
    bool Sound = false;               // a beep when the warning begins
    bool operator==(const TGauge &) const = default;
};

struct TDashLayout {
    std::vector<TGauge> Gauges;
    bool operator==(const TDashLayout &) const = default;
};

// The style a value is shown in by default: on/off bits as lamps, raw
// identifiers (a name ending in "Id", a word of no unit and no formula) as
// text, others as numbers.
TGaugeStyle DefaultStyle(const TValueDef &def);
bool IsIdentifier(const TValueDef &def);

// A gauge for value `index` with the defaults of its meaning (dials for
// engine and vehicle speed, a warning band for coolant and the battery).
TGauge DefaultGauge(const TValues &values, std::size_t index);

// A profile seen the first time: engine speed, vehicle speed, coolant,
// MAP, throttle, the O2 sensors, battery and intake air as far as the
// profile has them; else its first six numbers.
TDashLayout DefaultLayout(const TValues &values);

// The layout as settings entries ("Gauge1", "Gauge2", ... in order) and
// back; entries naming a value the profile does not have, or that cannot
// be read, are dropped.  No entries at all read back as DefaultLayout.
IniEntries LayoutEntries(const TDashLayout &layout);
TDashLayout LayoutFromEntries(const IniEntries &entries, const TValues &values);

// The settings section of a profile's layout: "LAYOUT " and the profile's
// key (a stream's name, a file's path) with "%", "[", "]" and line breaks
// written as %XX.
std::string LayoutSection(std::string_view profileKey);

// ---- a value as a gauge shows it ----------------------------------------

enum class TBand { None, Normal, Low, High };

// Where `v` (in the profile's unit) stands against the gauge's band.
TBand CheckBand(const TGauge &gauge, double v);

struct TShownValue {
    std::string Text;     // "1097", "13.80", "on", "--"
    std::string Unit;     // the unit shown
    std::optional<double> Number;   // in the shown unit
    TBand Band = TBand::None;
};

// Value `def` under `gauge` and `units`, for the number `v` (none: "--").
TShownValue ShowValue(const TValueDef &def, const TGauge &gauge, const TUnitChoice &units, std::optional<double> v);

// The scale a dial or bar spans, in the profile's unit: the meaning's
// usual span (0-7000 rpm, -40-150 °C, 0-105 kPa, ...), else the formula's
// range (when it is given), else what was seen, else 0 to 1.
std::pair<double, double> GaugeScale(const TValues &values, std::size_t index,
                                     std::optional<std::pair<double, double>> formula,
                                     std::optional<std::pair<double, double>> seen);

// Which gauges have just begun to warn, for a beep once per warning rather
// than every refresh.
class TBandWatch {
public:
    // True when the gauge `index` warns now and did not at the last call.
    bool Entered(std::size_t index, TBand band);
    void Reset() { Warned.clear(); }

private:
    std::vector<bool> Warned;
};
