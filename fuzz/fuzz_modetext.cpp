// The mode-text reader on arbitrary text, onto default and onto filled
// settings.  A refused text changes nothing; an accepted one holds only
// settings a serial line can take, and reads back the same when written out
// again in the key=value form.

#include "modetext.h"
#include "FuzzCheck.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

using namespace serlink;

// Each input is parsed twice, into an empty ModeSettings and into one that already holds values,
// and the two outcomes are compared. When the first parse succeeds, CheckAccepted tests the number
// and enum fields, applies the settings to a line, then sends them through KeyValueText and back
// through ParseModeText. The Known helpers compare against named enumerators, so a number outside
// the enum shows up before KeyValueText uses it as an array index.
bool KnownParity(Parity p)
{
    return p == Parity::None || p == Parity::Odd || p == Parity::Even || p == Parity::Mark || p == Parity::Space;
}

bool KnownStop(StopBits s) { return s == StopBits::One || s == StopBits::OneHalf || s == StopBits::Two; }

bool KnownControl(LineControl c)
{
    return c == LineControl::Off || c == LineControl::On || c == LineControl::Handshake || c == LineControl::Toggle;
}

const char *OnOff(bool on) { return on ? "on" : "off"; }

const char *ControlText(LineControl c)
{
    switch (c) {
    case LineControl::Off: return "off";
    case LineControl::On: return "on";
    case LineControl::Handshake: return "hs";
    case LineControl::Toggle: return "tg";
    }
    // Reached only by a value outside the four enumerators; CheckAccepted tests dtr and rts for
    // that before any text is built.
    return "?";
}

// The settings written out in the key=value form.
std::string KeyValueText(const ModeSettings &m)
{
    // The enumerator's number is the index, so both tables must keep the order of Parity and
    // StopBits.
    static const char parities[] = {'n', 'o', 'e', 'm', 's'};
    static const char *const stops[] = {"1", "1.5", "2"};
    std::string s;
    // The blank goes between parts only: baud 9600 with 8 data bits gives "baud=9600 data=8".
    auto add = [&](const std::string &part) {
        if (!s.empty())
            s += ' ';
        s += part;
    };
    // Unset fields are left out, so the reread must leave them unset too or the comparison in
    // CheckAccepted fails.
    if (m.baud) add("baud=" + std::to_string(*m.baud));
    if (m.parity) add(std::string("parity=") + parities[static_cast<int>(*m.parity)]);
    if (m.dataBits) add("data=" + std::to_string(*m.dataBits));
    if (m.stopBits) add(std::string("stop=") + stops[static_cast<int>(*m.stopBits)]);
    if (m.endlessTimeout) add(std::string("to=") + OnOff(*m.endlessTimeout));
    if (m.xon) add(std::string("xon=") + OnOff(*m.xon));
    if (m.dsrOutputFlow) add(std::string("odsr=") + OnOff(*m.dsrOutputFlow));
    if (m.ctsOutputFlow) add(std::string("octs=") + OnOff(*m.ctsOutputFlow));
    if (m.dtr) add(std::string("dtr=") + ControlText(*m.dtr));
    if (m.rts) add(std::string("rts=") + ControlText(*m.rts));
    if (m.dsrSensitivity) add(std::string("idsr=") + OnOff(*m.dsrSensitivity));
    return s;
}

void CheckAccepted(const ModeSettings &m)
{
    // This also means empty input has to be refused, since it can set no field.
    FUZZ_CHECK(!(m == ModeSettings{}), "an accepted text sets nothing");
    if (m.baud)
        FUZZ_CHECK(*m.baud > 0, "baud rate 0");
    if (m.dataBits)
        FUZZ_CHECK(*m.dataBits >= 5 && *m.dataBits <= 8, "%d data bits", *m.dataBits);
    if (m.parity)
        FUZZ_CHECK(KnownParity(*m.parity), "parity %d", static_cast<int>(*m.parity));
    if (m.stopBits)
        FUZZ_CHECK(KnownStop(*m.stopBits), "stop bits %d", static_cast<int>(*m.stopBits));
    // Toggle is accepted for RTS but not for DTR, hence the narrower test.
    if (m.dtr)
        FUZZ_CHECK(KnownControl(*m.dtr) && *m.dtr != LineControl::Toggle, "dtr %d", static_cast<int>(*m.dtr));
    if (m.rts)
        FUZZ_CHECK(KnownControl(*m.rts), "rts %d", static_cast<int>(*m.rts));

    // The starting values double as the value_or fallbacks below and must change with them. With
    // only "data=8" set, dataBits becomes 8 and parity must still be Even.
    LineSettings line;
    line.dataBits = 7;
    line.parity = Parity::Even;
    ApplyMode(m, line);
    FUZZ_CHECK(line.dataBits >= 5 && line.dataBits <= 8, "line takes %d data bits", line.dataBits);
    FUZZ_CHECK(KnownParity(line.parity) && KnownStop(line.stopBits), "line parity or stop bits");
    FUZZ_CHECK(line.baud > 0, "line rate 0");
    FUZZ_CHECK(line.dataBits == m.dataBits.value_or(7), "data bits not applied or not kept");
    FUZZ_CHECK(line.parity == m.parity.value_or(Parity::Even), "parity not applied or not kept");
    // Tested even when xon is unset, so a fresh LineSettings must hold equal values too.
    FUZZ_CHECK(line.xonOutput == line.xonInput, "XON/XOFF only one way");

    const std::string again = KeyValueText(m);
    ModeSettings reread;
    FUZZ_CHECK(ParseModeText(again, reread), "written-out settings refused: '%s'", again.c_str());
    FUZZ_CHECK(reread == m, "written-out settings read back differently: '%s'", again.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    // The bytes may include zeros and have no terminator; the length alone marks the end.
    const std::string_view text(reinterpret_cast<const char *>(data), size);

    ModeSettings blank;
    const bool ok = ParseModeText(text, blank);
    if (ok)
        CheckAccepted(blank);
    else
        FUZZ_CHECK(blank == ModeSettings{}, "a refused text changed the settings");

    // Onto settings already filled: refused leaves them, accepted replaces them whole.
    ModeSettings filled;
    filled.baud = 4800;
    filled.parity = Parity::Mark;
    filled.dataBits = 6;
    filled.stopBits = StopBits::Two;
    filled.xon = true;
    filled.dtr = LineControl::Handshake;
    const ModeSettings before = filled;
    const bool ok2 = ParseModeText(text, filled);
    // Must come before the comparison with blank, which holds a parsed result only if the first
    // parse succeeded.
    FUZZ_CHECK(ok2 == ok, "the result depends on what the settings held");
    if (ok2)
        FUZZ_CHECK(filled == blank, "an accepted text merged with what the settings held");
    else
        FUZZ_CHECK(filled == before, "a refused text changed filled settings");
    return 0;
}
