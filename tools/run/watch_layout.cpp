#include "watch_layout.h"

#include "Common.h"
#include "ValueOutput.h"

#include <algorithm>

namespace brivano_run {

namespace {

constexpr int MostPerRow = 16;

std::string cell(std::uint8_t b, int radix) { return radix == 16 ? Format("%02X", b) : Format("%3u", b); }

int cellWidth(int radix) { return radix == 16 ? 3 : 4; }

std::string offset(std::size_t at, int radix)
{
    return radix == 16 ? Format("%04zX", at) : Format("%4zu", at);
}

// A row label column as wide as an offset, then two blanks.
constexpr int LabelWidth = 6;

// Bytes per grid row: 16, or on a narrow screen (a 40-column console) 8, 4,
// 2 or 1, whichever fits whole, so that no byte is cut off the row's end.
int perRow(int cols, int radix)
{
    int n = MostPerRow;
    while (n > 1 && LabelWidth + n * cellWidth(radix) - 1 > cols)
        n /= 2;
    return n;
}

const char *const Keys = "q quit  m min/max";
const char *const MacroKeys = "q quit  s skip  m min/max";
const char *const KeysGap = "   ";
constexpr std::size_t MinErrorWidth = 8;   // "last: " and a little of the message

struct Status {
    std::string text;
    int errorAt = 0, errorLength = 0;   // screen columns of the last error
};

// The rate, the counts, the last error (or the link's state) and the keys in
// one row `cols` wide.  The keys stay whole as long as the counts fit beside
// them in their short form; the error takes what is left.  A lost link is
// said in place of the counts when both do not fit.
Status statusLine(const WatchModel &m, int cols)
{
    const auto width = static_cast<std::size_t>(std::max(cols, 0));
    const std::string full = Format("%.1f exchanges/s  %lld exchanges  errors %d", m.perSecond, m.exchanges, m.errors);
    const std::string brief = Format("%.1f/s %lld ex %d err", m.perSecond, m.exchanges, m.errors);
    const bool marked = m.link.empty() || m.linkLost;   // drawn as an error
    std::string error = !m.link.empty() ? m.link : m.lastError.empty() ? std::string() : "last: " + m.lastError;
    // The message may hold line breaks: one row only.
    std::replace(error.begin(), error.end(), '\n', ' ');
    std::replace(error.begin(), error.end(), '\r', ' ');

    // The skip key gives way first on a narrow screen (it still works).
    const bool skipFits = brief.size() + TextWidth(KeysGap) + TextWidth(MacroKeys) <= width;
    const std::string hints = m.canSkip && skipFits ? MacroKeys : Keys;
    const std::size_t keys = TextWidth(hints) + TextWidth(KeysGap);
    Status s;
    if (brief.size() + keys > width && !m.linkLost) {
        s.text = FitToWidth(brief + KeysGap + hints, width);
        return s;
    }
    if (brief.size() + keys > width) {   // lost, on a very narrow screen: only that
        s.text = FitToWidth(error, width);
        s.errorLength = static_cast<int>(TextWidth(s.text));
        return s;
    }
    const std::size_t room = width - keys;
    // A lost link takes the room of the long counts, then of the counts.
    std::string counts = full.size() <= room && !m.linkLost ? full : brief;
    if (m.linkLost && counts.size() + 2 + MinErrorWidth > room)
        counts.clear();
    const std::string gap = counts.empty() ? "" : "  ";
    s.text = counts;
    if (!error.empty() && counts.size() + gap.size() + MinErrorWidth <= room) {
        error = FitToWidth(error, room - counts.size() - gap.size());
        if (marked) {
            s.errorAt = static_cast<int>(counts.size() + gap.size());
            s.errorLength = static_cast<int>(TextWidth(error));
        }
        s.text += gap + error;
    }
    s.text += KeysGap;
    s.text += hints;
    return s;
}

}  // namespace

void WatchModel::reply(const std::uint8_t *data, int count)
{
    previous = std::move(bytes);
    bytes.assign(data, data + std::max(count, 0));
    if (low.size() < bytes.size()) {
        const std::size_t from = low.size();
        low.resize(bytes.size());
        high.resize(bytes.size());
        for (std::size_t i = from; i < bytes.size(); ++i)
            low[i] = high[i] = bytes[i];
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        low[i] = std::min(low[i], bytes[i]);
        high[i] = std::max(high[i], bytes[i]);
    }
}

bool WatchModel::changed(std::size_t offset) const
{
    return offset < bytes.size() && offset < previous.size() && bytes[offset] != previous[offset];
}

WatchFrame renderWatch(const WatchModel &m, int rows, int cols, const ExtraRows &extra)
{
    WatchFrame f;
    if (rows <= 0 || cols <= 0)
        return f;
    const int w = cellWidth(m.radix);
    const int per = perRow(cols, m.radix);
    auto add = [&](std::string line, Mark mark, bool marked) {
        const int row = static_cast<int>(f.lines.size());
        // Cut by characters: a UTF-8 unit or sparkline takes more bytes than columns.
        line = CutToWidth(line, static_cast<std::size_t>(cols));
        if (marked && !line.empty())
            f.spans.push_back({row, 0, static_cast<int>(TextWidth(line)), mark});
        f.lines.push_back(std::move(line));
        return row;
    };

    add(m.title, Mark::Title, true);
    std::string heading(LabelWidth, ' ');
    for (int i = 0; i < per; ++i)
        heading += (m.radix == 16 ? Format("%02X", i) : Format("%3d", i)) + ' ';
    add(heading, Mark::Heading, true);

    if (m.bytes.empty())
        add(m.exchanges > 0 ? "  (the latest reply has no data bytes)" : "  (no reply yet)", Mark::Heading, false);
    for (std::size_t start = 0; start < m.bytes.size(); start += static_cast<std::size_t>(per)) {
        const std::size_t end = std::min(m.bytes.size(), start + static_cast<std::size_t>(per));
        std::string line = offset(start, m.radix) + "  ";
        for (std::size_t i = start; i < end; ++i)
            line += cell(m.bytes[i], m.radix) + ' ';
        const int row = add(line, Mark::Changed, false);
        for (std::size_t i = start; i < end; ++i) {
            const int col = LabelWidth + static_cast<int>(i - start) * w;
            if (m.changed(i) && col + w - 1 <= cols)
                f.spans.push_back({row, col, w - 1, Mark::Changed});
        }
        if (m.showRange) {
            std::string lo = "  min ", hi = "  max ";
            for (std::size_t i = start; i < end; ++i) {
                lo += cell(m.low[i], m.radix) + ' ';
                hi += cell(m.high[i], m.radix) + ' ';
            }
            add(lo, Mark::Heading, false);
            add(hi, Mark::Heading, false);
        }
    }
    if (extra) {
        f.lines.emplace_back();
        for (std::string &line : extra(m, cols)) {
            const bool dim = !line.empty() && line.front() == DimRow;
            if (dim)
                line.erase(0, 1);
            add(std::move(line), Mark::Heading, dim || m.linkLost);
        }
    }

    // The status line takes the last row; what does not fit above it goes,
    // and the last row left says how much.
    if (static_cast<int>(f.lines.size()) > rows - 1) {
        const bool hint = rows - 1 >= 2;   // the title stays
        const int keep = hint ? rows - 2 : rows - 1;
        const int hidden = static_cast<int>(f.lines.size()) - keep;
        f.lines.resize(static_cast<std::size_t>(keep));
        std::erase_if(f.spans, [keep](const Span &s) { return s.row >= keep; });
        if (hint)
            add(Format("\u2026 %d more %s not shown", hidden, hidden == 1 ? "row" : "rows"), Mark::Heading, true);
    }
    while (static_cast<int>(f.lines.size()) < rows - 1)
        f.lines.emplace_back();
    const Status status = statusLine(m, cols);
    const int row = add(status.text, Mark::Status, true);
    if (status.errorLength > 0)
        f.spans.push_back({row, status.errorAt, status.errorLength, Mark::Error});
    return f;
}

double RateMeter::update(long long count, Clock::time_point now)
{
    if (!started_) {
        started_ = true;
        since_ = now;
        countThen_ = count;
        return rate_;
    }
    const double seconds = std::chrono::duration<double>(now - since_).count();
    if (seconds >= 1.0) {
        rate_ = static_cast<double>(count - countThen_) / seconds;
        since_ = now;
        countThen_ = count;
    }
    return rate_;
}

}  // namespace brivano_run
