/*
 * Gathers the linked serial library's functions into one shared table.
 */
#include "SerialApi.h"

#include "serlink.h"

const SerialApi &RealSerialApi()
{
    // Positional: the order must follow SerialApi's fields.
    static const SerialApi api{scInit, scDone, scTimeOut, scRead, scWrite, scErrCode, scErrText, scPortPath, scPurge, scDrain};
    return api;
}
