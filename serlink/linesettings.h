#pragma once
// Line settings in a form free of any system header, so that the mode-text
// reader and the device layer meet without dragging in <asm/termbits.h>.

#include <cstdint>

namespace serlink {

enum class Parity { None, Odd, Even, Mark, Space };
enum class StopBits { One, OneHalf, Two };

struct LineSettings {
    std::uint32_t baud = 9600;
    Parity parity = Parity::None;
    int dataBits = 8;
    StopBits stopBits = StopBits::One;
    bool rtsCtsFlow = false;   // output held by CTS, RTS raised by the driver
    bool xonOutput = false;    // output obeys XON/XOFF
    bool xonInput = false;     // input sends XON/XOFF
};

inline bool operator==(const LineSettings &a, const LineSettings &b)
{
    return a.baud == b.baud && a.parity == b.parity && a.dataBits == b.dataBits &&
           a.stopBits == b.stopBits && a.rtsCtsFlow == b.rtsCtsFlow &&
           a.xonOutput == b.xonOutput && a.xonInput == b.xonInput;
}

} // namespace serlink
