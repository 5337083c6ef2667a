// The engine model's quantities by the names and units profiles give them.
#include "quantities.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ecmsim;

TEST(Quantities, FoundByNameInTheProfilesUnit)
{
    // One snapshot of the engine serves every case, so the wanted values below are worked out from
    // the same state that q->at(e) reads.
    const EngineState e = engineAt(30);  // cruising, warm
    struct Case {
        const char* name;
        const char* unit;
        double want;
    };
    // An empty unit asks for the value as the model holds it. RunTime is cut to whole seconds
    // before the change to ms, so 30.7 s would give 30000. ReferencePeriod is 15000 / rpm in ms,
    // so 2000 rpm gives 7.5 ms or 7500 µs.
    const Case cases[] = {
        {"EngineSpeed", "rpm", e.rpm},
        {"engine_speed", "", e.rpm},
        {"Coolant", "°C", e.coolantC},
        {"Coolant", "deg F", e.coolantC * 1.8 + 32},
        {"CoolantFiltered", "°F", e.coolantC * 1.8 + 32},
        {"VehicleSpeed", "mph", e.speedKmh / 1.609344},
        {"Speed", "kph", e.speedKmh},
        {"MAP", "psi", e.mapKpa / 6.894757},
        {"RunTime", "ms", std::floor(e.runSeconds) * 1000},
        {"ReferencePeriod", "µs", 15000 / e.rpm * 1000},
        {"IacPosition", "steps", 60},
        {"CommandedGear", "", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " in " + c.unit);
        const auto q = quantityFor(c.name, c.unit);
        ASSERT_TRUE(q);
        // The tolerance grows with the wanted value but never falls below 1e-9, so a wanted value
        // near zero still has some room.
        EXPECT_NEAR(q->at(e), c.want, 1e-9 * std::max(1.0, std::abs(c.want)));
    }
}

TEST(Quantities, NoneForAnUnknownNameOrAUnitThatDoesNotConvert)
{
    EXPECT_FALSE(quantityFor("Flux", ""));
    // This name and the two below are found in the test above, so it is the unit that gets them
    // refused.
    EXPECT_FALSE(quantityFor("EngineSpeed", "°C"));
    EXPECT_FALSE(quantityFor("Coolant", "psi"));
    EXPECT_FALSE(quantityFor("VehicleSpeed", "s"));
}
