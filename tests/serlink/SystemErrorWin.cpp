#include "SystemError.h"

#include <windows.h>

namespace sys {

const int kNotFound = ERROR_FILE_NOT_FOUND;
const int kAccessDenied = ERROR_ACCESS_DENIED;
const int kInvalidArgument = ERROR_INVALID_PARAMETER;
const int kBadBuffer = ERROR_NOACCESS;
const int kDeviceGone = ERROR_NOT_READY;   // a hung-up terminal under Wine
const int kBusy = ERROR_ACCESS_DENIED;

void SetThreadError(int error) { SetLastError(static_cast<DWORD>(error)); }

std::string Text(int error)
{
    char *text = nullptr;
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, static_cast<DWORD>(error), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                   reinterpret_cast<char *>(&text), 0, nullptr);
    std::string out = (n > 0 && text) ? std::string(text, n) : std::string();
    if (text)
        LocalFree(text);
    return out;
}

bool UnderWine()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

} // namespace sys
