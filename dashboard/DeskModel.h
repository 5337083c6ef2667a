#pragma once
// What the desk's views of a drive work from, free of Qt: the fuel trim a
// table averages by default, markers kept beside a recording, the rows of a
// span as CSV, and pairs of values for a scatter.
//
//   std::optional<std::size_t> trim = FindTrim(values);      // LeftBlm, Blm, Integrator...
//   AppendMarker(MarkersPath("drive.alt"), {rows, seconds, "Marker 1"});
//   std::vector<TMarker> marks = ReadMarkers(MarkersPath("drive.alt"));   // throws on damage
//   std::size_t row = MarkerRow(drive, marks[0]);            // where the cursor goes
//   std::string csv = SpanCsv(drive, values, codes, x0, x1);

#include "CellTable.h"
#include "Drive.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// The fuel trim of the profile: the block learn (BLM) by its usual names,
// else the integrator (INT), else a value named a fuel trim; a plain or
// left-bank name wins over the right bank's.  On/off bits never.
std::optional<std::size_t> FindTrim(const TValues &values);

// Row `k` of `drive`, and every row from `from` up to (not including) `to`
// in order: the one place the desk's views reach a drive's rows.
TDecodedRow DriveRow(const TDrive &drive, std::size_t k);
void ForDriveRows(const TDrive &drive, std::size_t from, std::size_t to,
                  const std::function<void(std::size_t, const TDecodedRow &)> &each);

// The newest number of value `index` at or before row `row` of the drive.
std::optional<double> NewestAt(const TDrive &drive, std::size_t row, std::size_t index);

// ---- markers -------------------------------------------------------------

// A place marked while driving.  Rows: the recording's rows of values
// before it (its CSV's rows), which a log played back counts the same way
// whatever its time line; Seconds: since the recording began, when known.
struct TMarker {
    std::size_t Rows = 0;
    std::optional<double> Seconds;
    std::string Label;
    bool operator==(const TMarker &) const = default;
};

class EMarkers : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The markers file beside a log: "drive.alt" -> "drive.markers" (the log
// itself is never touched).
std::string MarkersPath(const std::string &logPath);
// The markers in `path`, in the order set; none when there is no file.
// Throws EMarkers naming the line of a line that cannot be read, and when
// the file cannot be read.
std::vector<TMarker> ReadMarkers(const std::string &path);
// Appends one marker, creating the file (with its heading) when needed.
// Throws EMarkers when it cannot be written.
void AppendMarker(const std::string &path, const TMarker &marker);

// The drive's row a marker stands at: the row of its last row of values
// (the first row when it came before any); none for an empty drive.
std::optional<std::size_t> MarkerRow(const TDrive &drive, const TMarker &marker);
// The rows of values of `drive` up to and with row `row`.
std::size_t ValueRowsUpTo(const TDrive &drive, std::size_t row);

// ---- a span as CSV ---------------------------------------------------------

// The drive's rows of values between x0 and x1 on its time line (both
// included) as brivano-run writes a CSV: its heading, then a row per reply,
// the codes set at each (codes read from the drive's start).  The seconds
// where the drive plays on its recording's clock, else empty as --from
// leaves them.
std::string SpanCsv(const TDrive &drive, const TValues &values, const TCodes &codes, double x0, double x1);

// ---- pairs of values ---------------------------------------------------------

// Samples of two values as rows come: a point whenever a row carries `y`,
// with the newest `x` (the two may come in different messages).
class TPairFeed {
public:
    TPairFeed(std::size_t x, std::size_t y) : XIndex(x), YIndex(y) {}
    std::optional<std::pair<double, double>> Add(const TValueRow &values);
    void Reset() { LastX.reset(); }

private:
    std::size_t XIndex, YIndex;
    std::optional<double> LastX;
};
