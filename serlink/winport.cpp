// The Windows side of the device seam (port.h): the Win32 communications
// functions, whose time-outs the library's contract is made of, so little is
// left to do here.  Plain, not overlapped, transfers.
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
    char *text = nullptr;
    // The text as the system gives it, in the user's default language.
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, static_cast<DWORD>(error), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                   reinterpret_cast<char *>(&text), 0, nullptr);
    if (n > 0 && text)
        std::snprintf(buf, cap, "%s", text);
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
// Cancelling: the port as another thread may see it (none until the first
// open), whether a cancel is pending, and whether a read is under way.
std::atomic<HANDLE> g_cancelPort {INVALID_HANDLE_VALUE};
std::atomic<bool> g_cancelled {false};
std::atomic<bool> g_reading {false};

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
    HANDLE h = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0 /* no sharing */, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    g_port = h;
    g_cancelPort.store(h);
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

// The bytes waiting, at once: a read after a cancel.
int ReadWaiting(unsigned char *buf, int count)
{
    COMMTIMEOUTS now = g_timeouts;
    now.ReadIntervalTimeout = MAXDWORD;
    now.ReadTotalTimeoutMultiplier = 0;
    now.ReadTotalTimeoutConstant = 0;
    DWORD n = 0;
    const bool ok = SetCommTimeouts(g_port, &now) && ReadFile(g_port, buf, static_cast<DWORD>(count), &n, nullptr);
    const DWORD error = GetLastError();
    SetCommTimeouts(g_port, &g_timeouts);
    SetLastError(error);
    return ok ? static_cast<int>(n) : Failed();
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
    g_reading.store(true);
    if (g_cancelled.load()) {
        g_reading.store(false);
        return ReadWaiting(buf, count);
    }
    DWORD n = 0;
    const BOOL ok = ReadFile(g_port, buf, static_cast<DWORD>(count), &n, nullptr);
    g_reading.store(false);
    if (!ok && GetLastError() == ERROR_OPERATION_ABORTED && g_cancelled.load())
        return static_cast<int>(n);   // ended by a cancel: what came so far
    if (!ok)
        return Failed();
    return static_cast<int>(n);
}

int Write(const unsigned char *buf, int count)
{
    DWORD n = 0;
    if (!WriteFile(g_port, buf, static_cast<DWORD>(count), &n, nullptr))
        return Failed();
    return static_cast<int>(n);
}

bool PurgeReceived() { return PurgeComm(g_port, PURGE_RXCLEAR) != 0; }

std::string DevicePath(int number)
{
    return number < 1 ? std::string() : "\\\\.\\COM" + std::to_string(number);
}

void ResetCancel() { g_cancelled.store(false); }

int Cancel()
{
    const HANDLE port = g_cancelPort.load();
    if (port == INVALID_HANDLE_VALUE)
        return -1;
    const DWORD error = GetLastError();
    g_cancelled.store(true);
    // A read that has not reached the driver yet cannot be cancelled: try
    // again for a moment while one is under way (it sees the flag if it
    // starts later).
    for (int i = 0; i < 200 && g_reading.load(); ++i) {
        if (CancelIoEx(port, nullptr) || GetLastError() != ERROR_NOT_FOUND)
            break;
        Sleep(1);
    }
    SetLastError(error);
    return 0;
}

} // namespace port
} // namespace serlink
