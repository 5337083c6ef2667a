#pragma once
// Named values on their way out: as exact text for files and pipes, rounded
// for a person, as CSV rows, and as the rows of a live terminal view with
// the lowest and highest value seen and a sparkline of the last minute.

#include "Codes.h"
#include "Values.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

// The shortest text that reads back as exactly `v` ("13.8", "782", "1e+21").
std::string ValueText(double v);

// `v` for a person in at most `width` characters: rounded to two decimals
// (fewer where two do not fit), trailing zeros dropped ("5.88", "13.8",
// "782"), never "-0"; a number too large for that, or too small to show in
// it (not 0 but under 0.005 in size), in scientific form with up to three
// digits ("1.23e300", "-5e-7").  Only a width too small for any form gives a
// longer text.
std::string ShownValue(double v, std::size_t width = 8);

// Milliseconds as seconds with three decimals: 12345 -> "12.345".
std::string SecondsText(int64_t ms);

// "Coolant (°C)", or the bare name when the value has no unit.
std::string NameWithUnit(const TValueDef &def);

// A text from a profile as a terminal or a reader of tab-separated lines may
// be shown it: a backslash becomes "\\", a tab, line feed or carriage
// return "\t", "\n", "\r", and every other control character (C0, DEL, C1)
// "\xHH".  Well-formed UTF-8 stays; any other byte is taken as its Latin-1
// character, as the window shows it.
std::string ShownText(std::string_view text);

// One text line per reply for pipes: the seconds, then a field per value in
// the order of the definitions, separated by tabs: "Name=value unit", or
// empty where the reply did not carry the value (or its formula gave no
// number).  Names and units as ShownText shows them.
// No time (a log read back keeps none): the first field is empty.
std::string ValuesLine(std::optional<int64_t> ms, const TValues &values, const TValueRow &row);

// ---- CSV (RFC 4180: fields with a comma, a double quote or a line break are
// quoted, quotes doubled; lines end in CR LF) --------------------------------

std::string CsvField(std::string_view text);
// A text cell that a spreadsheet must not take for a formula: one that
// begins with "=", "+", "-", "@", a tab or a carriage return gets a "'" in
// front and is quoted ("=1+2" -> "'=1+2" in quotes).
std::string CsvTextField(std::string_view text);
// "Time (s)" and each name with its unit, as text cells.
std::string CsvHeader(const TValues &values);
// The seconds and each exact value; an empty field where the reply had none
// (and for the seconds of a row read back from a log, which keeps no time).
std::string CsvRow(std::optional<int64_t> ms, const TValueRow &row);

// With the profile's trouble codes (none: as above), a last column "Codes"
// holding the numbers of the codes set at each row, in the order of the
// definitions, blank-separated ("14 22"; empty when none is set).
std::string CsvHeader(const TValues &values, const TCodes &codes);
std::string CsvRow(std::optional<int64_t> ms, const TValueRow &row, const TCodes &codes,
              const std::vector<std::size_t> &setNow);

enum class TCsvOpen { Ok, Exists, Failed };

// A CSV file written row by row, each row on the disk before the next one
// (a cut in the power loses at most the row being written).  A write that
// fails (a full disk) takes its part back, so the file ends at the last
// whole row.
class TCsvFile {
public:
    TCsvFile() = default;
    ~TCsvFile();
    TCsvFile(const TCsvFile &) = delete;
    TCsvFile &operator=(const TCsvFile &) = delete;

    // Creates the file; an existing one is emptied only when `replace`
    // (otherwise Exists, and the file is left alone).  Failed: see Error().
    TCsvOpen Open(const std::string &path, bool replace);
    // Writes whole rows and waits until they reach the disk.  False on a
    // failure (see Error()); the file is then cut back to its length before
    // this write (where it can be: a pipe or device keeps what it got).
    bool Write(std::string_view text);
    // Off: rows are not waited for one by one, only once when the file is
    // closed (rows decoded from a log, which can be decoded again), and they
    // are written a megabyte at a time: a failure then shows at a later
    // Write or at Close, the file cut back to the rows written before.
    void SyncEachRow(bool on) { EachRow = on; }
    // False when closing (or, without SyncEachRow, the wait for the disk)
    // reports an error the writes did not.
    bool Close();
    bool IsOpen() const { return Fd >= 0; }
    int Error() const { return Errno; }   // errno of the last failure
    const std::string &Path() const { return Name; }

private:
    bool Put(std::string_view text);
    bool Flush();
    static constexpr std::size_t PendingLimit = 1 << 20;

    int Fd = -1;
    int Errno = 0;
    std::string Pending;   // rows not written yet (only without SyncEachRow)
    std::int64_t Whole = 0;   // bytes of the rows written whole
    bool EachRow = true;
    std::string Name;
};

// ---- Live view --------------------------------------------------------

struct TValueSample {
    double Seconds;
    double Value;   // NaN: the reply carried the value but it gave no number
};

// What a live view keeps of one value: the last, lowest and highest value
// since the start and the samples of the last minute.
class TValueTrack {
public:
    static constexpr double Window = 60;   // seconds a sparkline covers

    // A reply that carried the value; none when its formula gave no number,
    // which leaves the value unknown until the next number.
    void Add(double seconds, std::optional<double> value);
    bool Seen() const { return Count > 0; }
    // The value as of the latest reply that carried it: none before the
    // first number and after a reply that gave none.
    std::optional<double> Current() const { return Known ? std::optional<double>(LastValue) : std::nullopt; }
    double Last() const { return LastValue; }   // the last number seen
    double Lowest() const { return Low; }
    double Highest() const { return High; }
    const std::deque<TValueSample> &Recent() const { return Samples; }

private:
    std::size_t Count = 0;
    bool Known = false;
    double LastValue = 0, Low = 0, High = 0;
    std::deque<TValueSample> Samples;
};

// `width` block characters (U+2581 to U+2588) over the `window` seconds up to
// `now`, oldest on the left.  Each column shows the mean of its numbers,
// scaled between the lowest and highest column; a column without numbers
// (no samples, or only replies that gave none) is a blank, and a value that
// did not move sits at half height.
std::string Sparkline(const std::deque<TValueSample> &samples, double now, int width,
                      double window = TValueTrack::Window);

// Columns of the live view's rows, fitted to a screen `columns` wide: the
// richest layout that leaves room for a sparkline, else the richest that
// fits at all.  Narrower layouts first show the unit only after the value,
// then close the gaps and shorten long names and units (with an ellipsis)
// and the numbers, and last leave out the lowest and highest.
struct TWatchLayout {
    int NameWidth = 4;
    int NumberWidth = 8;
    int UnitWidth = 0;
    int Gap = 2;                // blanks between columns
    bool RangeUnits = true;     // units after the lowest and highest too
    bool Range = true;          // the lowest and highest shown at all
    int SparkWidth = 0;         // 0: no room for a sparkline
    int Width() const;          // of a row, the sparkline included
};
TWatchLayout WatchLayout(const TValues &values, int columns);
// "Name  Value  Lowest  Highest  Last 60 s", aligned with the rows.
std::string WatchHeader(const TWatchLayout &layout);
// Name, value with unit, lowest, highest and sparkline; "--" for the value
// before the first number and while the latest reply gave none (for all
// three before the first).  Names and units as ShownText shows them.
std::string WatchRow(const TValueDef &def, const TValueTrack &track, double now, const TWatchLayout &layout);

// Screen columns a UTF-8 text takes in a terminal: wide (East Asian)
// characters two, combining and other zero-width characters none, as
// wcwidth counts them; a byte that begins no well-formed sequence one.
std::size_t TextWidth(std::string_view text);
// The longest start of a text that takes at most `width` columns; never
// cut inside a character.
std::string CutToWidth(std::string_view text, std::size_t width);
// The text when it fits in `width` columns, else its start and "…".
std::string FitToWidth(std::string_view text, std::size_t width);
