#include "devices.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/sysmacros.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace ports {

namespace {

// The first line of a sysfs attribute; empty when there is none.
std::string attribute(const fs::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ' || line.back() == '\r'))
        line.pop_back();
    return line;
}

// "ttyUSB10" after "ttyUSB9": the number at the end counts as a number.
bool byNameAndNumber(const std::string& a, const std::string& b)
{
    auto split = [](const std::string& s) {
        std::size_t i = s.size();
        while (i > 0 && std::isdigit(static_cast<unsigned char>(s[i - 1])))
            --i;
        return std::pair{s.substr(0, i), i < s.size() ? std::stoull(s.substr(i).substr(0, 18)) : 0ULL};
    };
    return split(a) < split(b);
}

// Up from the device towards the root of sysfs, the first USB device: its
// vendor and product numbers and text.
void readUsb(const fs::path& sysRoot, const fs::path& device, SerialDevice& out)
{
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(sysRoot, ec);
    for (fs::path at = fs::weakly_canonical(device, ec); !at.empty() && at != root && at != at.root_path();
         at = at.parent_path()) {
        if (fs::exists(at / "idVendor", ec) && fs::exists(at / "idProduct", ec)) {
            out.usbId = attribute(at / "idVendor") + ":" + attribute(at / "idProduct");
            out.product = attribute(at / "product");
            return;
        }
    }
}

// One line of /proc/tty/drivers: name, node, major, minors ("a" or "a-b"), type.
bool driverHas(const std::string& line, dev_t device)
{
    std::istringstream in(line);
    std::string name, node, minors, type;
    unsigned number = 0;
    if (!(in >> name >> node >> number >> minors >> type) || number != major(device))
        return false;
    // The aliases stand for some other terminal; a master is no line.
    if (type.rfind("system", 0) == 0 || type == "pty:master")
        return false;
    unsigned long first = 0, last = 0;
    char dash = 0;
    std::istringstream range(minors);
    range >> first;
    if (!(range >> dash >> last))
        last = first;
    return minor(device) >= first && minor(device) <= last;
}

}  // namespace

bool isTerminal(dev_t device)
{
    std::ifstream drivers("/proc/tty/drivers");
    if (!drivers)
        return true;
    for (std::string line; std::getline(drivers, line);)
        if (driverHas(line, device))
            return true;
    return false;
}

bool sameFile(const std::string& a, const std::string& b)
{
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::string stableName(const Roots& roots, const std::string& path)
{
    std::error_code ec;
    const fs::path byId = fs::path(roots.dev) / "serial" / "by-id";
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(byId, ec))
        names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        if (sameFile(name, path))
            return name;
    return {};
}

std::vector<SerialDevice> findDevices(const Roots& roots)
{
    std::error_code ec;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::path(roots.sys) / "class" / "tty", ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end(), byNameAndNumber);

    std::vector<SerialDevice> found;
    for (const std::string& name : names) {
        const fs::path tty = fs::path(roots.sys) / "class" / "tty" / name;
        // Virtual consoles and pseudo-terminals have no device behind them.
        if (!fs::exists(tty / "device", ec))
            continue;
        // Built-in port slots report type 0 when no UART answered there.
        if (fs::exists(tty / "type", ec) && attribute(tty / "type") == "0")
            continue;
        SerialDevice d;
        d.device = (fs::path(roots.dev) / name).string();
        if (!fs::exists(fs::symlink_status(d.device, ec)))
            continue;
        if (fs::is_symlink(fs::symlink_status(tty / "device" / "driver", ec)))
            d.driver = fs::read_symlink(tty / "device" / "driver", ec).filename().string();
        readUsb(roots.sys, tty / "device", d);
        d.byId = stableName(roots, d.device);
        found.push_back(std::move(d));
    }
    return found;
}

}  // namespace ports
