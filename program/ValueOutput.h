#pragma once
// Named values on their way out: as exact text for files and pipes, rounded
// for a person, as CSV rows, and as the rows of a live terminal view with
// the lowest and highest value seen and a sparkline of the last minute.

#include "Values.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

// The shortest text that reads back as exactly `v` ("13.8", "782", "1e+21").
std::string ValueText(double v);

// `v` rounded to two decimals for a person, trailing zeros dropped ("5.88",
// "13.8", "782"); never "-0".
std::string ShownValue(double v);

// Milliseconds as seconds with three decimals: 12345 -> "12.345".
std::string SecondsText(int64_t ms);

// "Coolant (°C)", or the bare name when the value has no unit.
std::string NameWithUnit(const TValueDef &def);

// One text line per reply for pipes: the seconds, then "Name=value unit" for
// each value the reply carried, separated by tabs.
std::string ValuesLine(int64_t ms, const TValues &values, const TValueRow &row);

// ---- CSV (RFC 4180: fields with a comma, a double quote or a line break are
// quoted, quotes doubled; lines end in CR LF) --------------------------------

std::string CsvField(std::string_view text);
// "Time (s)" and each name with its unit.
std::string CsvHeader(const TValues &values);
// The seconds and each exact value; an empty field where the reply had none.
std::string CsvRow(int64_t ms, const TValueRow &row);

enum class TCsvOpen { Ok, Exists, Failed };

// A CSV file written row by row, each row on the disk before the next one
// (a cut in the power loses at most the row being written).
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
    // failure (see Error()).
    bool Write(std::string_view text);
    // False when closing reports an error the writes did not.
    bool Close();
    bool IsOpen() const { return Fd >= 0; }
    int Error() const { return Errno; }   // errno of the last failure
    const std::string &Path() const { return Name; }

private:
    int Fd = -1;
    int Errno = 0;
    std::string Name;
};

// ---- Live view --------------------------------------------------------

struct TValueSample {
    double Seconds;
    double Value;
};

// What a live view keeps of one value: the last, lowest and highest value
// since the start and the samples of the last minute.
class TValueTrack {
public:
    static constexpr double Window = 60;   // seconds a sparkline covers

    void Add(double seconds, double value);
    bool Seen() const { return Count > 0; }
    double Last() const { return LastValue; }
    double Lowest() const { return Low; }
    double Highest() const { return High; }
    const std::deque<TValueSample> &Recent() const { return Samples; }

private:
    std::size_t Count = 0;
    double LastValue = 0, Low = 0, High = 0;
    std::deque<TValueSample> Samples;
};

// `width` block characters (U+2581 to U+2588) over the `window` seconds up to
// `now`, oldest on the left.  Each column shows the mean of its samples,
// scaled between the lowest and highest column; a column without samples is
// a blank, and a value that did not move sits at half height.
std::string Sparkline(const std::deque<TValueSample> &samples, double now, int width,
                      double window = TValueTrack::Window);

// Columns of the live view's rows, fitted to a screen `columns` wide.
struct TWatchLayout {
    int NameWidth = 4;
    int NumberWidth = 8;
    int UnitWidth = 0;
    int SparkWidth = 0;   // 0: no room for a sparkline
};
TWatchLayout WatchLayout(const TValues &values, int columns);
// "Name  Value  Lowest  Highest  Last 60 s", aligned with the rows.
std::string WatchHeader(const TWatchLayout &layout);
// Name, value with unit, lowest, highest and sparkline; "--" before the
// first value.
std::string WatchRow(const TValueDef &def, const TValueTrack &track, double now, const TWatchLayout &layout);

// Characters (UTF-8 code points) in a text, as a terminal of narrow
// characters shows it.
std::size_t TextWidth(std::string_view text);
// The first `width` characters of a text.
std::string CutToWidth(std::string_view text, std::size_t width);
