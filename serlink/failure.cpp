/*
 * Turns a failure number and a system error number into one message in the caller's buffer.
 * FormatFailure fetches the system's text into a local array and hands it to FormatFailureText,
 * which puts it under the fixed text from FailureText.
 */
#include "failure.h"

#include "port.h"
#include "serlink.h"

#include <cstdio>
#include <cstring>

namespace serlink {

const char *FailureText(int code)
{
    switch (code) {
    case NotInitialised: return "Com port is not initialised, call scInit() first.";
    case CannotRead: return "Can't read from COM port.";
    case CannotWrite: return "Can't write to COM port.";
    case CannotOpen: return "Can't create connection to com port.";
    case CannotSetBuffers: return "Can't setup buffers for com port.";
    case CannotReadSettings: return "Can't read com port settings.";
    case CannotWriteSettings: return "Can't write com port settings.";
    case CannotBuildSettings: return "Can't build Device Control Block.";
    case CannotReadTimeouts: return "Can't read com port timeout settings.";
    case CannotWriteTimeouts: return "Can't write com port timeout settings.";
    // An unknown number gives an empty string rather than null, so the result can go straight to
    // "%s".
    default: return "";
    }
}

void FormatFailureText(char *dst, std::size_t cap, int code, const char *systemText)
{
    // A capacity of 0 has no room even for the terminator. With a capacity of 10, code 20001
    // leaves "Can't rea".
    if (!dst || cap == 0)
        return;
    // snprintf cuts at the capacity and always terminates.
    if (systemText && *systemText)
        std::snprintf(dst, cap, "%s\nWindows error: %s", FailureText(code), systemText);
    else
        std::snprintf(dst, cap, "%s", FailureText(code));
}

void FormatFailure(char *dst, std::size_t cap, int code, int sysError)
{
    char text[SERLINK_ERRTEXT_SIZE];
    SystemErrorText(sysError, text, sizeof text);
    FormatFailureText(dst, cap, code, text);
}

} // namespace serlink
