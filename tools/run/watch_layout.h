// The --watch screen as text: the latest reply's bytes as a grid of 16 per
// row, what changed, each byte's range, and a status line.  No curses here,
// so that tests can read the screen as strings.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace brivano_run {

struct WatchModel {
    std::string title;
    int radix = 16;
    bool showRange = false;   // the lowest and highest value of each byte
    bool canSkip = false;     // a macro runs: the skip key has something to skip
    std::vector<std::uint8_t> bytes;      // the latest reply's data bytes
    std::vector<std::uint8_t> previous;   // the reply before it
    std::vector<std::uint8_t> low, high;  // per offset, since the start
    long long exchanges = 0;
    int errors = 0;
    std::string lastError;
    double perSecond = 0;
    // The link, when replies do not pass: what the status line says of it
    // in place of the last error ("waiting for a reply", why it is lost).
    std::string link;
    bool linkLost = false;   // said as an error, before the counts, and the rows below the grid dimmed

    // A passed reply's data bytes become the latest.
    void reply(const std::uint8_t *data, int count);
    bool changed(std::size_t offset) const;
};

enum class Mark { Title, Heading, Changed, Status, Error };

struct Span {
    int row, col, length;
    Mark mark;
};

struct WatchFrame {
    std::vector<std::string> lines;   // one per screen row, at most `cols` wide
    std::vector<Span> spans;          // what stands out
};

// Rows below the grid for later use (named values): given the model and the
// width, the lines to show; they are cut to the screen like the rest.  A
// row that begins with DimRow (a value that is not live) is drawn dimmed,
// without it.
using ExtraRows = std::function<std::vector<std::string>(const WatchModel &, int cols)>;
constexpr char DimRow = '\x1f';

// The whole screen for `rows` by `cols`; the status line is always the last row.
WatchFrame renderWatch(const WatchModel &model, int rows, int cols, const ExtraRows &extra = {});

// Exchanges per second over the last second or so.
class RateMeter {
public:
    using Clock = std::chrono::steady_clock;
    // The rate as of `now`, given the count so far.
    double update(long long count, Clock::time_point now);

private:
    bool started_ = false;
    Clock::time_point since_{};
    long long countThen_ = 0;
    double rate_ = 0;
};

}  // namespace brivano_run
