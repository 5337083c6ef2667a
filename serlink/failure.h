#pragma once
// Failure numbers and the texts the library records with them.

#include <cstddef>

namespace serlink {

enum Failure : int {
    NotInitialised = 20000,
    CannotRead = 20001,
    CannotWrite = 20002,
    CannotOpen = 20003,
    CannotSetBuffers = 20004,
    CannotReadSettings = 20005,
    CannotWriteSettings = 20006,
    CannotBuildSettings = 20007,
    CannotReadTimeouts = 20008,
    CannotWriteTimeouts = 20009,
};

// The fixed text of a failure number; empty for numbers outside the table.
const char *FailureText(int code);

// Writes into dst (capacity cap, at least 1) the failure's text, then
// "\nWindows error: " and the system's text for `sysError` (errno,
// GetLastError) when it has one, cut to fit.
void FormatFailure(char *dst, std::size_t cap, int code, int sysError);

// The same with a system text given directly (so that cutting can be tried).
void FormatFailureText(char *dst, std::size_t cap, int code, const char *systemText);

} // namespace serlink
