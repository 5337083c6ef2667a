/*
 * Command line of the converter from a binary traffic log to a binary image. run() has parse()
 * turn the arguments into an Options, answers help and version at once, and otherwise reads the
 * whole log, extracts the image in memory, checks its size and only then writes it. Failures
 * travel as exceptions: a UsageError from parsing ends in ExitUsage, and what the conversion
 * throws is reported on err and ends in ExitFailed.
 */
#include "cli.h"

#include "Common.h"
#include "extract.h"
#include "OutputFile.h"
#include "Platform.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#ifndef BRIVANO_VERSION
#define BRIVANO_VERSION "unknown"
#endif

namespace alb2bin {

namespace {

// Adjacent string literals join into one, so the #ifdef in the middle swaps only the hint on
// quoting a $.
constexpr const char* Usage = R"(Usage: brivano-alb2bin [options] LOG.alb

Turns a Brivano traffic log in the binary format (.alb) of memory reads (mode 2,
64 data bytes a reply) into a binary image: the data bytes of every reply, in
log order, without header and checksum.  Every reply is checked; at the first
bad one nothing is written and its offset in the log is reported.

Options:
  -o, --output FILE    the image (default: LOG with .alb replaced by .bin;
                       "-" writes it to standard output)
  -f, --force          replace an existing output file
      --id N           message ID of the replies (default $F4)
      --base N         base length (default $56): the length byte of a reply
                       is the base length + its data bytes
      --skip-other-modes
                       leave out good replies of other modes, such as the
                       reply to the GetBus request a read macro starts with
      --size N         the image must have exactly N bytes (catches a block
                       missing from the log after a failed exchange)
  -q, --quiet          no summary line
  -h, --help           this text
      --version        the version

Numbers are decimal or hexadecimal after $, 0x or x, as in Brivano's fields
)"
#ifdef _WIN32
                                "(--id $F4)."   // cmd.exe leaves a $ alone
#else
                                "(quote a $ for the shell: --id '$F4')."
#endif
                                R"(  LOG "-" reads standard input.
Exit status: 0 image written, 1 bad log or input/output failure, 2 bad
command line.
)";

// Tells a bad command line from a failed conversion, since run() gives the two different exit
// statuses.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Options {
    std::string input;
    std::string output;
    Framing framing;
    // Optional, so that --size 0 (the image must be empty) differs from no --size at all (no
    // check).
    std::optional<std::size_t> size;
    bool force = false;
    bool quiet = false;
    bool help = false;
    bool version = false;
};

// Callers narrow the result with a cast, so max must fit their type: --id 256 is refused here,
// where a cast to eight bits would make it 0.
std::int32_t number(std::string_view option, std::string_view text, std::int32_t max)
{
    std::int32_t value = 0;
    if (!ParseNumberText(text, value) || value < 0 || value > max)
        throw UsageError(std::string(option) + " needs a number from 0 to " + std::to_string(max) + ", not \"" +
                         std::string(text) + "\"");
    return value;
}

Options parse(std::span<const char* const> args)
{
    Options o;
    bool inputSeen = false;
    // Set by "--"; from then on an argument is a log name even if it starts with a dash.
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        if (optionsEnded || arg == "-" || !arg.starts_with('-')) {
            if (inputSeen)
                throw UsageError("one log at a time (\"" + o.input + "\" and \"" + std::string(arg) + "\")");
            o.input = arg;
            inputSeen = true;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string_view value;
        bool inlineValue = false;
        // Only long options are split, at the first '=': "--output=a=b" gives the value "a=b",
        // while "-o=x" stays whole and ends as an unknown option.
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            inlineValue = true;
        }
        // Without an inline value this takes the next argument and moves i past it, so call it
        // once per option. The argument is taken even if it starts with a dash, which lets "-o -"
        // work.
        auto needValue = [&]() -> std::string_view {
            if (inlineValue)
                return value;
            if (i + 1 >= args.size())
                throw UsageError(std::string(arg) + " needs a value");
            return args[++i];
        };
        auto flag = [&](bool& target) {
            if (inlineValue)
                throw UsageError(std::string(arg) + " takes no value");
            target = true;
        };

        if (arg == "-o" || arg == "--output") {
            o.output = needValue();
            // An empty name must stop here, because further down an empty output means that none
            // was given.
            if (o.output.empty())
                throw UsageError(std::string(arg) + " needs a file name");
        } else if (arg == "--id") {
            o.framing.messageId = static_cast<std::uint8_t>(number(arg, needValue(), 255));
        } else if (arg == "--base") {
            o.framing.baseLength = static_cast<std::uint8_t>(number(arg, needValue(), 255));
        } else if (arg == "--size") {
            o.size = static_cast<std::size_t>(number(arg, needValue(), INT32_MAX));
        } else if (arg == "--skip-other-modes") {
            flag(o.framing.skipOtherModes);
        } else if (arg == "-f" || arg == "--force") {
            flag(o.force);
        } else if (arg == "-q" || arg == "--quiet") {
            flag(o.quiet);
        } else if (arg == "-h" || arg == "--help") {
            flag(o.help);
        } else if (arg == "--version") {
            flag(o.version);
        } else {
            // Quotes args[i] and not arg, which has lost its "=value" part by now.
            throw UsageError("unknown option \"" + std::string(args[i]) + "\"");
        }
    }
    // Returns before the checks below, so --help needs no log. A bad option anywhere on the line
    // has still thrown by then.
    if (o.help || o.version)
        return o;
    if (!inputSeen)
        throw UsageError("no log given");
    if (o.output.empty()) {
        if (o.input == "-")
            throw UsageError("a log read from standard input needs --output");
        const std::string_view in = o.input;
        // "run.alb" gives "run.bin". Any other ending is kept: "run.log" gives "run.log.bin", and
        // so does "RUN.ALB" give "RUN.ALB.bin", as the comparison heeds case.
        o.output = (in.ends_with(".alb") ? std::string(in.substr(0, in.size() - 4)) : o.input) + ".bin";
    }
    return o;
}

std::string plural(std::size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

int run(std::span<const char* const> args, std::ostream& out, std::ostream& err)
{
    Options o;
    try {
        o = parse(args);
    } catch (const UsageError& e) {
        err << "brivano-alb2bin: " << e.what() << "\nTry brivano-alb2bin --help.\n";
        return ExitUsage;
    }
    if (o.help) {
        out << Usage;
        return ExitOk;
    }
    if (o.version) {
        out << "brivano-alb2bin " BRIVANO_VERSION "\n";
        return ExitOk;
    }

    const std::string logName = o.input == "-" ? "standard input" : o.input;
    try {
#ifdef _WIN32
        // Bytes as they are: no CR LF in place of LF, no end at the first $1A.
        if (o.input == "-")
            platform::BinaryMode(0);
        if (o.output == "-")
            platform::BinaryMode(1);
#endif
        // Reading, extraction and the size check all come before the first output, so a bad log
        // leaves no partial image behind.
        const auto log = ReadWholeFile(o.input);
        const Image image = extractImage(log, o.framing);
        if (o.size && image.bytes.size() != *o.size)
            throw LogError(Format("the image has %zu bytes, expected %zu: a block is missing or extra (were all "
                                  "exchanges of the run good?)",
                                  image.bytes.size(), *o.size));

        const bool toStandardOutput = o.output == "-";
        if (toStandardOutput) {
            out.write(reinterpret_cast<const char*>(image.bytes.data()),
                      static_cast<std::streamsize>(image.bytes.size()));
            // The stream may buffer, so a failed write might show only after the flush; the test
            // has to follow it.
            out.flush();
            if (!out)
                throw std::runtime_error("cannot write the image to standard output");
        } else {
            WriteWholeFile(o.output, image.bytes, o.force, o.input);
        }
        if (!o.quiet) {
            std::string summary = "brivano-alb2bin: " + plural(image.blocks, "block", "blocks") + ", " +
                                  plural(image.bytes.size(), "byte", "bytes") + " written to " +
                                  (toStandardOutput ? std::string("standard output") : o.output);
            // With the image on standard output the summary goes to err, or its text would end up
            // among the image's bytes.
            if (image.skipped > 0)
                summary += " (" + plural(image.skipped, "reply", "replies") + " of other modes left out)";
            (toStandardOutput ? err : out) << summary << "\n";
        }
        return ExitOk;
    } catch (const EOutputElsewhere& e) {  // the image is kept, under another name
        // No "No image written." here, unlike in the handlers below, yet the status is still
        // ExitFailed because the image is not where it was asked for.
        err << "brivano-alb2bin: " << e.what() << "\n";
    } catch (const LogError& e) {
        err << "brivano-alb2bin: " << logName << ": " << e.what() << "\nNo image written.\n";
    } catch (const std::exception& e) {  // EOutputRefused, system errors
        err << "brivano-alb2bin: " << e.what() << "\nNo image written.\n";
    }
    return ExitFailed;
}

}  // namespace alb2bin
