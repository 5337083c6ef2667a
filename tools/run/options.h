// brivano-run's options: parsed by CLI11, numbers read as the window's fields
// read them, and every override checked before it replaces a file's value.
#pragma once

#include "SetupValues.h"

#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>

namespace brivano_run {

// A command line the tool refuses; the text says why.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A run that cannot start (exit status 2); the text is what standard error
// gets, line ends included (empty when the reason has been shown already).
struct RunRefused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Codes: ask the port for the trouble codes once.  Decode: no port; a
// traffic log read back (--from) in place of a run.
enum class Mode { None, Chatter, Command, Macro, Codes, Decode };

// The macro a stream profile runs when no other is named.
inline constexpr const char *StreamMacro = "Data_Stream";

struct Options {
    std::string profile = "./vs.ald";
    std::string settings = "./Dashmere.ini";
    // Named on the command line: then it must be there (the defaults may be missing).
    bool profileNamed = false;
    bool settingsNamed = false;
    std::string stream;            // --stream NAME: the profile is that stream profile
    bool listStreams = false;      // --streams
    bool detect = false;           // --detect: which streams the module on the port answers
    std::string convert;           // --convert FILE: a definition (.adx, .ads) written as a .ald
    // Overrides as typed; checked by applyOverrides.
    std::optional<std::string> port, baud, data, parity, stop, t1, t2, t3, messageId, replyId, baseLength, wait, packetSize;
    std::optional<bool> echo;
    std::optional<bool> hex;

    Mode mode = Mode::None;
    std::optional<std::string> command;   // --command TEXT; empty: the profile's command
    std::string macro;
    std::string from;   // --from: the log to decode
    bool codes = false; // --codes: the codes set, asked on the port or read from the log

    bool quiet = false;
    bool force = false;
    bool watch = false;
    std::string log;
    std::string image;
    std::string csv;       // named values as CSV rows
    bool values = false;   // named values as text lines, in place of the traffic lines
    std::optional<long long> count;
    std::optional<long long> seconds;

    bool help = false;
    bool version = false;
    std::string helpText;
};

// Throws UsageError.
Options parseOptions(std::span<const char *const> args);

// Whether the run reads named values: --csv, --values, and --watch of a
// macro (its rows below the grid).  Chatter packets carry no mode.
bool usesValues(const Options &o);
// Whether it reads trouble codes: --codes, --csv (a last column), and
// --watch of a macro.
bool usesCodes(const Options &o);

// The overrides in place of the files' values; a value the window would
// silently replace (a port that is no number, a baud rate not in its list) is
// refused with UsageError.
void applyOverrides(const Options &o, TSetupValues &v);

// A typed command must be a list of numbers 0..255; throws UsageError.
void checkCommandText(const std::string &text);

}  // namespace brivano_run
