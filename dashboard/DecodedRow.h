#pragma once
// One passed reply as the dashboard's views see it: where it stands on the
// time line, which message it answered, its data, its values and whether it
// carries trouble codes.  Live runs and logs played back make the same rows
// from the same decoding.

#include "Codes.h"
#include "Values.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

struct TDecodedRow {
    double At = 0;                    // seconds since Connect, or the reply's number in a log
    uint8_t Mode = 0;
    std::optional<uint8_t> Message;   // the request's message; none when it named none
    std::vector<uint8_t> Data;        // the reply's data bytes (trouble codes are read from them)
    TValueRow Values;                 // as TValues::Decode gives them
    std::vector<bool> Carried;        // per value: the reply matched it (so none there means no number)
    bool HasValues = false;           // some value matched (a row of values, as a CSV row)
    bool HasCodes = false;            // the reply carries the bit of some trouble code
};

// Decodes passed replies into rows with the profile's values and codes.
class TRowDecoder {
public:
    explicit TRowDecoder(TValues values, TCodes codes = {});

    const TValues &Values() const { return Named; }
    const TCodes &Codes() const { return Troubles; }

    // The row of a reply of `mode` answering a request for `message`, at
    // `at`; false (and `row` unspecified) when the reply carries no value
    // and no code.
    bool Decode(double at, uint8_t mode, std::optional<uint8_t> message, std::span<const uint8_t> data,
                TDecodedRow &row) const;

private:
    TValues Named;
    TCodes Troubles;
    mutable std::vector<std::size_t> SetCodes;
};
