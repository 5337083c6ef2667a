#include "Drive.h"

#include <algorithm>
#include <limits>

TDrive::TDrive(const std::string &path, const TValues &values, const TCodes &codes, TFraming framing,
               const TReplyLengths &lengths)
{
    TTraceReader log(path, framing);
    if (const std::string why = CannotDecode(log.Kind(), values, codes); !why.empty())
        throw EDriveRefused(why);
    // Every sample kept exactly: the drive is on disk already, and it is read whole.
    Plots.assign(values.Size(), TSeries(std::numeric_limits<std::size_t>::max()));
    Sum = DecodeLog(log, values, codes, lengths, [&](const TLogReply &r) {
        TDecodedRow &row = Items.emplace_back();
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
            for (std::size_t i = 0; i < Plots.size() && i < row.Values.size(); ++i)
                if (row.Values[i])
                    Plots[i].Add(row.At, *row.Values[i]);
        } else {
            row.Values.assign(values.Size(), std::nullopt);
            row.Carried.assign(values.Size(), false);
        }
        return true;
    });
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
    std::size_t next = 0;
    if (from && *from <= row) {
        next = *from + 1;
    } else {
        board.Reset();
    }
    for (std::size_t k = next; k <= row; ++k)
        board.Add(Items[k]);
}
