// brivano-ports on Windows: the COM ports there are, as the device manager
// (SetupAPI) and the serial port map of the registry know them, with their
// friendly names, USB vendor:product and whether this user may open them.
// Port N is COMN there; there is no map to keep.
#include "cli.h"

#include "Platform.h"
#include "PortAccess.h"

#include <CLI/CLI.hpp>

#include <windows.h>

#include <devguid.h>
#include <setupapi.h>

#include <algorithm>
#include <cwctype>
#include <map>
#include <string>

#ifndef BRIVANO_VERSION
#define BRIVANO_VERSION "unknown"
#endif

namespace ports {

namespace {

constexpr const char *Footer = R"(
Port N is COMN: pass brivano-run --port N.  Each line of the list: the port,
"may open" or why it will not, USB vendor:product ("-" when not on USB), the
name Windows gives the device ("-" when it has none), and the option that
uses it.  Every COM number Windows gives (1 to 256) is looked at, so that
ports Windows keeps no record of show too.  The Brivano window offers
ports 1 to 8: give an adapter with a higher number another one in Device
Manager (its Port Settings, Advanced, COM Port Number).

Exit status: 0 done, 1 failed, 2 bad command line.)";

// COM numbers Windows gives run from 1 to 256.
constexpr int MaxComPort = 256;

struct ComPort {
    std::string friendly;   // "USB Serial Port (COM3)", empty when unknown
    std::string usbId;      // "0403:6001", empty when not on USB
};

// The number of a name "COMn"; 0 for anything else.
int ComNumber(const std::wstring &name)
{
    if (name.size() < 4 || _wcsnicmp(name.c_str(), L"COM", 3) != 0)
        return 0;
    int n = 0;
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (!iswdigit(name[i]) || n > MaxComPort)
            return 0;
        n = n * 10 + (name[i] - L'0');
    }
    return n;
}

// "vvvv:pppp" from a hardware ID such as USB\VID_0403&PID_6001&REV_0600 or
// FTDIBUS\VID_0403+PID_6001+...; empty when it names none.
std::string UsbId(std::wstring id)
{
    std::transform(id.begin(), id.end(), id.begin(), [](wchar_t c) { return std::towupper(c); });
    const std::size_t v = id.find(L"VID_");
    const std::size_t p = id.find(L"PID_");
    if (v == std::wstring::npos || p == std::wstring::npos || v + 8 > id.size() || p + 8 > id.size())
        return {};
    std::string out = platform::Utf8(id.substr(v + 4, 4)) + ":" + platform::Utf8(id.substr(p + 4, 4));
    std::transform(out.begin(), out.end(), out.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::wstring DeviceText(HDEVINFO set, SP_DEVINFO_DATA &dev, DWORD property)
{
    wchar_t buf[1024] = {};
    if (!SetupDiGetDeviceRegistryPropertyW(set, &dev, property, nullptr, reinterpret_cast<BYTE *>(buf),
                                           sizeof buf - sizeof(wchar_t), nullptr))
        return {};
    return buf;   // a multi-string's first entry for hardware IDs
}

// The ports class of the device manager: present devices with a PortName.
void FromDeviceManager(std::map<int, ComPort> &ports)
{
    HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE)
        return;
    SP_DEVINFO_DATA dev {};
    dev.cbSize = sizeof dev;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &dev); ++i) {
        HKEY key = SetupDiOpenDevRegKey(set, &dev, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE)
            continue;
        wchar_t name[64] = {};
        DWORD size = sizeof name - sizeof(wchar_t);
        const bool named = RegQueryValueExW(key, L"PortName", nullptr, nullptr, reinterpret_cast<BYTE *>(name),
                                            &size) == ERROR_SUCCESS;
        RegCloseKey(key);
        const int number = named ? ComNumber(name) : 0;
        if (number == 0)
            continue;
        ComPort &port = ports[number];
        port.friendly = platform::Utf8(DeviceText(set, dev, SPDRP_FRIENDLYNAME));
        port.usbId = UsbId(DeviceText(set, dev, SPDRP_HARDWAREID));
    }
    SetupDiDestroyDeviceInfoList(set);
}

// HKLM\HARDWARE\DEVICEMAP\SERIALCOMM: every serial port a driver announced.
void FromSerialMap(std::map<int, ComPort> &ports)
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    for (DWORD i = 0;; ++i) {
        wchar_t valueName[256];
        DWORD valueSize = 256;
        wchar_t data[64] = {};
        DWORD dataSize = sizeof data - sizeof(wchar_t);
        DWORD type = 0;
        if (RegEnumValueW(key, i, valueName, &valueSize, nullptr, &type, reinterpret_cast<BYTE *>(data),
                          &dataSize) != ERROR_SUCCESS)
            break;
        if (type == REG_SZ)
            if (const int number = ComNumber(data))
                ports.try_emplace(number);
    }
    RegCloseKey(key);
}

// Every COM number a port can have, where the system has a device by that name.
void FromComNames(std::map<int, ComPort> &ports)
{
    for (int n = 1; n <= MaxComPort; ++n) {
        if (ports.count(n))
            continue;
        const std::wstring name = L"\\\\.\\COM" + std::to_wstring(n);
        HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        const DWORD error = GetLastError();
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
        if (h != INVALID_HANDLE_VALUE || (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND))
            ports.try_emplace(n);
    }
}

std::string OrDash(const std::string &s) { return s.empty() ? "-" : s; }

int List(std::ostream &out)
{
    std::map<int, ComPort> ports;
    FromDeviceManager(ports);
    FromSerialMap(ports);
    FromComNames(ports);
    if (ports.empty()) {
        out << "No COM ports: plug the adapter in (Device Manager shows it under \"Ports (COM & LPT)\").\n";
        return ExitOk;
    }
    for (const auto &[number, port] : ports) {
        const std::string name = "COM" + std::to_string(number);
        const std::string problem = PortDeviceProblem("\\\\.\\" + name, PortUser::Current());
        out << name << "  " << (problem.empty() ? "may open" : problem) << "  " << OrDash(port.usbId) << "  "
            << OrDash(port.friendly) << "  --port " << number << "\n";
    }
    return ExitOk;
}

} // namespace

int run(std::span<const char *const> args, std::ostream &out, std::ostream &err)
{
    CLI::App app {"Lists the COM ports a Brivano port number can name."};
    app.name("brivano-ports");
    app.footer(Footer);
    app.set_version_flag("--version", std::string("brivano-ports ") + BRIVANO_VERSION);
    app.require_subcommand(0, 1);
    app.add_subcommand("list", "list the COM ports (the default)");
    try {
        std::vector<std::string> rest(args.rbegin(), args.rend());
        app.parse(rest);
    } catch (const CLI::ParseError &e) {
        return app.exit(e, out, err) == 0 ? ExitOk : ExitUsage;
    }
    return List(out);
}

} // namespace ports
