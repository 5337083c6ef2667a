#include "ValueOutput.h"

#include "Platform.h"

#include <utf8proc.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <limits>

namespace {

const char CRLF[] = "\r\n";
const char Ellipsis[] = "\u2026";

// The code point of the character at `at` (CharSize bytes): a stray byte is
// its Latin-1 character.
char32_t CodePoint(std::string_view text, std::size_t at, std::size_t size)
{
    if (size == 1)
        return static_cast<unsigned char>(text[at]);
    utf8proc_int32_t cp = 0;
    utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t *>(text.data() + at),
                     static_cast<utf8proc_ssize_t>(size), &cp);
    return static_cast<char32_t>(cp);
}

// Columns of one character; control characters take none on their own, but
// are never shown unescaped.
std::size_t CharWidth(std::string_view text, std::size_t at, std::size_t size)
{
    if (size == 1)
        return 1;   // ASCII, or a stray byte the terminal shows as one mark
    return static_cast<std::size_t>(std::max(0, utf8proc_charwidth(static_cast<utf8proc_int32_t>(CodePoint(text, at, size)))));
}

std::string PadRight(std::string_view text, std::size_t width)
{
    std::string s(text);
    s.append(width - std::min(width, TextWidth(text)), ' ');
    return s;
}

std::string PadLeft(std::string_view text, std::size_t width)
{
    return std::string(width - std::min(width, TextWidth(text)), ' ') + std::string(text);
}


// Trailing blanks would only be painted over the screen's own.
std::string TrimEnd(std::string s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

} // namespace

std::size_t TextWidth(std::string_view text)
{
    std::size_t width = 0;
    for (std::size_t at = 0, size; (size = CharSize(text, at)) > 0; at += size)
        width += CharWidth(text, at, size);
    return width;
}

std::string CutToWidth(std::string_view text, std::size_t width)
{
    std::size_t used = 0;
    std::size_t at = 0;
    for (std::size_t size; (size = CharSize(text, at)) > 0; at += size) {
        const std::size_t w = CharWidth(text, at, size);
        if (used + w > width)
            break;
        used += w;
    }
    return std::string(text.substr(0, at));
}

std::string FitToWidth(std::string_view text, std::size_t width)
{
    if (TextWidth(text) <= width)
        return std::string(text);
    return width == 0 ? std::string() : CutToWidth(text, width - 1) + Ellipsis;
}

std::string ShownText(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t at = 0, size; (size = CharSize(text, at)) > 0; at += size) {
        const char32_t c = CodePoint(text, at, size);
        if (c == '\\') {
            shown += "\\\\";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (c == '\n') {
            shown += "\\n";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
            shown += Format("\\x%02X", static_cast<unsigned>(c));
        } else if (size == 1 && c >= 0x80) {
            // A stray byte: its Latin-1 character in UTF-8.
            shown += static_cast<char>(0xC0 | (c >> 6));
            shown += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            shown.append(text.substr(at, size));
        }
    }
    return shown;
}

namespace {

// ValueText's characters added to `out`, without a string of their own.
void AppendValue(std::string &out, double v)
{
    if (v == 0) {
        out += '0';
        return;
    }
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    if (ec == std::errc())
        out.append(buf, end);
}

} // namespace

std::string ValueText(double v)
{
    std::string text;
    AppendValue(text, v);
    return text;
}

namespace {

// A number text less the zeros at the end of its fraction (and a bare point).
std::string WithoutTrailingZeros(std::string s)
{
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.')
            s.pop_back();
    }
    return s;
}

// "1.23e300", "-5e-7": `digits` significant digits at most.
std::string Scientific(double v, int digits)
{
    const std::string s = Format("%.*e", digits - 1, v);
    const auto e = s.find('e');
    const std::string mantissa = WithoutTrailingZeros(s.substr(0, e));
    const int exponent = std::atoi(s.c_str() + e + 1);
    return mantissa + "e" + std::to_string(exponent);
}

} // namespace

std::string ShownValue(double v, std::size_t width)
{
    if (!std::isfinite(v))
        return v != v ? "--" : v > 0 ? "inf" : "-inf";
    if (v == 0)
        return "0";
    // Fewer decimals before the scientific form, down to none.
    for (int decimals = 2; decimals >= 0; --decimals) {
        const std::string fixed = WithoutTrailingZeros(Format("%.*f", decimals, v));
        if (fixed == "0" || fixed == "-0")
            break;   // too small to show: 0.001 is not 0
        if (fixed.size() <= width)
            return fixed;
    }
    std::string sci;
    for (int digits = 3; digits >= 1; --digits) {
        sci = Scientific(v, digits);
        if (sci.size() <= width)
            break;
    }
    return sci;
}

std::string SecondsText(int64_t ms)
{
    ms = std::max<int64_t>(ms, 0);
    return Format("%lld.%03lld", static_cast<long long>(ms / 1000), static_cast<long long>(ms % 1000));
}

std::string NameWithUnit(const TValueDef &def)
{
    return def.Unit.empty() ? def.Name : def.Name + " (" + def.Unit + ")";
}

std::string ValuesLine(std::optional<int64_t> ms, const TValues &values, const TValueRow &row)
{
    std::string line = ms ? SecondsText(*ms) : std::string();
    for (std::size_t i = 0; i < values.Size(); ++i) {
        line += '\t';
        if (i >= row.size() || !row[i])
            continue;
        const TValueDef &def = values.Defs()[i];
        line += ShownText(def.Name) + '=' + ValueText(*row[i]);
        if (!def.Unit.empty())
            line += ' ' + ShownText(def.Unit);
    }
    return line;
}

// ---- CSV --------------------------------------------------------------

namespace {

// `text` in double quotes, its own quotes doubled.
std::string Quoted(std::string_view text)
{
    std::string s = "\"";
    for (char c : text) {
        if (c == '"')
            s += '"';
        s += c;
    }
    return s + '"';
}

} // namespace

std::string CsvField(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    return Quoted(text);
}

std::string CsvTextField(std::string_view text)
{
    // The characters a spreadsheet starts a formula (or a DDE call) with.
    if (text.empty() || std::string_view("=+-@\t\r").find(text[0]) == std::string_view::npos)
        return CsvField(text);
    return Quoted("'" + std::string(text));
}

std::string CsvHeader(const TValues &values)
{
    std::string line = "Time (s)";
    for (const TValueDef &def : values.Defs())
        line += ',' + CsvTextField(NameWithUnit(def));
    return line + CRLF;
}

namespace {

// A row's time and values, without its line end.
std::string CsvFields(std::optional<int64_t> ms, const TValueRow &row)
{
    std::string line = ms ? SecondsText(*ms) : std::string();
    line.reserve(line.size() + row.size() * 12 + 32);
    for (const auto &v : row) {
        line += ',';
        if (v)
            AppendValue(line, *v);
    }
    return line;
}

} // namespace

std::string CsvRow(std::optional<int64_t> ms, const TValueRow &row)
{
    return CsvFields(ms, row) += CRLF;
}

namespace {

// A row or heading with one field more before its line end.
std::string WithField(std::string line, const std::string &field)
{
    line.insert(line.size() - (sizeof CRLF - 1), "," + field);
    return line;
}

} // namespace

std::string CsvHeader(const TValues &values, const TCodes &codes)
{
    return codes.Empty() ? CsvHeader(values) : WithField(CsvHeader(values), "Codes");
}

std::string CsvRow(std::optional<int64_t> ms, const TValueRow &row, const TCodes &codes,
              const std::vector<std::size_t> &setNow)
{
    if (codes.Empty())
        return CsvRow(ms, row);
    std::string line = CsvFields(ms, row);
    line += ',';
    for (std::size_t k = 0; k < setNow.size(); ++k) {
        if (k > 0)
            line += ' ';
        line += codes.Defs()[setNow[k]].Name();
    }
    return line += CRLF;
}

TCsvFile::~TCsvFile()
{
    Close();
}

TCsvOpen TCsvFile::Open(const std::string &path, bool replace)
{
    Close();
    // O_EXCL: a file that appears between a check and the open is never emptied.
    const int flags = O_WRONLY | O_CREAT | (replace ? O_TRUNC : O_EXCL);
    const int fd = platform::Open(path, flags);
    if (fd < 0) {
        Errno = errno;
        return Errno == EEXIST && !replace ? TCsvOpen::Exists : TCsvOpen::Failed;
    }
    Fd = fd;
    Name = path;
    Errno = 0;
    Whole = 0;
    return TCsvOpen::Ok;
}

bool TCsvFile::Write(std::string_view text)
{
    if (Fd < 0) {
        Errno = EBADF;
        return false;
    }
    if (!EachRow) {
        // Rows not waited for one by one go out together: a write a row
        // costs more than making the row.
        Pending.append(text);
        return Pending.size() < PendingLimit || Flush();
    }
    return Put(text);
}

bool TCsvFile::Flush()
{
    if (Pending.empty())
        return true;
    const bool put = Fd >= 0 && Put(Pending);
    Pending.clear();
    return put;
}

bool TCsvFile::Put(std::string_view text)
{
    const std::size_t size = text.size();
    const auto failed = [this](int error) {
        Errno = error;
        // A part of a row would read as a row of its own: back to the last whole one.
        platform::FileInfo st;
        if (platform::FdStat(Fd, st) && st.Kind == platform::FileKind::Regular)
            platform::CutTo(Fd, Whole);
        return false;
    };
    while (!text.empty()) {
        const long n = platform::Write(Fd, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return failed(n < 0 ? errno : EIO);
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    // A file system without the call (a pipe, /dev/stdout) has nothing to wait for.
    if (EachRow && platform::SyncData(Fd) != 0)
        return failed(errno);
    Whole += static_cast<std::int64_t>(size);
    return true;
}

bool TCsvFile::Close()
{
    if (Fd < 0)
        return true;
    const bool flushed = Flush();
    const int flushError = Errno;
    const int fd = Fd;
    Fd = -1;
    const bool synced = EachRow || platform::SyncData(fd) == 0;
    const int syncError = errno;
    if (platform::Close(fd) != 0 && errno != EINTR) {
        Errno = errno;
        return false;
    }
    if (!flushed) {
        Errno = flushError;
        return false;
    }
    if (!synced) {
        Errno = syncError;
        return false;
    }
    return true;
}

// ---- Live view --------------------------------------------------------

void TValueTrack::Add(double seconds, std::optional<double> value)
{
    Known = value.has_value();
    if (!value) {
        Samples.push_back({seconds, std::numeric_limits<double>::quiet_NaN()});
    } else {
        if (Count++ == 0) {
            Low = High = *value;
        } else {
            Low = std::min(Low, *value);
            High = std::max(High, *value);
        }
        LastValue = *value;
        Samples.push_back({seconds, *value});
    }
    while (!Samples.empty() && Samples.front().Seconds <= seconds - Window)
        Samples.pop_front();
}

std::string Sparkline(const std::deque<TValueSample> &samples, double now, int width, double window)
{
    if (width <= 0 || window <= 0)
        return {};
    const auto columns = static_cast<std::size_t>(width);
    std::vector<double> sum(columns, 0);
    std::vector<int> count(columns, 0);
    const double start = now - window;
    for (const TValueSample &s : samples) {
        if (s.Seconds <= start || s.Seconds > now || std::isnan(s.Value))
            continue;
        const auto c = std::min(columns - 1, static_cast<std::size_t>((s.Seconds - start) / window * width));
        sum[c] += s.Value;
        ++count[c];
    }
    double lo = 0, hi = 0;
    bool any = false;
    for (std::size_t c = 0; c < columns; ++c) {
        if (count[c] == 0)
            continue;
        const double mean = sum[c] / count[c];
        lo = any ? std::min(lo, mean) : mean;
        hi = any ? std::max(hi, mean) : mean;
        any = true;
    }
    std::string out;
    for (std::size_t c = 0; c < columns; ++c) {
        if (count[c] == 0) {
            out += ' ';
            continue;
        }
        const double mean = sum[c] / count[c];
        const long level = hi > lo ? std::lround((mean - lo) / (hi - lo) * 7) : 3;
        // U+2581 + level in UTF-8: E2 96 81..88.
        out += '\xE2';
        out += '\x96';
        out += static_cast<char>(0x81 + std::clamp(level, 0L, 7L));
    }
    return out;
}

namespace {

constexpr int MinSparkWidth = 9;   // "Last 60 s" above it

// The layouts to try, richest first: the caps are the most columns a name,
// a unit and a number get.
struct TLayoutStep {
    int Gap;
    bool RangeUnits;
    bool Range;
    int NameCap, UnitCap, NumberWidth;
};
constexpr TLayoutStep LayoutSteps[] = {
    {2, true, true, 24, 10, 8},   // units after every number
    {2, false, true, 24, 10, 8},  // the unit after the value only
    {1, false, true, 16, 6, 8},
    {1, false, true, 10, 4, 7},
    {1, false, true, 8, 3, 7},
    {1, false, false, 8, 3, 7},   // the name and the value
};

// A number's cell: the number right-aligned and, where the layout shows one,
// its unit left-aligned, so that the numbers of a column line up whatever
// their units.
std::string Cell(const std::string &number, const std::string &unit, bool withUnit, const TWatchLayout &layout)
{
    std::string s = PadLeft(number, layout.NumberWidth);
    if (withUnit && layout.UnitWidth > 0)
        s += ' ' + PadRight(unit, layout.UnitWidth);
    return s;
}

int CellWidth(const TWatchLayout &l, bool withUnit)
{
    return l.NumberWidth + (withUnit && l.UnitWidth > 0 ? 1 + l.UnitWidth : 0);
}

} // namespace

int TWatchLayout::Width() const
{
    int w = NameWidth + Gap + CellWidth(*this, true);
    if (Range)
        w += 2 * (Gap + CellWidth(*this, RangeUnits));
    if (SparkWidth > 0)
        w += Gap + SparkWidth;
    return w;
}

TWatchLayout WatchLayout(const TValues &values, int columns)
{
    int names = 4, units = 0;   // "Name" heads the names' column
    for (const TValueDef &def : values.Defs()) {
        names = std::max(names, static_cast<int>(TextWidth(ShownText(def.Name))));
        units = std::max(units, static_cast<int>(TextWidth(ShownText(def.Unit))));
    }
    const auto layout = [&](const TLayoutStep &step) {
        TWatchLayout l;
        l.Gap = step.Gap;
        l.RangeUnits = step.RangeUnits;
        l.Range = step.Range;
        l.NameWidth = std::min(names, step.NameCap);
        l.UnitWidth = std::min(units, step.UnitCap);
        l.NumberWidth = step.NumberWidth;
        return l;
    };
    // A sparkline is worth more than units repeated or long names in full,
    // but less than the lowest and highest.
    for (const TLayoutStep &step : LayoutSteps) {
        TWatchLayout l = layout(step);
        if (!l.Range)
            break;
        const int room = columns - l.Width() - l.Gap;
        if (room >= MinSparkWidth) {
            l.SparkWidth = std::min(room, static_cast<int>(TValueTrack::Window));
            return l;
        }
    }
    for (const TLayoutStep &step : LayoutSteps) {
        const TWatchLayout l = layout(step);
        if (l.Width() <= columns)
            return l;
    }
    return layout(std::end(LayoutSteps)[-1]);
}

std::string WatchHeader(const TWatchLayout &layout)
{
    const std::string gap(static_cast<std::size_t>(layout.Gap), ' ');
    auto head = [&](const char *title, bool withUnit) {
        return gap + PadRight(PadLeft(title, layout.NumberWidth), static_cast<std::size_t>(CellWidth(layout, withUnit)));
    };
    std::string s = PadRight("Name", layout.NameWidth) + head("Value", true);
    if (layout.Range)
        s += head("Lowest", layout.RangeUnits) + head("Highest", layout.RangeUnits);
    if (layout.SparkWidth > 0)
        s += gap + FitToWidth("Last " + std::to_string(static_cast<int>(TValueTrack::Window)) + " s",
                              static_cast<std::size_t>(layout.SparkWidth));
    return TrimEnd(std::move(s));
}

std::string WatchRow(const TValueDef &def, const TValueTrack &track, double now, const TWatchLayout &layout)
{
    const std::string gap(static_cast<std::size_t>(layout.Gap), ' ');
    const auto number = [&](std::optional<double> v) {
        return v ? ShownValue(*v, static_cast<std::size_t>(layout.NumberWidth)) : std::string("--");
    };
    const std::string unit = FitToWidth(ShownText(def.Unit), static_cast<std::size_t>(layout.UnitWidth));
    const std::optional<double> current = track.Current();
    std::string s = PadRight(FitToWidth(ShownText(def.Name), static_cast<std::size_t>(layout.NameWidth)), layout.NameWidth);
    s += gap + Cell(number(current), current ? unit : "", true, layout);
    if (layout.Range) {
        const bool seen = track.Seen();
        s += gap + Cell(number(seen ? std::optional<double>(track.Lowest()) : std::nullopt), seen ? unit : "",
                        layout.RangeUnits, layout);
        s += gap + Cell(number(seen ? std::optional<double>(track.Highest()) : std::nullopt), seen ? unit : "",
                        layout.RangeUnits, layout);
    }
    if (layout.SparkWidth > 0)
        s += gap + Sparkline(track.Recent(), now, layout.SparkWidth);
    return TrimEnd(std::move(s));
}
