// The serial devices of a machine as sysfs and /dev show them.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace ports {

struct Roots {
    std::string sys = "/sys";
    std::string dev = "/dev";
};

struct SerialDevice {
    std::string device;   // dev/<name>
    std::string byId;     // its name under dev/serial/by-id, empty when none
    std::string driver;   // kernel driver, empty when unknown
    std::string usbId;    // "vvvv:pppp", empty when not on USB
    std::string product;  // the USB product text, empty when none
};

// The terminals under sys/class/tty that stand for hardware and have a node
// under dev, in name order: those with a device behind them, less the
// built-in port slots where no UART was found.
std::vector<SerialDevice> findDevices(const Roots& roots);

// The name under dev/serial/by-id that leads to the same device as `path`;
// empty when there is none.
std::string stableName(const Roots& roots, const std::string& path);

// True when `a` and `b` lead to the same file (links followed).
bool sameFile(const std::string& a, const std::string& b);

// Whether the character device `device` (st_rdev) is a terminal, by the
// kernel's list of terminal drivers (/proc/tty/drivers): serial ports, USB
// serial adapters and modems, pseudo-terminals; not the aliases /dev/tty,
// /dev/console and /dev/ptmx.  True when the list cannot be read.
bool isTerminal(dev_t device);

}  // namespace ports
