#include "DecodedRow.h"

TRowDecoder::TRowDecoder(TValues values) : Named(std::move(values)) {}

bool TRowDecoder::Decode(double at, uint8_t mode, std::optional<uint8_t> message, std::span<const uint8_t> data,
                         TDecodedRow &row) const
{
    if (!Named.Decode(mode, data, row.Values))
        return false;
    row.At = at;
    row.Mode = mode;
    row.Message = message;
    row.Data.assign(data.begin(), data.end());
    const auto &defs = Named.Defs();
    row.Carried.assign(defs.size(), false);
    for (std::size_t i = 0; i < defs.size(); ++i)
        row.Carried[i] = row.Values[i].has_value() || (defs[i].Mode == mode && defs[i].Raw(data).has_value());
    return true;
}
