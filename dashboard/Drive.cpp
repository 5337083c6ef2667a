#include "Drive.h"

#include "Utf8Path.h"
#include "ValueOutput.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

namespace {

bool EndsWithNoCase(const std::string &text, std::string_view end)
{
    if (text.size() < end.size())
        return false;
    for (std::size_t i = 0; i < end.size(); ++i) {
        char c = text[text.size() - end.size() + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != end[i])
            return false;
    }
    return true;
}

std::optional<double> Number(std::string_view text)
{
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v) || v < 0)
        return std::nullopt;
    return v;
}

} // namespace

TDrive::TDrive(const std::string &path, const TValues &values, const TCodes &codes, TFraming framing,
               const TReplyLengths &lengths, const TProgress &progress)
{
    ValueCount = values.Size();
    Troubles = &codes;
    TTraceReader log(path, framing);
    if (const std::string why = CannotDecode(log.Kind(), values, codes); !why.empty())
        throw EDriveRefused(why);
    std::error_code failed;
    const uint64_t total = progress ? std::filesystem::file_size(PathOfUtf8(path), failed) : 0;
    bool cancelled = false;
    Sum = DecodeLog(log, values, codes, lengths, [&](const TLogReply &r) {
        if (progress && Items.size() % 4096 == 0 && r.Source && !progress(r.Source->Offset, total)) {
            cancelled = true;
            return false;
        }
        TDecodedRow &row = Items.emplace_back();
        Entries.push_back(r.Entry);
        row.At = static_cast<double>(r.Entry);
        row.Mode = r.Parts.Mode;
        row.Message = r.Parts.Message;
        if (r.HasCodes)   // only the codes read the bytes again
            row.Data.assign(r.Parts.Data.begin(), r.Parts.Data.end());
        row.HasValues = r.HasRow;
        row.HasCodes = r.HasCodes;
        if (r.HasRow) {
            row.Values = *r.Row;
            row.Carried = *r.Carried;
        } else {
            row.Values.assign(values.Size(), std::nullopt);
            row.Carried.assign(values.Size(), false);
        }
        return true;
    });
    if (cancelled)
        throw EDriveCancelled();
    if (log.Kind() == TLogKind::Trace && EndsWithNoCase(path, ".alt"))
        TakeTimes(path.substr(0, path.size() - 4) + ".csv", values, codes);
    // Every sample kept exactly, in a column per value over the rows' shared positions.
    Items.shrink_to_fit();
    auto xs = std::make_shared<std::vector<double>>(Items.size());
    for (std::size_t k = 0; k < Items.size(); ++k)
        (*xs)[k] = Items[k].At;
    Plots.clear();
    Plots.reserve(values.Size());
    for (std::size_t i = 0; i < values.Size(); ++i) {
        std::vector<double> ys(Items.size(), std::nan(""));
        for (std::size_t k = 0; k < Items.size(); ++k)
            if (i < Items[k].Values.size() && Items[k].Values[i])
                ys[k] = *Items[k].Values[i];
        Plots.push_back(TSeries::OverRows(xs, std::move(ys)));
    }
}

void TDrive::TakeTimes(const std::string &csvPath, const TValues &values, const TCodes &codes)
{
    const std::size_t rows = static_cast<std::size_t>(
        std::count_if(Items.begin(), Items.end(), [](const TDecodedRow &r) { return r.HasValues; }));
    std::string heading = CsvHeader(values, codes);
    while (!heading.empty() && (heading.back() == '\n' || heading.back() == '\r'))
        heading.pop_back();
    const std::optional<std::vector<double>> times = ReadCsvTimes(csvPath, heading, rows);
    if (!times || times->empty())
        return;
    // A row of codes alone stands where the row of values before it stood
    // (the first rows' where the first row of values did).
    std::size_t next = 0;
    double at = times->front();
    for (TDecodedRow &row : Items) {
        if (row.HasValues)
            at = (*times)[next++];
        row.At = at;
    }
    Clocked = true;
}

std::optional<std::vector<double>> ReadCsvTimes(const std::string &path, const std::string &heading, std::size_t rows)
{
    std::ifstream in(PathOfUtf8(path), std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string line;
    const auto next = [&] {
        if (!std::getline(in, line))
            return false;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return true;
    };
    if (!next() || line != heading)
        return std::nullopt;
    std::vector<double> times;
    times.reserve(rows);
    double last = 0;
    while (next()) {
        if (line.empty() && in.peek() == std::char_traits<char>::eof())
            break;
        const std::string_view field = std::string_view(line).substr(0, line.find(','));
        const std::optional<double> t = Number(field);
        // Times never go back: the recording's clock is steady.
        if (!t || *t < last || times.size() == rows)
            return std::nullopt;
        times.push_back(last = *t);
    }
    if (times.size() != rows)
        return std::nullopt;
    return times;
}

std::optional<double> ParseClock(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    std::vector<std::string_view> parts;
    for (std::size_t at = 0;;) {
        const std::size_t colon = text.find(':', at);
        parts.push_back(text.substr(at, colon == std::string_view::npos ? std::string_view::npos : colon - at));
        if (colon == std::string_view::npos)
            break;
        at = colon + 1;
    }
    if (parts.size() > 3)
        return std::nullopt;
    double seconds = 0;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const bool last = k + 1 == parts.size();
        const std::string_view p = parts[k];
        // Whole numbers but for the seconds; minutes and seconds after a colon below 60.
        if (p.empty() || p.front() == '+' || p.front() == '-' || (!last && p.find('.') != std::string_view::npos))
            return std::nullopt;
        const std::optional<double> v = Number(p);
        if (!v || (k > 0 && *v >= 60))
            return std::nullopt;
        seconds = seconds * 60 + *v;
    }
    return seconds;
}

std::string ClockText(double seconds, int decimals)
{
    seconds = std::max(0.0, seconds);
    const double scale = std::pow(10.0, decimals);
    const auto units = static_cast<long long>(std::floor(seconds * scale + 1e-6));
    const long long whole = units / static_cast<long long>(scale);
    const long long part = units % static_cast<long long>(scale);
    char text[64];
    int n = whole >= 3600 ? std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60)
                          : std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    if (decimals > 0)
        std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), ".%0*lld", decimals, part);
    return text;
}

std::optional<std::size_t> TDrive::RowAt(double x) const
{
    if (Items.empty())
        return std::nullopt;
    const auto after =
        std::upper_bound(Items.begin(), Items.end(), x, [](double v, const TDecodedRow &r) { return v < r.At; });
    return after == Items.begin() ? 0 : static_cast<std::size_t>(after - Items.begin()) - 1;
}

void TDrive::Advance(TBoard &board, std::optional<std::size_t> from, std::size_t row) const
{
    if (Items.empty())
        return;
    row = std::min(row, Items.size() - 1);
    if (from && *from <= row && row - *from <= FineStep) {
        for (std::size_t k = *from + 1; k <= row; ++k)
            board.Add(Items[k]);
        return;
    }
    const std::size_t block = row / CoarseStep;
    if (Coarse.empty())
        Coarse.emplace_back(ValueCount, Troubles);
    while (Coarse.size() <= block) {   // made once, on the way to the first far row
        TBoard next = Coarse.back();
        const std::size_t start = (Coarse.size() - 1) * CoarseStep;
        for (std::size_t k = start; k < start + CoarseStep; ++k)
            next.Add(Items[k]);
        Coarse.push_back(std::move(next));
    }
    if (FineBlock != block) {
        Fine.clear();
        TBoard at = Coarse[block];
        const std::size_t start = block * CoarseStep, end = std::min(start + CoarseStep, Items.size());
        for (std::size_t k = start; k < end; ++k) {
            if ((k - start) % FineStep == 0)
                Fine.push_back(at);
            at.Add(Items[k]);
        }
        FineBlock = block;
    }
    const std::size_t start = block * CoarseStep + (row % CoarseStep) / FineStep * FineStep;
    board = Fine[(row % CoarseStep) / FineStep];
    for (std::size_t k = start; k <= row; ++k)
        board.Add(Items[k]);
}
