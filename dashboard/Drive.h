#pragma once
// A logged drive played back: every reply of a trace (.alt) or reply log
// (.alb) that made a row of values or carried trouble codes, decoded as the
// live run decoded it, in log order, with a series per value over the whole
// drive.  The time line counts the log's entries (a log keeps no clock).
//
// Memory: the rows and series grow with the log, about 0.6 KB per reply of
// a stream of twenty values (some 21 MB for an hour at ten replies a second,
// whose trace takes 10 MB); a reply keeps its bytes only when it carries
// trouble codes.

#include "Board.h"
#include "LogDecode.h"

#include <optional>
#include <string>
#include <vector>

class TDrive {
public:
    // Reads the log at `path` to its end or its damage (a reply of another
    // length than `lengths` states is damage too).  Throws ETraceOpen (no log
    // to read), EDriveRefused (a log that cannot give these values and
    // codes) or std::system_error (a read that failed).
    TDrive(const std::string &path, const TValues &values, const TCodes &codes, TFraming framing,
           const TReplyLengths &lengths = {});

    const std::vector<TDecodedRow> &Rows() const { return Items; }
    const std::vector<TSeries> &Series() const { return Plots; }
    const TLogSummary &Summary() const { return Sum; }
    // Where the time line ends (the last entry's place; 0 when empty).
    double End() const { return Items.empty() ? 0 : Items.back().At; }

    // The row at or before place `x` on the time line (the first when x
    // lies before it); none when the drive is empty.
    std::optional<std::size_t> RowAt(double x) const;

    // `board` as it stands after row `row`: the rows up to it fed in order,
    // `board` taken as standing after row `from` (none: empty) so that a
    // step forward feeds one row only.
    void Advance(TBoard &board, std::optional<std::size_t> from, std::size_t row) const;

private:
    std::vector<TDecodedRow> Items;
    std::vector<TSeries> Plots;
    TLogSummary Sum;
};

class EDriveRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
