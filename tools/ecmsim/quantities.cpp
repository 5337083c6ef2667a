/*
 * Turns a value's name and display unit into a function pointer with a scale and offset.
 * quantityFor reduces the name to a key, scans the entries in order and hands the first match to
 * convert, which compares the two units and works out the numbers, or gives nothing. No value is
 * computed during the lookup: that happens when Quantity::at calls the entry's function with an
 * EngineState. Helpers such as gear, standing and converterLocked serve several entries, so that
 * related values agree for the same state. Nothing here changes at run time, so a value depends
 * only on the state passed in.
 */
#include "quantities.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>
#include <string>

namespace ecmsim {

namespace {

// Used twice, for the mph row of the factors and for the rpm per mph ratio, so that the two agree.
constexpr double KmPerMile = 1.609344;

// A sine between -1 and 1 that repeats each `period` seconds, which must not be zero; `phase` is
// in radians. The right O2 and right integrator entries pass the same period and phase with
// opposite signs, so the integrator falls as the sensor voltage rises: at the crest, 850 mV goes
// with 120.
double wave(double seconds, double period, double phase = 0)
{
    // With a period of 40, 10 seconds is a quarter turn and gives 1, so the left block learn reads
    // 128 + 3 = 131 there.
    return std::sin(2 * std::numbers::pi * seconds / period + phase);
}

// Both conditions must hold: rolling with the throttle closed is not standing, nor is opening the
// throttle before the car moves. The idle cell, IAC position, canister purge and park/neutral
// entries all go by this one test, so they change together.
bool standing(const EngineState& e)
{
    return e.speedKmh < 0.5 && e.throttlePct < 0.5;
}

// The automatic's gear, 1 to 4, by road speed; first while standing.
int gear(const EngineState& e)
{
    // Each limit belongs to the higher gear: 20 km/h is already second and 65 is fourth. There is
    // no memory of the last gear, so a speed wavering about a limit changes gear each time it
    // crosses. The shift solenoid entries decode this number: A and B on in first, B alone in
    // second, neither in third, A alone in fourth.
    if (e.speedKmh < 20)
        return 1;
    if (e.speedKmh < 40)
        return 2;
    if (e.speedKmh < 65)
        return 3;
    return 4;
}

// The converter clutch locks in top gear at a steady light throttle.
bool converterLocked(const EngineState& e)
{
    // Both throttle limits are exclusive, so exactly 5 % or 35 % leaves the clutch open. The duty,
    // slip and enable entries share this result: locked gives 100 %, 15 rpm and 1, open gives 0 %,
    // 80 rpm and 0.
    return gear(e) == 4 && e.throttlePct > 5 && e.throttlePct < 35;
}

// A 5.7 L engine's air mass flow: displacement each second revolution at
// the manifold's density, 85 % filled.
double airflowGs(const EngineState& e)
{
    // The ideal gas law with dry air's gas constant, 287.05 J/(kg K), which needs pascals and
    // kelvins, hence the factor 1000 and the 273.15. At 100 kPa and 20 °C this is about 1.19
    // kg/m3.
    const double density = e.mapKpa * 1000 / (287.05 * (e.intakeC + 273.15));  // kg/m3
    // rpm / 120 is the number of filled displacements per second, and the last 1000 turns
    // kilograms into grams. At 2400 rpm with the density above: 20 * 0.0057 * 1.19 * 0.85 * 1000,
    // about 115 g/s.
    return e.rpm / 120 * 5.7e-3 * density * 0.85 * 1000;
}

// The GM manifold and baro sensors: kPa = (counts + 28.06) / 2.71, counts = 255 V / 5.
double pressureSensorVolts(double kpa)
{
    // The formula above solved for the counts, then scaled to volts. 100 kPa gives 242.94 counts,
    // or about 4.76 V, and 0 V lies near 10.35 kPa. The result is neither rounded to whole counts
    // nor clamped.
    return (kpa * 2.71 - 28.06) * 5 / 255;
}

// Flags share the value signature of the measured quantities, which returns double, so on and off
// become 1 and 0.
double b(bool on)
{
    return on ? 1 : 0;
}

// Chooses how convert may change the unit. Temperature has its own case because it needs an
// offset, while Speed, Pressure and Time go through the factors. None has no factors: such a value
// is given only as it is, so a line pressure kept in psi cannot be had in kPa.
enum class Dim { None, Temperature, Speed, Pressure, Time };

// One quantity with all the names it answers to. Names are compared through lower, so variants in
// case, spaces or underscores need no entry of their own. If a name stood in two entries, the
// earlier one would win.
struct Entry {
    std::initializer_list<std::string_view> names;
    // Written for reading and normalised by unitKey before any comparison. Empty marks counts and
    // flags, which are given unscaled whatever unit is asked for.
    std::string_view unit;  // the model's unit
    Dim dim;
    // A plain function pointer, so a lambda put here must capture nothing; everything it needs has
    // to come from the EngineState or a constant.
    double (*value)(const EngineState&);
};

// clang-format off
const Entry entries[] = {
    // Engine
    {{"EngineSpeed", "RPM", "EngineRpm", "EngineSpeedCoarse", "EngineSpeedFiltered"}, "rpm", Dim::None, [](const EngineState& e) { return e.rpm; }},
    {{"DesiredIdle", "DesiredIdleSpeed", "IdleTarget"}, "rpm", Dim::None,
     [](const EngineState& e) { return 750 + std::max(0.0, 60 - e.coolantC) * 4; }},
    {{"Coolant", "CoolantTemp", "CoolantTemperature", "CoolantFiltered"}, "°C", Dim::Temperature,
     [](const EngineState& e) { return e.coolantC; }},
    {{"IntakeAir", "MAT", "IntakeAirTemp", "ManifoldAirTemp"}, "°C", Dim::Temperature,
     [](const EngineState& e) { return e.intakeC; }},
    {{"MAP", "ManifoldPressure"}, "kPa", Dim::Pressure, [](const EngineState& e) { return e.mapKpa; }},
    {{"MAPVolts", "MAPSensor", "ManifoldPressureVolts"}, "V", Dim::None,
     [](const EngineState& e) { return pressureSensorVolts(e.mapKpa); }},
    {{"Baro", "Barometer", "BaroPressure"}, "kPa", Dim::Pressure, [](const EngineState&) { return 100.0; }},
    {{"BaroVolts", "BaroSensor"}, "V", Dim::None, [](const EngineState&) { return pressureSensorVolts(100); }},
    {{"Throttle", "ThrottlePosition", "TPS"}, "%", Dim::None, [](const EngineState& e) { return e.throttlePct; }},
    {{"ThrottleVolts", "TPSVolts", "ThrottleSensor", "TransThrottleVolts"}, "V", Dim::None,
     [](const EngineState& e) { return 0.5 + e.throttlePct * 0.04; }},
    {{"ThrottleCounts", "ThrottleAD"}, "", Dim::None,
     [](const EngineState& e) { return (0.5 + e.throttlePct * 0.04) * 51; }},
    {{"Battery", "IgnitionVoltage", "SystemVoltage", "Voltage", "TransIgnitionVoltage"}, "V", Dim::None,
     [](const EngineState& e) { return e.batteryV; }},
    {{"O2", "LeftO2", "O2Left"}, "mV", Dim::None, [](const EngineState& e) { return e.o2mV; }},
    {{"RightO2", "O2Right"}, "mV", Dim::None,
     [](const EngineState& e) { return e.closedLoop ? 450 + 400 * wave(e.runSeconds, 1 / 1.5, 1.3) : 450; }},
    {{"Spark", "SparkAdvance"}, "°", Dim::None, [](const EngineState& e) { return e.sparkDeg; }},
    {{"KnockRetard"}, "°", Dim::None, [](const EngineState&) { return 0.0; }},
    // Between two ignition references: four a revolution of the V8.
    {{"ReferencePeriod"}, "ms", Dim::Time, [](const EngineState& e) { return 15000 / std::max(e.rpm, 1.0); }},
    {{"KnockCounts", "KnockCount"}, "", Dim::None,
     [](const EngineState& e) { return std::floor(e.runSeconds / 7); }},
    // Counted in whole seconds, as the module's clock does.
    {{"RunTime", "EngineRunTime"}, "s", Dim::Time, [](const EngineState& e) { return std::floor(e.runSeconds); }},
    {{"Speed", "VehicleSpeed", "VehicleSpeedFiltered"}, "km/h", Dim::Speed, [](const EngineState& e) { return e.speedKmh; }},
    {{"Airflow", "MassAirflow", "MAF"}, "g/s", Dim::None, airflowGs},
    {{"PulseWidthLeft", "LeftPulseWidth", "BasePulseWidthLeft"}, "ms", Dim::None,
     [](const EngineState& e) { return 1.5 + e.mapKpa * 0.06; }},
    {{"PulseWidthRight", "RightPulseWidth", "BasePulseWidthRight"}, "ms", Dim::None,
     [](const EngineState& e) { return 1.5 + e.mapKpa * 0.06; }},
    {{"BlockLearnCell", "BLMCell"}, "", Dim::None,
     [](const EngineState& e) { return standing(e) ? 16.0 : std::min(15.0, std::floor(e.rpm / 400)); }},
    {{"BlockLearnLeft", "LeftBLM", "BLMLeft"}, "", Dim::None,
     [](const EngineState& e) { return e.closedLoop ? 128 + 3 * wave(e.runSeconds, 40) : 128; }},
    {{"BlockLearnRight", "RightBLM", "BLMRight"}, "", Dim::None,
     [](const EngineState& e) { return e.closedLoop ? 127 + 2 * wave(e.runSeconds, 50) : 128; }},
    {{"IntegratorLeft", "LeftIntegrator", "CorrectionLeft"}, "", Dim::None,
     [](const EngineState& e) { return e.closedLoop ? 128 - 8 * wave(e.runSeconds, 1 / 1.5) : 128; }},
    {{"IntegratorRight", "RightIntegrator", "CorrectionRight"}, "", Dim::None,
     [](const EngineState& e) { return e.closedLoop ? 128 - 8 * wave(e.runSeconds, 1 / 1.5, 1.3) : 128; }},
    {{"IdleAirControl", "IAC", "IACPosition"}, "", Dim::None,
     [](const EngineState& e) { return standing(e) ? 30 + std::max(0.0, 60 - e.coolantC) / 2 : 60.0; }},
    {{"IACMinimum", "IACMinPosition"}, "", Dim::None, [](const EngineState&) { return 20.0; }},
    {{"CanisterPurge", "CanisterPurgeDuty", "CCPDuty", "PurgeDutyCycle"}, "%", Dim::None,
     [](const EngineState& e) { return e.closedLoop && !standing(e) ? 30.0 : 0.0; }},
    {{"EGRDuty", "EGR", "EgrDutyCycle"}, "%", Dim::None,
     [](const EngineState& e) { return gear(e) == 4 && e.throttlePct > 5 ? 25.0 : 0.0; }},
    {{"RpmVariation", "RPMVariation"}, "%", Dim::None, [](const EngineState&) { return 1.5; }},
    // The cylinder firing now, 1 to 8, four a revolution.
    {{"CylinderId", "Cylinder"}, "", Dim::None,
     [](const EngineState& e) { return std::fmod(std::floor(e.runSeconds * e.rpm / 60 * 4), 8) + 1; }},
    {{"EngineToVehicleSpeedRatio", "SpeedRatio"}, "", Dim::None,
     [](const EngineState& e) { return e.speedKmh > 1 ? e.rpm / (e.speedKmh / KmPerMile) : 0.0; }},
    {{"EvaporatorTemp", "ACEvaporator"}, "°C", Dim::Temperature, [](const EngineState&) { return 10.0; }},
    {{"ACPressure"}, "psi", Dim::None, [](const EngineState&) { return 80.0; }},
    // Transmission
    {{"Gear", "CommandedGear"}, "", Dim::None, [](const EngineState& e) { return double(gear(e)); }},
    {{"TransTemp", "TransmissionTemp", "TransFluidTemp"}, "°C", Dim::Temperature,
     [](const EngineState& e) { return 20 + 60 * (1 - std::exp(-e.runSeconds / 300)); }},
    {{"OutputSpeed", "TransOutputSpeed"}, "rpm", Dim::None,
     [](const EngineState& e) { return e.speedKmh * 26.9; }},
    {{"LinePressure", "TorqueSignalPressure"}, "psi", Dim::None,
     [](const EngineState& e) { return 60 + e.throttlePct; }},
    {{"ForceMotorCurrent", "ForceMotorReference"}, "A", Dim::None,
     [](const EngineState& e) { return 1.1 - e.throttlePct * 0.008; }},
    {{"ForceMotorActual"}, "A", Dim::None, [](const EngineState& e) { return 1.1 - e.throttlePct * 0.008; }},
    {{"ForceMotorDuty", "ForceMotorDutyCycle"}, "%", Dim::None, [](const EngineState& e) { return 40 + e.throttlePct / 4; }},
    {{"TCCDuty", "ConverterClutchDuty", "TccDutyCycle"}, "%", Dim::None,
     [](const EngineState& e) { return converterLocked(e) ? 100.0 : 0.0; }},
    {{"TCCSlip", "Slip"}, "rpm", Dim::None, [](const EngineState& e) { return converterLocked(e) ? 15.0 : 80.0; }},
    {{"ShiftTime12"}, "s", Dim::Time, [](const EngineState&) { return 0.6; }},
    {{"ShiftTime23"}, "s", Dim::Time, [](const EngineState&) { return 0.65; }},
    // Flags
    {{"ClosedLoop"}, "", Dim::None, [](const EngineState& e) { return b(e.closedLoop); }},
    {{"LeftO2Ready", "O2ReadyLeft"}, "", Dim::None, [](const EngineState& e) { return b(e.closedLoop); }},
    {{"RightO2Ready", "O2ReadyRight"}, "", Dim::None, [](const EngineState& e) { return b(e.closedLoop); }},
    {{"LearnEnabled"}, "", Dim::None, [](const EngineState& e) { return b(e.closedLoop); }},
    {{"CleanCanister", "CanisterPurgeActive"}, "", Dim::None,
     [](const EngineState& e) { return b(e.closedLoop && !standing(e)); }},
    {{"PowerEnrichment"}, "", Dim::None, [](const EngineState& e) { return b(e.throttlePct > 70); }},
    {{"ParkNeutral", "ParkNeutralSwitch", "RangeParkNeutral"}, "", Dim::None,
     [](const EngineState& e) { return b(standing(e)); }},
    {{"RangeDrive4", "Drive4"}, "", Dim::None, [](const EngineState& e) { return b(!standing(e)); }},
    {{"CruiseActive"}, "", Dim::None,
     [](const EngineState& e) { return b(gear(e) == 4 && std::abs(e.throttlePct - 20) < 0.5); }},
    {{"TCCEnable", "TCCControl", "TCCEngaged"}, "", Dim::None,
     [](const EngineState& e) { return b(converterLocked(e)); }},
    {{"ShiftA", "ShiftASolenoid", "ShiftSolenoidA"}, "", Dim::None,
     [](const EngineState& e) { return b(gear(e) == 1 || gear(e) == 4); }},
    {{"ShiftB", "ShiftBSolenoid", "ShiftSolenoidB"}, "", Dim::None,
     [](const EngineState& e) { return b(gear(e) == 1 || gear(e) == 2); }},
    {{"AirPump", "AIRPump"}, "", Dim::None,
     [](const EngineState& e) { return b(e.coolantC < 40 && e.runSeconds < 90); }},
    {{"PowertrainInMotion", "InMotion"}, "", Dim::None, [](const EngineState& e) { return b(e.speedKmh > 0.5); }},
    {{"NormalPattern", "NormalPatternRequested"}, "", Dim::None, [](const EngineState&) { return 1.0; }},
    {{"Running", "EngineRunning"}, "", Dim::None, [](const EngineState&) { return 1.0; }},
};
// clang-format on

std::string lower(std::string_view text)
{
    // Drops spaces and underscores as well as case: "Coolant_Temp" and "coolant temp" both become
    // "coolanttemp". The cast to unsigned char is needed because tolower is undefined for negative
    // values, which the UTF-8 bytes of "°" or "µ" can be where char is signed.
    std::string s;
    for (char c : text)
        if (c != ' ' && c != '_')
            s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A unit as written, compared loosely: "°C", "deg C" and "C" alike.
std::string unitKey(std::string_view unit)
{
    std::string s = lower(unit);
    // Runs after lower, so "deg C" arrives as "degc" and leaves as "c", the same as "°C". A lone
    // "°" or "deg" becomes empty, which convert treats as no unit.
    for (std::string_view drop : {"°", "deg"})
        if (s.starts_with(drop))
            s.erase(0, drop.size());
    // Other spellings are folded into the one the factors use; a new synonym belongs here or needs
    // its own row there.
    if (s == "kph")
        s = "km/h";
    if (s == "sec" || s == "seconds")
        s = "s";
    return s;
}

// How much of the dimension's first unit one of each unit is.
struct UnitFactor {
    Dim dim;
    std::string_view unit;  // as unitKey writes it
    double factor;
};
// Within a dimension all factors must refer to the same first unit, since convert divides one by
// another. Units must be spelled as unitKey leaves them, in lower case, or they never match: hence
// "kpa".
const UnitFactor factors[] = {
    {Dim::Time, "s", 1},        {Dim::Time, "ms", 1e-3},    {Dim::Time, "µs", 1e-6}, {Dim::Time, "us", 1e-6},
    {Dim::Speed, "km/h", 1},    {Dim::Speed, "mph", KmPerMile},
    {Dim::Pressure, "kpa", 1},  {Dim::Pressure, "psi", 6.894757},
};

// The dimension must match as well as the unit, so a time asked for in psi finds nothing.
std::optional<double> factorOf(Dim dim, const std::string& unit)
{
    for (const UnitFactor& f : factors)
        if (f.dim == dim && f.unit == unit)
            return f.factor;
    return std::nullopt;
}

// From the model's unit into the profile's; none when they do not convert.
std::optional<Quantity> convert(const Entry& entry, std::string_view unit)
{
    const std::string from = unitKey(entry.unit);
    const std::string to = unitKey(unit);
    // An empty unit on either side means there is nothing to convert, and the value goes out with
    // the default scale 1 and offset 0.
    if (from == to || to.empty() || from.empty())
        return Quantity{entry.value};
    // The only conversion with an offset: 90 °C becomes 90 * 1.8 + 32 = 194 °F.
    if (entry.dim == Dim::Temperature && from == "c" && to == "f")
        return Quantity{entry.value, 1.8, 32};
    // Dividing the factors goes through the dimension's first unit. For 100 km/h in mph, 1 /
    // 1.609344 is about 0.621, which gives 62.1; for milliseconds in seconds, 0.001 / 1 is the
    // scale.
    const auto a = factorOf(entry.dim, from), b = factorOf(entry.dim, to);
    if (entry.dim != Dim::None && a && b)
        return Quantity{entry.value, *a / *b, 0};
    return std::nullopt;
}

}  // namespace

// The result holds only a function pointer and two numbers, so a caller can look a name up once
// and evaluate it for many states. An unknown name and an impossible unit both give none and
// cannot be told apart.
std::optional<Quantity> quantityFor(std::string_view name, std::string_view unit)
{
    const std::string key = lower(name);
    // The first entry with the name settles the answer: if its unit does not convert, no later
    // entry is tried.
    for (const Entry& entry : entries)
        for (std::string_view n : entry.names)
            if (lower(n) == key)
                return convert(entry, unit);
    return std::nullopt;
}

}  // namespace ecmsim
