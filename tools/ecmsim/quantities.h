// What the engine model gives for a stream profile's named values: each
// quantity the model has, found by the name the profiles give it, in the
// unit the profile shows it in.
#pragma once

#include "engine_model.h"

#include <optional>
#include <string_view>

namespace ecmsim {

struct Quantity {
    double (*value)(const EngineState&);  // in the model's own unit
    double scale = 1;                     // into the profile's unit: value * scale + offset
    double offset = 0;

    double at(const EngineState& e) const { return value(e) * scale + offset; }
};

// The model's quantity for a value named `name` (letter case ignored) shown
// in `unit`; none when the model has no such quantity, or cannot give it in
// that unit.
std::optional<Quantity> quantityFor(std::string_view name, std::string_view unit);

}  // namespace ecmsim
