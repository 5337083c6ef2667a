#include "ValueOutput.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

const char CRLF[] = "\r\n";

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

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

// A number right-aligned and its unit left-aligned, so that the numbers of
// a column line up whatever their units.
std::string Cell(const std::string &number, const std::string &unit, const TWatchLayout &layout)
{
    std::string s = PadLeft(number, layout.NumberWidth);
    if (layout.UnitWidth > 0)
        s += ' ' + PadRight(unit, layout.UnitWidth);
    return s;
}

const char *const Gap = "  ";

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
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return !IsContinuation(c); }));
}

std::string CutToWidth(std::string_view text, std::size_t width)
{
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!IsContinuation(text[i]) && chars++ == width)
            return std::string(text.substr(0, i));
    }
    return std::string(text);
}

std::string ValueText(double v)
{
    if (v == 0)
        return "0";
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : std::string();
}

std::string ShownValue(double v)
{
    std::string s = Format("%.2f", v);
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.')
            s.pop_back();
    }
    return s == "-0" ? "0" : s;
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

std::string ValuesLine(int64_t ms, const TValues &values, const TValueRow &row)
{
    std::string line = SecondsText(ms);
    for (std::size_t i = 0; i < row.size() && i < values.Size(); ++i) {
        if (!row[i])
            continue;
        const TValueDef &def = values.Defs()[i];
        line += '\t' + def.Name + '=' + ValueText(*row[i]);
        if (!def.Unit.empty())
            line += ' ' + def.Unit;
    }
    return line;
}

// ---- CSV --------------------------------------------------------------

std::string CsvField(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string s = "\"";
    for (char c : text) {
        if (c == '"')
            s += '"';
        s += c;
    }
    return s + '"';
}

std::string CsvHeader(const TValues &values)
{
    std::string line = "Time (s)";
    for (const TValueDef &def : values.Defs())
        line += ',' + CsvField(NameWithUnit(def));
    return line + CRLF;
}

std::string CsvRow(int64_t ms, const TValueRow &row)
{
    std::string line = SecondsText(ms);
    for (const auto &v : row) {
        line += ',';
        if (v)
            line += ValueText(*v);
    }
    return line + CRLF;
}

TCsvFile::~TCsvFile()
{
    Close();
}

TCsvOpen TCsvFile::Open(const std::string &path, bool replace)
{
    Close();
    // O_EXCL: a file that appears between a check and the open is never emptied.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (replace ? O_TRUNC : O_EXCL);
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
        Errno = errno;
        return Errno == EEXIST && !replace ? TCsvOpen::Exists : TCsvOpen::Failed;
    }
    Fd = fd;
    Name = path;
    Errno = 0;
    return TCsvOpen::Ok;
}

bool TCsvFile::Write(std::string_view text)
{
    if (Fd < 0) {
        Errno = EBADF;
        return false;
    }
    while (!text.empty()) {
        const ssize_t n = ::write(Fd, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            Errno = n < 0 ? errno : EIO;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    // A file system without the call (a pipe, /dev/stdout) has nothing to wait for.
    if (::fdatasync(Fd) != 0 && errno != EINVAL && errno != EROFS) {
        Errno = errno;
        return false;
    }
    return true;
}

bool TCsvFile::Close()
{
    if (Fd < 0)
        return true;
    const int fd = Fd;
    Fd = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        Errno = errno;
        return false;
    }
    return true;
}

// ---- Live view --------------------------------------------------------

void TValueTrack::Add(double seconds, double value)
{
    if (Count++ == 0) {
        Low = High = value;
    } else {
        Low = std::min(Low, value);
        High = std::max(High, value);
    }
    LastValue = value;
    Samples.push_back({seconds, value});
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
        if (s.Seconds <= start || s.Seconds > now)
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

constexpr int MaxNameWidth = 24;
constexpr int MinSparkWidth = 8;

} // namespace

TWatchLayout WatchLayout(const TValues &values, int columns)
{
    TWatchLayout l;
    for (const TValueDef &def : values.Defs()) {
        l.NameWidth = std::max(l.NameWidth, static_cast<int>(std::min<std::size_t>(TextWidth(def.Name), MaxNameWidth)));
        l.UnitWidth = std::max(l.UnitWidth, static_cast<int>(TextWidth(def.Unit)));
    }
    const int cell = l.NumberWidth + (l.UnitWidth > 0 ? 1 + l.UnitWidth : 0);
    const int used = l.NameWidth + 3 * (2 + cell) + 2;
    const int room = std::min(columns - used, static_cast<int>(TValueTrack::Window));
    l.SparkWidth = room >= MinSparkWidth ? room : 0;
    return l;
}

std::string WatchHeader(const TWatchLayout &layout)
{
    const int cell = layout.NumberWidth + (layout.UnitWidth > 0 ? 1 + layout.UnitWidth : 0);
    auto head = [&](const char *title) { return Gap + PadRight(PadLeft(title, layout.NumberWidth), cell); };
    std::string s = PadRight("Name", layout.NameWidth) + head("Value") + head("Lowest") + head("Highest");
    if (layout.SparkWidth > 0)
        s += std::string(Gap) + "Last " + std::to_string(static_cast<int>(TValueTrack::Window)) + " s";
    return TrimEnd(std::move(s));
}

std::string WatchRow(const TValueDef &def, const TValueTrack &track, double now, const TWatchLayout &layout)
{
    std::string s = PadRight(CutToWidth(def.Name, layout.NameWidth), layout.NameWidth);
    if (!track.Seen()) {
        for (int i = 0; i < 3; ++i)
            s += Gap + Cell("--", "", layout);
    } else {
        s += Gap + Cell(ShownValue(track.Last()), def.Unit, layout);
        s += Gap + Cell(ShownValue(track.Lowest()), def.Unit, layout);
        s += Gap + Cell(ShownValue(track.Highest()), def.Unit, layout);
    }
    if (layout.SparkWidth > 0)
        s += Gap + Sparkline(track.Recent(), now, layout.SparkWidth);
    return TrimEnd(std::move(s));
}
