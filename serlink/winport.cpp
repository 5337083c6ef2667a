// The Windows side of the device seam (port.h): the Win32 communications
// functions, whose time-outs the library's contract is made of, so little is
// left to do here.  The port is opened for overlapped transfers only so that
// a cancel can end a read at once: each transfer is started and then waited
// for, so the caller sees plain blocking calls under SetCommTimeouts.  A read
// in progress on a handle for plain transfers cannot be ended everywhere
// (CancelIoEx misses it under Wine), one waited for by the library can.
//
// The mode text is read by the library's own reader, as on Linux, not by
// BuildCommDCBA: the text's rules are the library's documented contract, and
// BuildCommDCBA's reading of the edges (an empty text, trailing blanks, keys
// after "COM1:") differs between Windows versions and Wine.
#include "port.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "modetext.h"

namespace serlink {

int LastSystemError() { return static_cast<int>(GetLastError()); }

int SystemErrorOf(Cause cause)
{
    switch (cause) {
    case Cause::InvalidArgument: return ERROR_INVALID_PARAMETER;
    case Cause::BadBuffer: return ERROR_NOACCESS;
    case Cause::NoSuchPort: return ERROR_FILE_NOT_FOUND;
    }
    return ERROR_INVALID_PARAMETER;
}

void SystemErrorText(int error, char *buf, std::size_t cap)
{
    if (!buf || cap == 0)
        return;
    const DWORD saved = GetLastError();
    buf[0] = '\0';
    wchar_t *text = nullptr;
    // The system's text in the user's default language, in UTF-8 as every
    // other text of the library, without the line end the system puts after
    // it (the text goes into one-line records such as traces).
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, static_cast<DWORD>(error), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                             reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    while (n > 0 && text && (text[n - 1] == L'\r' || text[n - 1] == L'\n' || text[n - 1] == L' '))
        --n;
    if (n > 0 && text) {
        // Cut at the capacity on a whole character: the text is converted
        // into room one short of it, then terminated.
        const int room = static_cast<int>(cap - 1 < 0x7FFFFFFF ? cap - 1 : 0x7FFFFFFF);
        int len = 0;
        for (DWORD take = n; take > 0 && room > 0; --take) {
            // Never a lone half of a surrogate pair at the cut.
            if (take < n && text[take - 1] >= 0xD800 && text[take - 1] <= 0xDBFF)
                continue;
            len = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(take), buf, room, nullptr, nullptr);
            if (len > 0)
                break;
        }
        buf[len > 0 ? len : 0] = '\0';
    }
    if (text)
        LocalFree(text);
    SetLastError(saved);
}

namespace port {
namespace {

// One port for the whole process.  All of it is constant-initialised, so
// loading the library runs no code.
HANDLE g_port = INVALID_HANDLE_VALUE;
DCB g_dcb {};
COMMTIMEOUTS g_timeouts {};
// The event a transfer's completion sets (made with the first port and kept
// for the process's life, as is the next one).
HANDLE g_done = nullptr;
// Set by a cancel, for reads to see whether they wait or not; none until the
// first open.  The flag says the same for a read that has not started yet.
std::atomic<HANDLE> g_cancelEvent {nullptr};
std::atomic<bool> g_cancelled {false};

// A failed transfer leaves the driver's error flags set, which would stop
// every later one; clearing them keeps the failure's own error.
int Failed()
{
    const DWORD error = GetLastError();
    DWORD flags = 0;
    ClearCommError(g_port, &flags, nullptr);
    SetLastError(error);
    return -1;
}

Parity ParityOf(BYTE p)
{
    switch (p) {
    case ODDPARITY: return Parity::Odd;
    case EVENPARITY: return Parity::Even;
    case MARKPARITY: return Parity::Mark;
    case SPACEPARITY: return Parity::Space;
    default: return Parity::None;
    }
}

BYTE ParityByte(Parity p)
{
    switch (p) {
    case Parity::Odd: return ODDPARITY;
    case Parity::Even: return EVENPARITY;
    case Parity::Mark: return MARKPARITY;
    case Parity::Space: return SPACEPARITY;
    case Parity::None: break;
    }
    return NOPARITY;
}

// The settings the mode text speaks of, out of and into a device control block.
LineSettings LineOf(const DCB &dcb)
{
    LineSettings line;
    line.baud = dcb.BaudRate;
    line.parity = ParityOf(dcb.Parity);
    line.dataBits = dcb.ByteSize;
    line.stopBits = dcb.StopBits == TWOSTOPBITS    ? StopBits::Two
                    : dcb.StopBits == ONE5STOPBITS ? StopBits::OneHalf
                                                   : StopBits::One;
    return line;
}

void PutLine(const LineSettings &line, DCB &dcb)
{
    dcb.BaudRate = line.baud;
    dcb.Parity = ParityByte(line.parity);
    dcb.fParity = line.parity != Parity::None;
    dcb.ByteSize = static_cast<BYTE>(line.dataBits);
    dcb.StopBits = line.stopBits == StopBits::Two       ? TWOSTOPBITS
                   : line.stopBits == StopBits::OneHalf ? ONE5STOPBITS
                                                        : ONESTOPBIT;
}

} // namespace

bool IsOpen() { return g_port != INVALID_HANDLE_VALUE; }

bool Open(int number)
{
    if (number < 1) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    // "\\.\COMn" reaches ports above 9 as well as the short names do not.
    wchar_t name[32];
    std::swprintf(name, sizeof name / sizeof name[0], L"\\\\.\\COM%d", number);
    if (!g_done)
        g_done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!g_cancelEvent.load()) {
        HANDLE cancel = CreateEventW(nullptr, TRUE, g_cancelled.load(), nullptr);
        if (!cancel || !g_done) {
            if (cancel)
                CloseHandle(cancel);
            return false;
        }
        g_cancelEvent.store(cancel);
    }
    HANDLE h = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0 /* no sharing */, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    g_port = h;
    // A freshly opened port starts with empty queues: nothing a previous user
    // left unread may pass for this user's echo or reply.
    const DWORD error = GetLastError();
    PurgeComm(g_port, PURGE_RXCLEAR | PURGE_TXCLEAR);
    SetLastError(error);
    return true;
}

void Close()
{
    CloseHandle(g_port);
    g_port = INVALID_HANDLE_VALUE;
}

// Starts a transfer and waits for it to end under the time-outs; a read
// (`cancellable`) also ends when a cancel comes, with the bytes it got so far.
// The number moved, or -1 with the system's error.
int Transfer(bool reading, unsigned char *buf, int count, bool cancellable)
{
    OVERLAPPED ov {};
    ov.hEvent = g_done;
    const DWORD want = static_cast<DWORD>(count);
    const BOOL now = reading ? ReadFile(g_port, buf, want, nullptr, &ov) : WriteFile(g_port, buf, want, nullptr, &ov);
    if (!now && GetLastError() != ERROR_IO_PENDING)
        return Failed();
    bool cancelled = false;
    if (!now && cancellable) {
        const HANDLE waitFor[2] = {g_done, g_cancelEvent.load()};
        // The transfer's end comes first when both are there.
        if (WaitForMultipleObjects(2, waitFor, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
            cancelled = true;
            CancelIoEx(g_port, &ov);   // (it may have ended meanwhile: then nothing to cancel)
        }
    }
    DWORD n = 0;
    if (!GetOverlappedResult(g_port, &ov, &n, TRUE)) {
        const DWORD error = GetLastError();
        if (cancelled && error == ERROR_OPERATION_ABORTED)
            return static_cast<int>(n);   // ended by the cancel: what came so far
        // Windows ends a transfer by its time-outs with success; Wine ends
        // an overlapped one with a time-out status.  Either way it is no failure.
        if (error == ERROR_TIMEOUT || error == WAIT_TIMEOUT || error == ERROR_SEM_TIMEOUT)
            return static_cast<int>(n);
        return Failed();
    }
    return static_cast<int>(n);
}

// The bytes waiting, at once: a read after a cancel.  Only as many as the
// driver holds are asked for, so the read has nothing to wait for.
int ReadWaiting(unsigned char *buf, int count)
{
    DWORD errors = 0;
    COMSTAT status {};
    if (!ClearCommError(g_port, &errors, &status))
        return Failed();
    const int waiting = status.cbInQue < static_cast<DWORD>(count) ? static_cast<int>(status.cbInQue) : count;
    return waiting == 0 ? 0 : Transfer(true, buf, waiting, false);
}

bool SetQueues(int receive, int transmit)
{
    return SetupComm(g_port, static_cast<DWORD>(receive), static_cast<DWORD>(transmit)) != 0;
}

bool ReadSettings()
{
    g_dcb = DCB {};
    g_dcb.DCBlength = sizeof g_dcb;
    return GetCommState(g_port, &g_dcb) != 0;
}

bool ApplyMode(const char *mode)
{
    ModeSettings wanted;
    if (!ParseModeText(mode, wanted)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    LineSettings line = LineOf(g_dcb);
    serlink::ApplyMode(wanted, line);
    PutLine(line, g_dcb);
    return true;
}

bool WriteSettings()
{
    // Raw bytes, as on Linux: none dropped or replaced on the way in.
    g_dcb.fBinary = TRUE;
    g_dcb.fNull = FALSE;
    g_dcb.fErrorChar = FALSE;
    g_dcb.fOutxCtsFlow = FALSE;
    g_dcb.fOutxDsrFlow = FALSE;
    g_dcb.fDsrSensitivity = FALSE;
    g_dcb.fOutX = FALSE;
    g_dcb.fInX = FALSE;
    g_dcb.fDtrControl = DTR_CONTROL_DISABLE;
    g_dcb.fRtsControl = RTS_CONTROL_DISABLE;
    return SetCommState(g_port, &g_dcb) != 0;
}

bool ReadTimeouts()
{
    COMMTIMEOUTS t {};
    return GetCommTimeouts(g_port, &t) != 0;
}

bool WriteTimeouts(const Timeouts &t)
{
    COMMTIMEOUTS c {};
    c.ReadIntervalTimeout = static_cast<DWORD>(t.interval);
    c.ReadTotalTimeoutMultiplier = static_cast<DWORD>(t.multiplier);
    c.ReadTotalTimeoutConstant = static_cast<DWORD>(t.constant);
    c.WriteTotalTimeoutMultiplier = 10;
    c.WriteTotalTimeoutConstant = 100;
    if (!SetCommTimeouts(g_port, &c))
        return false;
    g_timeouts = c;
    return true;
}

int Read(unsigned char *buf, int count)
{
    if (g_cancelled.load())
        return ReadWaiting(buf, count);
    return Transfer(true, buf, count, true);
}

// Writes are not cancelled: their time-out is short.
int Write(const unsigned char *buf, int count) { return Transfer(false, const_cast<unsigned char *>(buf), count, false); }

bool PurgeReceived() { return PurgeComm(g_port, PURGE_RXCLEAR) != 0; }

std::string DevicePath(int number)
{
    return number < 1 ? std::string() : "\\\\.\\COM" + std::to_string(number);
}

void ResetCancel()
{
    g_cancelled.store(false);
    if (const HANDLE cancel = g_cancelEvent.load()) {
        const DWORD error = GetLastError();
        ResetEvent(cancel);
        SetLastError(error);
    }
}

int Cancel()
{
    const HANDLE cancel = g_cancelEvent.load();
    if (!cancel)
        return -1;
    const DWORD error = GetLastError();
    g_cancelled.store(true);
    SetEvent(cancel);   // a read waiting sees it at once, a later one sees the flag
    SetLastError(error);
    return 0;
}

} // namespace port
} // namespace serlink
