/*
 * Gives each named error a Windows code and turns codes into UTF-8 text through FormatMessageW, or
 * an empty string when the system has none.
 */
#include "SystemError.h"

#include <windows.h>

#include <string>

namespace sys {

const int kNotFound = ERROR_FILE_NOT_FOUND;
const int kAccessDenied = ERROR_ACCESS_DENIED;
const int kInvalidArgument = ERROR_INVALID_PARAMETER;
const int kBadBuffer = ERROR_NOACCESS;
const int kDeviceGone = ERROR_NOT_READY;   // a hung-up terminal under Wine
// Equal to kAccessDenied, so the code alone cannot tell the two apart here, unlike on Linux.
const int kBusy = ERROR_ACCESS_DENIED;

void SetThreadError(int error) { SetLastError(static_cast<DWORD>(error)); }

// The system's text as the library records it: UTF-8, its line end dropped.
std::string Text(int error)
{
    wchar_t *text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in `text`, hence
    // the cast; LocalFree must release it.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, static_cast<DWORD>(error), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                             reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::string out;
    if (n > 0 && text) {
        std::wstring wide(text, n);
        while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' '))
            wide.pop_back();
        // This call only measures; given an explicit length, it counts no terminator.
        const int len = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                            nullptr, nullptr);
        out.resize(static_cast<std::size_t>(len > 0 ? len : 0));
        if (len > 0)
            WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), len, nullptr,
                                nullptr);
    }
    if (text)
        LocalFree(text);
    return out;
}

bool UnderWine()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // Wine's ntdll exports this name; Windows' own does not.
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

} // namespace sys
