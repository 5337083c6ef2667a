/*
 * Turns the command line into an Options value, or throws UsageError with a message for the user.
 * One loop takes the options in order, each branch pulling its value through a shared helper and
 * checking its range on the spot. Rules that involve two options wait until the loop is done, so
 * the order on the command line does not matter to them. The help text and the byte time that
 * follows from the baud rate are kept here as well.
 */
#include "options.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace ecmsim {

namespace {

// Decimal, or hexadecimal after "$", "0x" or "0X".
long long parseInteger(std::string_view option, std::string_view text, long long min, long long max)
{
    // Without a prefix the number is decimal even with leading zeros: 010 is 10, while $10 and
    // 0x10 are both 16.
    int radix = 10;
    std::string_view digits = text;
    // The prefix has to go before the conversion, because std::from_chars does not accept one even
    // with radix 16. A bare "$" leaves no digits and is refused below.
    if (digits.starts_with('$')) {
        radix = 16;
        digits.remove_prefix(1);
    } else if (digits.starts_with("0x") || digits.starts_with("0X")) {
        radix = 16;
        digits.remove_prefix(2);
    }
    long long value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, radix);
    // std::from_chars stops at the first character it can't use, so the end is compared to refuse
    // "12ms", and ec catches a number too large for long long. The range is inclusive at both
    // ends; callers rely on it before they cast to a narrower type.
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || value < min || value > max)
        throw UsageError(std::string(option) + " needs a number from " + std::to_string(min) + " to " +
                         std::to_string(max) + ", not \"" + std::string(text) + "\"");
    return value;
}

// The counterpart of parseInteger for times, which may have a fraction. "$" is not understood
// here: strtod stops at it and the text is refused.
double parseDecimal(std::string_view option, std::string_view text, double min, double max)
{
    // strtod needs a terminating zero, which a string_view does not promise.
    const std::string copy(text);
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    // strtod also reads "inf" and "nan", and gives infinity for a number too large. The isfinite
    // test refuses them all; a NaN would otherwise pass, as it compares false with both bounds.
    if (copy.empty() || end != copy.c_str() + copy.size() || !std::isfinite(value) || value < min || value > max)
        throw UsageError(std::string(option) + " needs a number from " + std::to_string(static_cast<long long>(min)) +
                         " to " + std::to_string(static_cast<long long>(max)) + ", not \"" + copy + "\"");
    return value;
}

}  // namespace

// A repeated option overwrites its earlier value, except --code and --fault, which collect. The
// result holds copies of the strings, so args need not outlive the call.
Options parseOptions(std::span<const char* const> args)
{
    Options o;
    // Remembered rather than tested at once, since --base may still follow the --fault that needs
    // it.
    bool badLengthAsked = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        std::string_view value;
        bool hasValue = false;
        // Splits at the first "=", so --replay=a=b.alt has the value a=b.alt. Single-dash options
        // are not split: -v=1 ends up as an unknown option.
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            // The value is cut out before the next line shortens arg to the name alone.
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            // Kept apart from the value itself, so that "--image=" counts as having an empty value
            // and does not swallow the next argument.
            hasValue = true;
        }
        // Call this once at most for an option: without "=" each call uses up another argument.
        auto needValue = [&]() -> std::string_view {
            if (hasValue)
                return value;
            if (i + 1 >= args.size())
                throw UsageError(std::string(arg) + " needs a value");
            // Moves the loop's own index, so the value is not read as an option on the next round.
            // It is taken as it stands, even with a leading dash, which lets "--id -5" reach the
            // range check and get its message.
            return args[++i];
        };
        // Switches call this so that "--no-echo=0" is an error instead of quietly turning the echo
        // off.
        auto noValue = [&] {
            if (hasValue)
                throw UsageError(std::string(arg) + " takes no value");
        };

        if (arg == "--help" || arg == "-h") {
            noValue();
            // Parsing goes on after --help, so a mistake further along still throws and the help
            // is not shown.
            o.help = true;
        } else if (arg == "--id") {
            o.id = static_cast<std::uint8_t>(parseInteger(arg, needValue(), 0, 255));
            // The value alone could not tell an explicit --id $F4 from the default, and only an
            // explicit one overrides the stream profile's.
            o.idGiven = true;
        } else if (arg == "--reply-id") {
            // No flag is needed here, as the optional itself tells whether the ID was given.
            o.replyId = static_cast<std::uint8_t>(parseInteger(arg, needValue(), 0, 255));
        } else if (arg == "--hybrid") {
            noValue();
            o.hybrid = true;
        } else if (arg == "--base") {
            o.base = static_cast<std::uint8_t>(parseInteger(arg, needValue(), 0, 255));
            o.baseGiven = true;
        } else if (arg == "--image") {
            o.imagePath = needValue();
        } else if (arg == "--dump-image") {
            o.dumpPath = needValue();
        } else if (arg == "--record") {
            o.recordPath = needValue();
        } else if (arg == "--port") {
            // The range starts at 1 because port 0 stands for no entry.
            o.port = static_cast<int>(parseInteger(arg, needValue(), 1, 255));
        } else if (arg == "--force") {
            noValue();
            o.force = true;
        } else if (arg == "--baud") {
            // The lower bound also keeps a zero away from the division in byteTimeNanos.
            o.baud = static_cast<std::uint32_t>(parseInteger(arg, needValue(), 50, 4000000));
        } else if (arg == "--turnaround") {
            o.turnaroundMs = parseDecimal(arg, needValue(), 0, 60000);
        } else if (arg == "--chatter") {
            // 0 is allowed and turns the chatter off, just as 0 for --adapter-latency means no
            // adapter and 0 for --duration no time limit.
            o.chatterMs = parseDecimal(arg, needValue(), 0, 3600000);
        } else if (arg == "--gap") {
            // Unlike the other times this one can't be 0: there is no setting that turns the gap
            // off.
            o.gapMs = parseDecimal(arg, needValue(), 0.1, 60000);
        } else if (arg == "--adapter-latency") {
            o.adapterLatencyMs = parseDecimal(arg, needValue(), 0, 255);
        } else if (arg == "--duration") {
            o.durationS = parseDecimal(arg, needValue(), 0, 1e7);
        } else if (arg == "--no-echo") {
            noValue();
            o.echo = false;
        } else if (arg == "--flood") {
            noValue();
            o.flood = true;
        } else if (arg == "--stream") {
            o.streamName = needValue();
            // An empty name means the built-in stream in Options, so "--stream=" would otherwise
            // be accepted and ignored.
            if (o.streamName.empty())
                throw UsageError("--stream needs a stream profile's name or file");
        } else if (arg == "--stream-file") {
            // A file by its path, never a shipped stream's name.
            o.streamName = needValue();
            if (o.streamName.empty())
                throw UsageError("--stream-file needs a profile or definition file");
            // A slash marks the name as a path. "engine.adx" becomes "./engine.adx", while
            // "logs/engine.adx" has one already and stays as it is. Both stream options fill the
            // same field, so the later one wins.
            if (o.streamName.find('/') == std::string::npos)
                o.streamName = "./" + o.streamName;
        } else if (arg == "--code") {
            // Kept as text because a code may have a letter, and what it means depends on a
            // profile that is not read at this point.
            o.codes.emplace_back(needValue());   // read against the profile's codes
            if (o.codes.back().empty())
                throw UsageError("--code needs a code: a number (14) or one GM prints with a letter (P0155)");
        } else if (arg == "--replay") {
            o.replayPath = needValue();
            if (o.replayPath.empty())
                throw UsageError("--replay needs a trace file");
        } else if (arg == "--verbose" || arg == "-v") {
            noValue();
            o.verbose = true;
        } else if (arg == "--fault") {
            std::string error;
            // The value goes over whole, for instance "late:10:250"; on failure the parser leaves
            // its message in error.
            const auto rule = parseFaultRule(needValue(), error);
            if (!rule)
                throw UsageError(error);
            // Set with |= so that a later rule of another kind does not clear it.
            badLengthAsked |= rule->kind == FaultKind::BadLength;
            o.faults.push_back(*rule);
        } else {
            // Shows args[i] rather than arg, so the user sees the text as typed, with any "=value"
            // that was split off.
            throw UsageError("unknown option \"" + std::string(args[i]) + "\"");
        }
    }
    // The fault sends base - 1 as the length byte, and a base of 0 leaves no byte value below it.
    if (badLengthAsked && o.base == 0)
        throw UsageError("fault bad-length needs a base length above 0");
    // An empty streamName is enough to test, since both --stream and --stream-file refuse an empty
    // value. It also catches --code with --replay alone, where no profile could name the code's
    // bit.
    if (!o.codes.empty() && o.streamName.empty())
        throw UsageError("--code needs --stream: the stream profile says which bit each code is");
    if (!o.streamName.empty() && !o.replayPath.empty())
        throw UsageError("--stream and --replay exclude each other");
    // --record is not refused together with --flood; only the two options that choose what mode
    // $01 answers are.
    if (o.flood && (!o.streamName.empty() || !o.replayPath.empty()))
        throw UsageError("--flood sends a counting stream and answers nothing: not with --stream or --replay");
    if (!o.recordPath.empty() && !o.replayPath.empty())
        throw UsageError("--record needs a data stream the module makes, not a replay");
    return o;
}

// The baud rate must not be 0. Rates from parseOptions lie between 50 and 4000000, which gives
// 200000000 down to 2500 ns.
std::int64_t byteTimeNanos(std::uint32_t baud)
{
    // Ten bits of 1e9 ns each make the 10e9. At 8192 baud that is 1220703.125, rounded to 1220703
    // ns.
    return static_cast<std::int64_t>(std::llround(10e9 / baud));
}

// The defaults in this text are typed by hand, not taken from Options: a change to the ID, base,
// baud rate, turnaround or gap there has to be repeated here, and so does a new option in
// parseOptions.
std::string usageText()
{
    // The raw string may hold quotes and line breaks as they are, but a closing parenthesis
    // directly followed by a double quote would end it. It finishes with its own newline, so main
    // adds none.
    return R"(Usage: brivano-ecmsim [options]

Plays an ALDL engine control module on a pseudo-terminal, for trying Brivano
and developing macros without a car.

Standard output, one line each, flushed:
  PTY <path>           the pseudo-terminal to open (the module is on its other end)
  PORT <path>          the port-map entry made by --port
  READY                set up; requests are answered from now on
  SENT <n>             with --flood, on exit: bytes written to the terminal
  LOST <n>             otherwise, on exit: requests lost (see below)
Errors and --verbose traffic go to standard error. Exit status: 0 after a
signal (SIGINT, SIGTERM, SIGHUP) or --duration, 1 on a failure, 2 on a bad
command line.

Module:
  --id N               message ID answered (default $F4, or the stream profile's)
  --reply-id N         the message ID of the replies when it is not the one
                       answered (default: the same, or the stream profile's
                       ReplyID); requests to any other ID get no reply
  --hybrid             a 1985-89 TPI "hybrid" ECM: sends its 160-baud list
                       (one byte each 6.25 ms at 8192 baud, $00 or $F0, for
                       1.46 s), listens 50 ms, and again, until a request
                       with its ID comes within those 50 ms; from then on it
                       answers at 8192 until it is started again
  --base N             base length (default $56, or the stream profile's): a
                       frame's length byte is base + the bytes after the mode
                       byte, checksum not counted
  --image FILE         memory image, up to 64 KiB from address 0; addresses past
                       its end read $FF. Default: the byte at address a is
                       (a ^ (a >> 8)) & $FF
  --dump-image FILE    write the 64 KiB image to FILE before READY, then run
  --record FILE        one line per data stream ($01) reply sent, written as
                       its last byte goes onto the wire (a reply dropped
                       before that has none): the seconds since start when it
                       was made, then the values the stream carried in the
                       units of the layout (Counter EngineSpeed Coolant
                       IntakeAir Throttle MAP Battery Speed O2 Spark RunTime
                       Running ClosedLoop ChatterOff), then any faults; with
                       --stream: the seconds, the message, the codes set and
                       Name=value for each value, separated by tabs
  --no-echo            do not echo requests (the single wire echoes by default)
  --turnaround MS      pause between a request (or its echo) and the reply (default 2)
  --chatter MS         idle frame every MS ms while not silenced (default 0: off);
                       chatter frame: id, base+3, $00, counter, rpm/25,
                       coolant C + 40, checksum
  --gap MS             quiet time after which an incomplete frame is dropped (default 5)
  --baud N             wire rate for pacing every byte written, 10 bits a byte
                       (default 8192)
  --adapter-latency MS play a USB serial adapter on the program's side: bytes
                       toward the program are held until 62 have gathered or
                       MS ms have passed since the first of them (FTDI: 16, or
                       1 in low-latency mode; default 0: no adapter)

Requests with our ID and a good checksum are answered by mode:
  $00                  the request itself
  $01 [msg]            63-byte data stream of a running engine (or --stream,
                       --replay)
  $02 HI LO            64 bytes of the image from that address (wrapping at $FFFF)
  $03 HI LO ...        one byte per address, 1 to 6 addresses
  $08, $09             chatter off, chatter on; acknowledged with the request
  $0A                  clear codes; acknowledged with the request
Other modes, other IDs, bad checksums and malformed requests get no reply (they
are still echoed: the wire carries them). Numbers may be decimal, $hex or 0xhex.

One request at a time, as on the single wire: from a request it answers until
the last byte of its reply has gone, the module hears nothing. A request with
its ID that comes meanwhile is lost: not answered, no effect, not counted for
--fault, but echoed (the wire carries it) at once, or after the reply's last
byte when the reply is already on the wire. Bytes go out one byte time apart;
a module held up by a busy machine goes on from where it is, never in a burst.

Data stream of a real engine:
  --stream NAME        answer mode $01 as the stream profile NAME does (see
                       brivano-run --streams; or a profile FILE): each
                       message the profile's values and codes name gets the
                       engine's values encoded by the profile's own formulas
  --stream-file FILE   the same for a profile FILE, or a definition of the
                       Windows logging tool (.adx, .ads) read as one
  --code N             set trouble code N of the profile's [CODES] (14, or
                       P0155 as GM prints it); repeatable; mode $0A clears them
  --replay FILE        answer mode $01 with the replies of a trace (.alt) or
                       reply log (.alb), in order, each message from its own
                       replies; from the start again after the last

Faults:
  --fault KIND:N       every Nth request that gets a reply (counted 1, 2, 3, ...
                       over the run, whatever other faults do; lost requests
                       are not counted) gets KIND; repeatable, several may
                       hit one request:
    bad-checksum       checksum byte + 1
    short              header and the first half of the data, no checksum
    wrong-id           message ID + 1 (checksum kept right)
    wrong-mode         mode + 1 (checksum kept right)
    bad-length         length byte = base - 1 (checksum kept right)
    no-echo            the request is not echoed
    echo-diff          the echo's mode byte is inverted
    silence            no echo, no reply; the request has no effect
    noise              one bit of the reply flipped on the wire: bit k % 8 of
                       byte 3 + k % (size - 3) for request k, a data byte or
                       the checksum, never the header; the reply never checks
    stray              one stray byte on the line a turnaround after the reply:
                       $FF shifted left by k % 8 ($FF, $FE, ..., $80)
  --fault late:N:MS    every Nth reply is held MS ms (1 to 600000) more before
                       it goes: the module is busy, requests meanwhile are lost

Port map:
  --port N             link $XDG_CONFIG_HOME/brivano/ports/comN (default
                       ~/.config/brivano/ports/comN) to the terminal while
                       running; an existing entry is replaced only when it is a
                       link to a /dev/pts terminal
  --force              replace any existing entry that is no folder

Load test:
  --flood              instead of answering, send bytes 0, 1, ..., 255, 0, ...
                       at the wire rate while a client has the terminal open
  --duration S         exit after S seconds (any mode; default: run until a signal)

  -v, --verbose        log traffic and client opens and closes to standard error
  -h, --help           this text
)";
}

}  // namespace ecmsim
