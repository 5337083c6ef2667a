// The profile's named values during a run: decoded from each passed
// exchange and sent where the options ask (CSV rows, text lines, the rows
// below the watch grid).
#pragma once

#include "Aldl.h"
#include "LinkHealth.h"
#include "ValueOutput.h"
#include "Values.h"

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace brivano_run {

class CodeOutputs;

class ValueOutputs {
public:
    using Clock = std::chrono::steady_clock;

    // `start`: the moment the seconds of every row count from.
    ValueOutputs(TValues values, Clock::time_point start);

    const TValues &values() const { return values_; }
    // The trouble codes for a last CSV column, observed before this (set
    // before csvTo), or none.
    void codesFrom(const CodeOutputs *codes) { codes_ = codes; }
    // Each row into an open CSV file (its heading is written here), or none.
    // Throws std::runtime_error when the heading cannot be written.
    void csvTo(TCsvFile *csv);
    // Each row as a text line on `out`, or none.
    void linesTo(std::ostream *out) { lines_ = out; }

    // A passed exchange (a reply with a header; chatter packets carry no
    // mode and are left out).  Throws std::runtime_error when a CSV row
    // cannot be written: a log that lost rows must end the run.
    void observe(const TAldl &link);
    // A row read back from a log (--from), with the definitions its reply
    // held: written without a time, which a log does not keep.  Throws as
    // observe does.
    void logged(const TValueRow &row, const std::vector<bool> &carried);

    // The rows below the watch grid for a screen `cols` wide: a heading and
    // one row per value, dimmed (DimRow) when it is stale; none when the
    // profile names no values.
    std::vector<std::string> watchRows(int cols) const;

private:
    double secondsAt(Clock::time_point t) const;
    void write(const TValueRow &row, const std::vector<bool> &carried, std::optional<Clock::time_point> at);

    TValues values_;
    Clock::time_point start_;
    std::vector<TValueTrack> tracks_;
    TValueAges ages_;
    TValueRow row_;
    std::vector<bool> carried_;
    TCsvFile *csv_ = nullptr;
    const CodeOutputs *codes_ = nullptr;
    std::ostream *lines_ = nullptr;
};

// Why the CSV file at `path` did not open, as the tool says it.
std::string csvOpenError(const std::string &path, const TCsvFile &csv, TCsvOpen result);

}  // namespace brivano_run
