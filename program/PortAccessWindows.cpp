// Why a COM port will not open, on Windows: the system says so when the port
// is opened, so it is opened for a moment and closed again.
#include "PortAccess.h"

#include "Platform.h"

#include <windows.h>

#include <string>

namespace {

// The system's own text for `error`, on one line, without its full stop.
std::string SystemText(DWORD error)
{
    std::string out = platform::SystemText(error);
    while (!out.empty() && out.back() == '.')
        out.pop_back();
    return out;
}

} // namespace

std::string PortDeviceProblem(const std::string &path, const PortUser &)
{
    const DWORD saved = GetLastError();
    const std::wstring name(path.begin(), path.end());   // \\.\COMn: plain ASCII
    HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    std::string problem;
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
    } else {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            problem = "no such port: plug the adapter in, or list the ports there are with brivano-ports";
        else if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION)
            problem = "in use by another program: close that program, or choose another port";
        else
            problem = "cannot be opened: " + SystemText(error);
    }
    SetLastError(saved);
    return problem;
}
