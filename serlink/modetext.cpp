/*
 * Reads the text of a mode command into optional settings and lays those over a port's line
 * settings. ParseModeText skips a leading device name, then picks the key=value reader if an
 * equals sign is left in the text, or else the comma reader. Both pass each value through the same
 * small readers, which return nullopt for anything unreadable, and one such value refuses the
 * whole text. ApplyMode then takes the result: baud, parity, data and stop bits that were not
 * given keep the line's values, but flow control is set anew each time.
 */
#include "modetext.h"

#include <array>
#include <cstddef>
#include <limits>

namespace serlink {
namespace {

// Settings are separated by blanks (the space character only).
constexpr char kBlank = ' ';

// Folds ASCII letters only, so keywords match the same way in any locale.
char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool SameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

// Digits only, no sign, value within [lo, hi].
template <typename T>
std::optional<T> ReadDecimal(std::string_view s, T lo, T hi)
{
    if (s.empty())
        return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        if (!IsDigit(c))
            return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
        // Checking after each digit stops the loop before v can overflow: hi is at most 4294967295
        // here, so v * 10 + 9 always fits in 64 bits. Leading zeros do no harm, "08" reads as 8.
        if (v > static_cast<std::uint64_t>(hi))
            return std::nullopt;
    }
    if (v < static_cast<std::uint64_t>(lo))
        return std::nullopt;
    return static_cast<T>(v);
}

// The mode command takes the first two digits of the classic rates.
std::optional<std::uint32_t> ReadBaud(std::string_view s)
{
    auto v = ReadDecimal<std::uint32_t>(s, 1, std::numeric_limits<std::uint32_t>::max());
    if (!v)
        return v;
    struct Short { std::uint32_t shortForm, rate; };
    static constexpr std::array<Short, 9> kShort{{{11, 110}, {15, 150}, {30, 300}, {60, 600},
        {12, 1200}, {24, 2400}, {48, 4800}, {96, 9600}, {19, 19200}}};
    // "96" becomes 9600 and "19" becomes 19200, while a number not in the table, such as 110 or
    // 115200, is taken as the rate itself.
    for (const Short &s2 : kShort)
        if (*v == s2.shortForm)
            return s2.rate;
    return v;
}

std::optional<Parity> ReadParity(std::string_view s)
{
    if (s.size() != 1)
        return std::nullopt;
    switch (Lower(s[0])) {
    case 'n': return Parity::None;
    case 'o': return Parity::Odd;
    case 'e': return Parity::Even;
    case 'm': return Parity::Mark;
    case 's': return Parity::Space;
    default: return std::nullopt;
    }
}

std::optional<int> ReadDataBits(std::string_view s) { return ReadDecimal<int>(s, 5, 8); }

std::optional<StopBits> ReadStopBits(std::string_view s)
{
    if (s == "1") return StopBits::One;
    if (s == "1.5") return StopBits::OneHalf;
    if (s == "2") return StopBits::Two;
    return std::nullopt;
}

std::optional<bool> ReadOnOff(std::string_view s)
{
    if (SameText(s, "on")) return true;
    if (SameText(s, "off")) return false;
    return std::nullopt;
}

std::optional<LineControl> ReadLineControl(std::string_view s, bool toggleAllowed)
{
    if (SameText(s, "on")) return LineControl::On;
    if (SameText(s, "off")) return LineControl::Off;
    if (SameText(s, "hs")) return LineControl::Handshake;
    if (toggleAllowed && SameText(s, "tg")) return LineControl::Toggle;
    return std::nullopt;
}

// Stores a parsed value, or reports that the value was not readable.
template <typename T>
bool Put(std::optional<T> &field, std::optional<T> value)
{
    if (!value)
        return false;
    field = value;
    return true;
}

// A key given twice keeps the later value, but both must be readable. Only rts accepts "tg";
// "dtr=tg" is refused.
bool ReadSetting(std::string_view key, std::string_view value, ModeSettings &m)
{
    if (SameText(key, "baud")) return Put(m.baud, ReadBaud(value));
    if (SameText(key, "parity")) return Put(m.parity, ReadParity(value));
    if (SameText(key, "data")) return Put(m.dataBits, ReadDataBits(value));
    if (SameText(key, "stop")) return Put(m.stopBits, ReadStopBits(value));
    if (SameText(key, "to")) return Put(m.endlessTimeout, ReadOnOff(value));
    if (SameText(key, "xon")) return Put(m.xon, ReadOnOff(value));
    if (SameText(key, "odsr")) return Put(m.dsrOutputFlow, ReadOnOff(value));
    if (SameText(key, "octs")) return Put(m.ctsOutputFlow, ReadOnOff(value));
    if (SameText(key, "dtr")) return Put(m.dtr, ReadLineControl(value, false));
    if (SameText(key, "rts")) return Put(m.rts, ReadLineControl(value, true));
    if (SameText(key, "idsr")) return Put(m.dsrSensitivity, ReadOnOff(value));
    return false;
}

// "baud=9600 parity=n ...": a key, "=", a value up to the next blank.
bool ReadKeyValueForm(std::string_view s, ModeSettings &m)
{
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t keyEnd = i;
        while (keyEnd < s.size() && s[keyEnd] != '=' && s[keyEnd] != kBlank)
            ++keyEnd;
        // The key has to touch its equals sign: in "baud =9600" the scan stops at the blank and
        // the text is refused.
        if (keyEnd == s.size() || s[keyEnd] != '=')
            return false;
        std::size_t valueEnd = keyEnd + 1;
        while (valueEnd < s.size() && s[valueEnd] != kBlank)
            ++valueEnd;
        // An empty value, as in "parity=", gets this far and is refused by the value readers.
        if (!ReadSetting(s.substr(i, keyEnd - i), s.substr(keyEnd + 1, valueEnd - keyEnd - 1), m))
            return false;
        // Moving past the blanks here puts i on the next key or at the end, so trailing blanks are
        // accepted.
        i = valueEnd;
        while (i < s.size() && s[i] == kBlank)
            ++i;
    }
    return true;
}

// `s` without the blanks at either end.
std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && s.front() == kBlank)
        s.remove_prefix(1);
    while (!s.empty() && s.back() == kBlank)
        s.remove_suffix(1);
    return s;
}

// "9600,n,8,1[,x|p]": fields by position, blanks allowed around each (as the
// mode command reads "96, n, 8, 1"); an empty field keeps the setting.
bool ReadCommaForm(std::string_view s, ModeSettings &m)
{
    std::array<std::string_view, 5> fields{};
    std::size_t n = 0;
    for (;;) {
        std::size_t comma = s.find(',');
        // Tested before the store, so n never indexes past the array. A fifth comma is refused
        // even with nothing after it, because it opens a sixth field.
        if (n == fields.size())
            return false;
        fields[n++] = TrimBlanks(s.substr(0, comma));
        if (comma == std::string_view::npos)
            break;
        s.remove_prefix(comma + 1);
    }
    if (!fields[0].empty() && !Put(m.baud, ReadBaud(fields[0]))) return false;
    if (!fields[1].empty() && !Put(m.parity, ReadParity(fields[1]))) return false;
    if (!fields[2].empty() && !Put(m.dataBits, ReadDataBits(fields[2]))) return false;
    if (!fields[3].empty() && !Put(m.stopBits, ReadStopBits(fields[3]))) return false;

    // The old form always sets the handshake: none, XON/XOFF ("x") or hardware ("p").
    std::string_view flow = fields[4];
    // A missing fifth field is empty, just like one left blank, so "9600,n,8,1" switches XON/XOFF
    // off and sets DTR and RTS to on.
    if (flow.empty() || SameText(flow, "x")) {
        m.xon = SameText(flow, "x");
        m.dsrOutputFlow = false;
        m.ctsOutputFlow = false;
        m.dtr = LineControl::On;
        m.rts = LineControl::On;
    } else if (SameText(flow, "p")) {
        m.xon = false;
        m.dsrOutputFlow = true;
        m.ctsOutputFlow = true;
        m.dtr = LineControl::Handshake;
        m.rts = LineControl::Handshake;
    } else {
        return false;
    }
    return true;
}

// Skips an optional "COMn" or "COMn:" and the blanks after it; false when
// the prefix is malformed.
bool SkipDevicePrefix(std::string_view &s)
{
    // Text that does not start with "com" and a digit is no device prefix; it is left whole for
    // the settings readers.
    if (s.size() < 4 || !SameText(s.substr(0, 3), "com") || !IsDigit(s[3]))
        return true;
    std::size_t i = 3;
    while (i < s.size() && IsDigit(s[i]))
        ++i;
    // The port number is checked but not passed on. "COM0" fails here, as does a number too big
    // for an int.
    if (!ReadDecimal<int>(s.substr(3, i - 3), 1, std::numeric_limits<int>::max()))
        return false;
    bool colon = i < s.size() && s[i] == ':';
    if (colon)
        ++i;
    // Without a colon a blank must follow the number: "COM1:9600,n,8,1" and "COM1 9600,n,8,1"
    // pass, "COM1,n" does not.
    if (i < s.size() && s[i] != kBlank && !colon)
        return false;
    while (i < s.size() && s[i] == kBlank)
        ++i;
    s.remove_prefix(i);
    return true;
}

} // namespace

bool ParseModeText(std::string_view text, ModeSettings &out)
{
    // Blanks are refused only at the very front, before the device prefix; those after the prefix
    // are skipped.
    if (text.empty() || text.front() == kBlank)
        return false;
    if (!SkipDevicePrefix(text) || text.empty())
        return false;
    // Parsing fills a local copy, so out keeps its old contents when the text is refused halfway
    // through.
    ModeSettings m;
    bool ok = text.find('=') != std::string_view::npos ? ReadKeyValueForm(text, m)
                                                        : ReadCommaForm(text, m);
    if (!ok || m == ModeSettings{})
        return false;
    out = m;
    return true;
}

// The DTR, DSR and time-out settings are not carried into the line here. Of the RTS modes only
// handshake counts, and it turns on the same flag as CTS output flow.
void ApplyMode(const ModeSettings &mode, LineSettings &line)
{
    if (mode.baud)
        line.baud = *mode.baud;
    if (mode.parity)
        line.parity = *mode.parity;
    if (mode.dataBits)
        line.dataBits = *mode.dataBits;
    // An explicit stop bit count wins. Without one, 110 baud gets two stop bits, so "11,n,8" gives
    // 110 baud with two. An absent baud compares unequal to 110 and leaves the line's stop bits
    // alone.
    if (mode.stopBits)
        line.stopBits = *mode.stopBits;
    else if (mode.baud == 110u)
        line.stopBits = StopBits::Two;

    // Linux has no DSR handshake; CTS output flow is the nearest there is.
    line.rtsCtsFlow = mode.ctsOutputFlow.value_or(false) ||
                      mode.rts.value_or(LineControl::Off) == LineControl::Handshake;
    // One xon setting drives both directions, and leaving it out switches both off, even if the
    // line had them on.
    line.xonOutput = mode.xon.value_or(false);
    line.xonInput = mode.xon.value_or(false);
}

} // namespace serlink
