#include "DecodedRow.h"

TRowDecoder::TRowDecoder(TValues values) : Named(std::move(values)) {}

bool TRowDecoder::Decode(double at, uint8_t mode, std::optional<uint8_t> message, std::span<const uint8_t> data,
                         TDecodedRow &row) const
{
    if (!Named.Decode(mode, data, row.Values, &row.Carried))
        return false;
    row.At = at;
    row.Mode = mode;
    row.Message = message;
    row.Data.assign(data.begin(), data.end());
    return true;
}
