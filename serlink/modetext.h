#pragma once
// Reads a line-settings text in the form of the Win32 mode command:
//   [COMn[:]] [baud=b] [parity=p] [data=d] [stop=s] [to=on|off] [xon=on|off]
//             [odsr=on|off] [octs=on|off] [dtr=on|off|hs] [rts=on|off|hs|tg]
//             [idsr=on|off]
// or the older positional form  [COMn[:]] b[,p[,d[,s[,x|p]]]], blanks allowed
// around each field.

#include <cstdint>
#include <optional>
#include <string_view>

#include "linesettings.h"

namespace serlink {

enum class LineControl { Off, On, Handshake, Toggle };

// What a mode text asks for; an empty field leaves the device's setting alone.
struct ModeSettings {
    std::optional<std::uint32_t> baud {};
    std::optional<Parity> parity {};
    std::optional<int> dataBits {};
    std::optional<StopBits> stopBits {};
    std::optional<bool> endlessTimeout {};   // to=
    std::optional<bool> xon {};              // xon=
    std::optional<bool> dsrOutputFlow {};    // odsr=
    std::optional<bool> ctsOutputFlow {};    // octs=
    std::optional<LineControl> dtr {};       // dtr=
    std::optional<LineControl> rts {};       // rts=
    std::optional<bool> dsrSensitivity {};   // idsr=

    bool operator==(const ModeSettings &) const = default;
};

// Reads `text` into `out`.  On failure returns false and leaves `out` untouched.
bool ParseModeText(std::string_view text, ModeSettings &out);

// Puts `mode` into effect on top of `line`.  Flow control is off unless the
// text asks for it; a rate of 110 with no stop bits given means two stop bits.
void ApplyMode(const ModeSettings &mode, LineSettings &line);

} // namespace serlink
