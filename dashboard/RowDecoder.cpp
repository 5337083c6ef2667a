/*
 * Decodes one message into a row through both the value and the code definitions, accepting it
 * when either finds something.
 */
#include "DecodedRow.h"

TRowDecoder::TRowDecoder(TValues values, TCodes codes) : Named(std::move(values)), Troubles(std::move(codes)) {}

bool TRowDecoder::Decode(double at, uint8_t mode, std::optional<uint8_t> message, std::span<const uint8_t> data,
                         TDecodedRow &row) const
{
    row.HasValues = Named.Decode(mode, message, data, row.Values, &row.Carried);
    row.HasCodes = Troubles.Decode(mode, message, data, SetCodes);
    // After false the time, mode and data are still those of an earlier call.
    if (!row.HasValues && !row.HasCodes)
        return false;
    row.At = at;
    row.Mode = mode;
    row.Message = message;
    row.Data.assign(data.begin(), data.end());
    return true;
}
