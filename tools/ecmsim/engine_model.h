// A running engine for the mode 1 data stream: a one-minute drive cycle
// (idle, pull away, cruise, slow down, idle) on an engine that warms up.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace ecmsim {

struct EngineState {
    double rpm;
    double coolantC;
    double intakeC;
    double throttlePct;
    double mapKpa;
    double batteryV;
    double speedKmh;
    double o2mV;
    double sparkDeg;
    double runSeconds;
    bool closedLoop;
};

// The engine `seconds` after the simulator started (it starts cold, running).
EngineState engineAt(double seconds);

inline constexpr std::size_t DataStreamBytes = 63;

// Byte layout of the 63-byte data stream (two-byte values high byte first):
//  0     reply counter, +1 per mode 1 reply
//  1-2   engine speed, rpm
//  3     coolant temperature, degrees C + 40
//  4     intake air temperature, degrees C + 40
//  5     throttle position, 0-255 for 0-100 %
//  6     manifold pressure, kPa
//  7     battery voltage, tenths of a volt
//  8     vehicle speed, km/h
//  9     oxygen sensor, mV / 4
//  10    spark advance, degrees
//  11-12 engine run time, seconds
//  13    status: bit 0 engine running, bit 1 closed loop, bit 2 chatter off
//  14-62 zero
std::array<std::uint8_t, DataStreamBytes> dataStream(const EngineState& engine, std::uint8_t counter,
                                                      bool chatterSilenced);

// What a data stream tells a reader, in the units of the layout above: the
// model's values as the encoding rounded them, one per field below.
struct StreamField {
    std::string_view name;
    double (*value)(std::span<const std::uint8_t, DataStreamBytes> stream);
};
// Counter, EngineSpeed, Coolant, IntakeAir, Throttle, MAP, Battery, Speed, O2,
// Spark, RunTime, Running, ClosedLoop, ChatterOff.
std::span<const StreamField> streamFields();

}  // namespace ecmsim
