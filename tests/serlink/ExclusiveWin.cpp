/*
 * Judges and imitates exclusive use of a serial port with one tool, an open that shares nothing: a
 * refusal shows that the port is held, and a success kept open makes this the holder.
 */
#include "Exclusive.h"

#include <windows.h>

#include <string>

#include "SystemError.h"

namespace {

HANDLE OpenPort(int port)
{
    // The device prefix is needed from COM10 up, where the bare name no longer opens.
    const std::wstring name = L"\\\\.\\COM" + std::to_wstring(port);
    return CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

} // namespace

bool SecondOpenerRefused() { return !sys::UnderWine(); }

bool KeptFromOthers(int port, const Pty &)
{
    HANDLE h = OpenPort(port);
    // Only access denied counts as held; a missing port fails with another error.
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_ACCESS_DENIED;
    CloseHandle(h);
    return false;
}

bool OpenToOthers(int port, const Pty &pty) { return !KeptFromOthers(port, pty); }

OtherHold::~OtherHold()
{
    if (handle_ != -1)
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

std::vector<OtherOpener> OtherOpeners()
{
    return {
        {"another program's handle", [](int port, const Pty &) {
             HANDLE h = OpenPort(port);
             return OtherHold(h == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<std::intptr_t>(h));
         }},
    };
}
