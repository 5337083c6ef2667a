/*
 * Computes the engine's state purely from the elapsed time, packs it into the bytes of the data
 * stream, and offers a table of functions that unpack them again. No state is kept between calls,
 * so the same time gives the same engine. The encoder and the table must change together, because
 * each entry undoes one encoding by its byte position and scale.
 */
#include "engine_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ecmsim {

namespace {

double lerp(double from, double to, double fraction)
{
    return from + (to - from) * fraction;
}

// Rounds first and then limits, so -3 becomes 0 and 300 becomes 255 instead of wrapping around.
std::uint8_t clampByte(double value)
{
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

struct Drive {
    double rpm, throttlePct, speedKmh;
};

// Where the driver is within the one-minute cycle.
Drive driveAt(double t)
{
    // At t = 130 the cycle position is 10, where pulling away begins. The wobble's 3-second period
    // divides 60, so it runs on smoothly from one cycle to the next.
    const double c = std::fmod(t, 60.0);
    const double idleWobble = 20.0 * std::sin(2 * std::numbers::pi * t / 3.0);
    if (c < 10)
        return {780 + idleWobble, 0, 0};
    if (c < 25) {
        // Halfway, at c = 17.5, f is 0.5: 1950 rpm, 27.5 % throttle and 40 km/h.
        const double f = (c - 10) / 15;
        return {lerp(900, 3000, f), lerp(15, 40, f), lerp(0, 80, f)};
    }
    if (c < 45)
        return {2200 + 30 * std::sin(t), 20, 80};
    if (c < 55) {
        const double f = (c - 45) / 10;
        return {lerp(2200, 850, f), 0, lerp(80, 0, f)};
    }
    return {780 + idleWobble, 0, 0};
}

}  // namespace

EngineState engineAt(double seconds)
{
    const double t = std::max(seconds, 0.0);
    const Drive drive = driveAt(t);
    EngineState e{};
    e.rpm = drive.rpm;
    e.throttlePct = drive.throttlePct;
    e.speedKmh = drive.speedKmh;
    // Coolant rises from 20 towards 90 degrees with a time constant of 120 seconds. It passes 70,
    // the closed-loop threshold below, after about 150 seconds.
    e.coolantC = 20 + 70 * (1 - std::exp(-t / 120));
    e.intakeC = 25 + 3 * std::sin(2 * std::numbers::pi * t / 90);
    e.mapKpa = 30 + 0.7 * e.throttlePct + e.rpm / 200;
    e.batteryV = 13.8 + 0.1 * std::sin(2 * std::numbers::pi * t / 7);
    e.closedLoop = e.coolantC >= 70;
    // A warm engine's lambda control swings the sensor rich and lean.
    e.o2mV = e.closedLoop ? 450 + 400 * std::sin(2 * std::numbers::pi * t * 1.5) : 450;
    e.sparkDeg = 10 + e.rpm / 200;
    e.runSeconds = t;
    return e;
}

std::array<std::uint8_t, DataStreamBytes> dataStream(const EngineState& e, std::uint8_t counter,
                                                      bool chatterSilenced)
{
    std::array<std::uint8_t, DataStreamBytes> d{};
    // Limited before the cast, since a negative number would wrap to a huge unsigned one; 65535 is
    // the most two bytes hold. The run time below is cut to whole seconds, not rounded.
    const auto rpm = static_cast<unsigned>(std::clamp(std::lround(e.rpm), 0L, 65535L));
    const auto run = static_cast<unsigned>(std::clamp(static_cast<long>(e.runSeconds), 0L, 65535L));
    d[0] = counter;
    d[1] = static_cast<std::uint8_t>(rpm >> 8);
    d[2] = static_cast<std::uint8_t>(rpm & 0xFF);
    d[3] = clampByte(e.coolantC + 40);
    d[4] = clampByte(e.intakeC + 40);
    // 40 % throttle is stored as 102, and 100 % as 255.
    d[5] = clampByte(e.throttlePct * 2.55);
    d[6] = clampByte(e.mapKpa);
    d[7] = clampByte(e.batteryV * 10);
    d[8] = clampByte(e.speedKmh);
    // Steps of 4 mV lose detail: the open-loop 450 mV gives 112.5, is stored as 113 and reads back
    // as 452.
    d[9] = clampByte(e.o2mV / 4);
    d[10] = clampByte(e.sparkDeg);
    d[11] = static_cast<std::uint8_t>(run >> 8);
    d[12] = static_cast<std::uint8_t>(run & 0xFF);
    d[13] = static_cast<std::uint8_t>(0x01 | (e.closedLoop ? 0x02 : 0) | (chatterSilenced ? 0x04 : 0));
    return d;
}

namespace {

using Stream = std::span<const std::uint8_t, DataStreamBytes>;

// Bytes $0B and $B8 give 11 * 256 + 184 = 3000.
double word(Stream d, std::size_t high)
{
    return d[high] * 256 + d[high + 1];
}

double bit(Stream d, std::size_t at, unsigned which)
{
    return (d[at] >> which) & 1;
}

// The inverse of each encoding in dataStream.
const StreamField fields[] = {
    {"Counter", [](Stream d) -> double { return d[0]; }},
    {"EngineSpeed", [](Stream d) { return word(d, 1); }},
    {"Coolant", [](Stream d) { return d[3] - 40.0; }},
    {"IntakeAir", [](Stream d) { return d[4] - 40.0; }},
    {"Throttle", [](Stream d) { return d[5] / 2.55; }},
    {"MAP", [](Stream d) -> double { return d[6]; }},
    {"Battery", [](Stream d) { return d[7] / 10.0; }},
    {"Speed", [](Stream d) -> double { return d[8]; }},
    {"O2", [](Stream d) { return d[9] * 4.0; }},
    {"Spark", [](Stream d) -> double { return d[10]; }},
    {"RunTime", [](Stream d) { return word(d, 11); }},
    {"Running", [](Stream d) { return bit(d, 13, 0); }},
    {"ClosedLoop", [](Stream d) { return bit(d, 13, 1); }},
    {"ChatterOff", [](Stream d) { return bit(d, 13, 2); }},
};

}  // namespace

// The table has static storage, so the span stays valid after the call. Its lambdas must return
// exactly double to convert to the function pointer, which is why entries that yield a bare byte
// spell out the return type.
std::span<const StreamField> streamFields()
{
    return fields;
}

}  // namespace ecmsim
