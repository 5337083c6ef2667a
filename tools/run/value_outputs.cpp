/*
 * Turns replies into rows of named values and passes them on to the CSV file, the text lines and
 * the watch rows. A live exchange enters through observe, which decodes it, and a logged row
 * through logged; both end in write. Only a row with a time reaches the tracks and ages, which
 * watchRows reads later.
 */
#include "value_outputs.h"

#include "ReplyParts.h"
#include "code_outputs.h"
#include "watch_layout.h"

#include <cstring>
#include <stdexcept>

namespace brivano_run {

namespace {

[[noreturn]] void writeFailed(const TCsvFile &csv)
{
    throw std::runtime_error("Can't write CSV file " + csv.Path() + ": " + std::strerror(csv.Error()));
}

}  // namespace

// The sizes come from the member values_, which is initialised first; the parameter has been moved
// from by then.
ValueOutputs::ValueOutputs(TValues values, Clock::time_point start)
    : values_(std::move(values)), start_(start), tracks_(values_.Size()), ages_(values_.Size())
{
}

void ValueOutputs::csvTo(TCsvFile *csv)
{
    csv_ = csv;
    // Heading and rows both choose their columns by codes_, so setting it later would give rows a
    // column the heading lacks.
    if (csv_ && !csv_->Write(codes_ ? CsvHeader(values_, codes_->codes()) : CsvHeader(values_)))
        writeFailed(*csv_);
}

double ValueOutputs::secondsAt(Clock::time_point t) const
{
    return std::chrono::duration<double>(t - start_).count();
}

void ValueOutputs::observe(const TAldl &link)
{
    if (values_.Empty())
        return;
    // The step a log read back takes too (--from), so both give the same rows.
    const std::optional<TReplyParts> parts = PassedReplyParts(link);
    // A reply that does not decode leaves no row at all, not an empty one.
    if (!parts || !values_.Decode(parts->Mode, parts->Message, parts->Data, row_, &carried_))
        return;
    // The time the reply was read, however long the run took to hand it on.
    write(row_, carried_, ReplyReadAt(link));
}

void ValueOutputs::logged(const TValueRow &row, const std::vector<bool> &carried)
{
    write(row, carried, std::nullopt);
}

void ValueOutputs::write(const TValueRow &row, const std::vector<bool> &carried, std::optional<Clock::time_point> at)
{
    std::optional<int64_t> ms;
    if (at) {
        // Whole milliseconds, cut and not rounded: 1.2349 s gives 1234. The tracks get the uncut
        // seconds.
        ms = std::chrono::duration_cast<std::chrono::milliseconds>(*at - start_).count();
        const double seconds = secondsAt(*at);
        // A value the reply carried without a number is unknown from now on.
        for (std::size_t i = 0; i < row.size(); ++i)
            if (carried[i]) {
                // Values this reply did not carry are skipped, so their age runs on and they can
                // become stale.
                tracks_[i].Add(seconds, row[i]);
                ages_.Came(i, seconds);
            }
    }
    // The CSV row goes first: if it fails, the exception leaves before the text line is written.
    if (csv_ && !csv_->Write(codes_ ? CsvRow(ms, row, codes_->codes(), codes_->track().SetNow()) : CsvRow(ms, row)))
        writeFailed(*csv_);
    if (lines_)
        *lines_ << ValuesLine(ms, values_, row) << '\n' << std::flush;
}

std::vector<std::string> ValueOutputs::watchRows(int cols) const
{
    std::vector<std::string> rows;
    if (values_.Empty())
        return rows;
    const TWatchLayout layout = WatchLayout(values_, cols);
    // Taken once, so that all rows are judged at the same moment.
    const double now = secondsAt(Clock::now());
    rows.push_back(WatchHeader(layout));
    for (std::size_t i = 0; i < values_.Size(); ++i) {
        std::string row = WatchRow(values_.Defs()[i], tracks_[i], now, layout);
        // Put in front after WatchRow has laid the row out, so the layout does not count it.
        if (ages_.Freshness(i, now) == TFreshness::Stale)
            row.insert(row.begin(), DimRow);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string csvOpenError(const std::string &path, const TCsvFile &csv, TCsvOpen result)
{
    // Any other result is explained by the error the file object kept, so call this only after a
    // failed open.
    if (result == TCsvOpen::Exists)
        return "the CSV file " + path + " already exists; --force replaces it";
    return "cannot create the CSV file " + path + ": " + std::strerror(csv.Error());
}

}  // namespace brivano_run
