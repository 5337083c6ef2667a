#pragma once
// A logged drive played back: every reply of a trace (.alt) or reply log
// (.alb) that made a row of values or carried trouble codes, decoded as the
// live run decoded it, in log order, with a series per value over the whole
// drive.  A trace recorded with its CSV beside it (NAME.alt and NAME.csv, as
// the dashboard records them) plays on the CSV's clock: each row of values
// stands at the seconds its CSV row gives, a row of codes alone at the row
// before it.  Without such a CSV the time line counts the log's entries.
//
// Memory: the rows and series grow with the log, about 0.6 KB per reply of
// a stream of twenty values (some 21 MB for an hour at ten replies a second,
// whose trace takes 10 MB); a reply keeps its bytes only when it carries
// trouble codes.

#include "Board.h"
#include "LogDecode.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

class TDrive {
public:
    // How far reading has come, in bytes of the file; false stops it.
    using TProgress = std::function<bool(uint64_t done, uint64_t total)>;

    // Reads the log at `path` to its end or its damage (a reply of another
    // length than `lengths` states is damage too), telling `progress` now
    // and then.  Throws ETraceOpen (no log to read), EDriveRefused (a log
    // that cannot give these values and codes), EDriveCancelled (`progress`
    // said stop) or std::system_error (a read that failed).
    TDrive(const std::string &path, const TValues &values, const TCodes &codes, TFraming framing,
           const TReplyLengths &lengths = {}, const TProgress &progress = {});

    const std::vector<TDecodedRow> &Rows() const { return Items; }
    const std::vector<TSeries> &Series() const { return Plots; }
    const TLogSummary &Summary() const { return Sum; }
    // Where the time line ends (the last entry's place; 0 when empty).
    double End() const { return Items.empty() ? 0 : Items.back().At; }
    // The time line is in seconds from the recording's start (else entries).
    bool Timed() const { return Clocked; }
    // The log's entry (from 0) that row `row` came from.
    std::size_t Entry(std::size_t row) const { return Entries.at(row); }

    // The row at or before place `x` on the time line (the first when x
    // lies before it); none when the drive is empty.
    std::optional<std::size_t> RowAt(double x) const;

    // `board` as it stands after row `row`: the rows up to it fed in order,
    // `board` taken as standing after row `from` (none: empty) so that a
    // step forward feeds one row only.  A step back (or a long way forward)
    // starts from the nearest board kept on the way: one every 4096 rows, and
    // one every 64 rows of the stretch stepped in last, so that stepping
    // back costs about what stepping forward does.
    void Advance(TBoard &board, std::optional<std::size_t> from, std::size_t row) const;

private:
    void TakeTimes(const std::string &csvPath, const TValues &values, const TCodes &codes);

    std::vector<TDecodedRow> Items;
    std::vector<std::size_t> Entries;
    bool Clocked = false;
    static constexpr std::size_t CoarseStep = 4096, FineStep = 64;
    // Boards standing before rows k * CoarseStep; and before each FineStep-th
    // row of the coarse stretch FineBlock.
    mutable std::vector<TBoard> Coarse;
    mutable std::vector<TBoard> Fine;
    mutable std::size_t FineBlock = SIZE_MAX;
    std::size_t ValueCount = 0;
    const TCodes *Troubles = nullptr;
    std::vector<TSeries> Plots;
    TLogSummary Sum;
};

// The time column of a CSV the dashboard recorded beside a trace, in
// seconds, one per row; none when there is no such file, or when its heading
// is not `heading` or its rows are not `rows` (it is another drive's, or was
// cut short), so that no row is put at a time it did not come.
std::optional<std::vector<double>> ReadCsvTimes(const std::string &path, const std::string &heading, std::size_t rows);

// "m:ss", "h:mm:ss" or seconds alone, each with a fraction or not ("2:37",
// "2:37.5", "1:02:37", "157"): seconds; none for any other text.
std::optional<double> ParseClock(std::string_view text);
// Seconds as "m:ss" (or "h:mm:ss"), with `decimals` places of a second.
std::string ClockText(double seconds, int decimals = 0);

class EDriveCancelled : public std::runtime_error {
public:
    EDriveCancelled() : std::runtime_error("reading the drive was cancelled") {}
};

class EDriveRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
