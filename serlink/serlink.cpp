// The exported entry points and the last-failure record.
#include "serlink.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "failure.h"
#include "port.h"

using namespace serlink;

extern "C" {
int errCode = 0;
char errText[SERLINK_ERRTEXT_SIZE] = "";
}

namespace {

// The mode copy; the port itself is the platform file's.  All of it is
// constant-initialised, so loading the library runs no code.
constexpr std::size_t kModeCopySize = 128;
char g_modeCopy[kModeCopySize] = "";
// The time-outs the caller set last, put back after a drain.
Timeouts g_callerTimeouts{};

// Records a failure; `sysError` must be taken where the failure happened.
int Fail(int code, int sysError)
{
    errCode = code;
    FormatFailure(errText, sizeof errText, code, sysError);
    return -1;
}

int Fail(int code) { return Fail(code, LastSystemError()); }

} // namespace

extern "C" {

int scInit(int port, const char *mode)
{
    // Opening again must not leak the port held so far, nor keep it locked.
    if (port::IsOpen())
        port::Close();
    port::ResetCancel();

    // A text that does not fit the mode copy is refused before anything opens.
    if (!mode || strnlen(mode, kModeCopySize) >= kModeCopySize)
        return Fail(CannotBuildSettings, SystemErrorOf(Cause::InvalidArgument));
    std::memcpy(g_modeCopy, mode, std::strlen(mode) + 1);

    // The port named "COM<port>:", as the platform file finds it.
    if (!port::Open(port))
        return Fail(CannotOpen);
    if (!port::SetQueues(1024, 1024))
        return Fail(CannotSetBuffers);
    if (!port::ReadSettings())
        return Fail(CannotReadSettings);
    if (!port::ApplyMode(g_modeCopy))
        return Fail(CannotBuildSettings);
    // Whatever the text or the device had: no flow control, DTR and RTS off.
    if (!port::WriteSettings())
        return Fail(CannotWriteSettings);

    if (scTimeOut(5, 1, 10) != 0) {
        std::printf("Error %d: %s\n", errCode, errText);
        std::fflush(stdout);
        return -1;
    }
    return 0;
}

int scDone(void)
{
    if (!port::IsOpen())
        return Fail(NotInitialised);
    port::Close();
    return 0;
}

int scTimeOut(int interval, int multiplier, int constant)
{
    if (!port::IsOpen())
        return Fail(NotInitialised);
    if (!port::ReadTimeouts())
        return Fail(CannotReadTimeouts);
    if (interval < 0 || multiplier < 0 || constant < 0)
        return Fail(CannotWriteTimeouts, SystemErrorOf(Cause::InvalidArgument));
    if (!port::WriteTimeouts(Timeouts{interval, multiplier, constant}))
        return Fail(CannotWriteTimeouts);
    g_callerTimeouts = Timeouts{interval, multiplier, constant};
    return 0;
}

int scRead(unsigned char *buf, int count)
{
    if (!port::IsOpen())
        return Fail(NotInitialised);
    if (count <= 0)
        return 0;
    if (!buf)
        return Fail(CannotRead, SystemErrorOf(Cause::BadBuffer));
    int n = port::Read(buf, count);
    return n < 0 ? Fail(CannotRead) : n;
}

int scWrite(const unsigned char *buf, int count)
{
    if (!port::IsOpen())
        return Fail(NotInitialised);
    if (count <= 0)
        return 0;
    if (!buf)
        return Fail(CannotWrite, SystemErrorOf(Cause::BadBuffer));
    int n = port::Write(buf, count);
    return n < 0 ? Fail(CannotWrite) : n;
}

int scCancel(void) { return port::Cancel(); }

int scPurge(void)
{
    if (!port::IsOpen())
        return Fail(NotInitialised);
    return port::PurgeReceived() ? 0 : Fail(CannotRead);
}

int scDrain(int gap, int limit)
{
    if (!port::IsOpen())
        return Fail(NotInitialised);
    if (gap <= 0 || limit <= 0)
        return Fail(CannotRead, SystemErrorOf(Cause::InvalidArgument));
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(limit);
    unsigned char sink[256];
    int discarded = 0;
    int result = 0;
    for (;;) {
        const long long left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0)
            break;
        // Each read ends once `gap` passes without a byte (the interval) and
        // within `gap` of its start (the total): a read that gets nothing
        // has seen the line quiet for the whole gap.
        const int wait = static_cast<int>(left < gap ? left : gap);
        if (!port::WriteTimeouts(Timeouts{gap, 0, wait})) {
            result = Fail(CannotRead);
            break;
        }
        const int n = port::Read(sink, static_cast<int>(sizeof sink));
        if (n < 0) {
            result = Fail(CannotRead);
            break;
        }
        if (n == 0)
            break;
        discarded += n;
    }
    if (!port::WriteTimeouts(g_callerTimeouts) && result == 0)
        result = Fail(CannotRead);
    return result < 0 ? -1 : discarded;
}

int scAddChkSum(unsigned char *buf, unsigned int count)
{
    if (!buf || count >= static_cast<unsigned int>(INT_MAX))
        return -1;
    unsigned int sum = 0;
    for (unsigned int i = 0; i < count; ++i)
        sum += buf[i];
    buf[count] = static_cast<unsigned char>((256 - (sum & 0xFF)) & 0xFF);
    return static_cast<int>(count) + 1;
}

int scChkSum(const unsigned char *buf, unsigned int count)
{
    if (!buf && count > 0)
        return 0;
    unsigned int sum = 0;
    for (unsigned int i = 0; i < count; ++i)
        sum += buf[i];
    return (sum & 0xFF) == 0 ? 1 : 0;
}

int scErrCode(void) { return errCode; }

char *scErrText(void) { return errText; }

int scPortPath(int port, char *buf, int size)
{
    if (!buf || size <= 0)
        return -1;
    std::string path = port::DevicePath(port);
    if (path.empty() || path.size() >= static_cast<std::size_t>(size))
        return -1;
    std::memcpy(buf, path.c_str(), path.size() + 1);
    return static_cast<int>(path.size());
}

} // extern "C"
