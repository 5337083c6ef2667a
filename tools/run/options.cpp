/*
 * Turns the typed arguments into an Options and lays the typed overrides over values that come
 * from the files. parseOptions lets CLI11 fill the fields, then applies the exclusion rules and
 * settles on one Mode. Override texts stay as typed until applyOverrides checks them through
 * number, choice and checked, so it has to run on a TSetupValues that already holds the file's
 * values. usesValues and usesCodes read the settled Mode, so they mean something only after
 * parseOptions has returned. Refusals of a command line are thrown as UsageError with the full
 * text for the user.
 */
#include "options.h"

#include "Common.h"

#include <CLI/CLI.hpp>

#include <vector>

namespace brivano_run {

namespace {

constexpr const char *Description =
    "Runs chatter, a command or a macro on the ALDL port exactly as the ALDL\n"
    "tab's Run button does, with the same profile and settings files, or asks\n"
    "for the trouble codes; or decodes a traffic log of such a run (--from)\n"
    "into the same named values and codes.\n";

// The port range for Windows repeats the limits that applyOverrides enforces, so the two must be
// changed together.
constexpr const char *Footer =
    "Numbers are decimal or hexadecimal after $, 0x or x, as in Brivano's fields\n"
#ifdef _WIN32
    "(--id $F4).  The files are only read.  --port takes 1 to 256 (COMn).\n"
#else
    "(quote a $ for the shell: --id '$F4').  The files are only read.\n"
#endif
    "Exit status: 0 every exchange passed, 1 at least one failed, 2 the run\n"
    "could not start.  With --from: 0 the whole log was decoded (failed\n"
    "exchanges it records included), 1 it is cut or damaged and was decoded\n"
    "up to the line named, 2 it could not be opened or decoded with the\n"
    "profile.  Ctrl+C ends the run after the current step, like Stop;\n"
#ifdef _WIN32
    "a second Ctrl+C ends it at once (exit status 130).  In --watch: q quits,\n"
    "s skips to the macro's next item (like Skip), m shows min/max.\n"
#else
    "a second Ctrl+C ends it at once (exit status 130).  SIGUSR1 skips to the\n"
    "macro's next item, like Skip.  In --watch: q quits, s skips, m shows min/max.\n"
#endif
    "--codes exits 0 when no code is set, 1 when some are, 2 without an answer\n"
    "(with --from: a log that holds none, or is cut before any code was set).\n"
    "--detect sends only requests that read, and exits 0 when a stream profile\n"
    "fits the module's answers, 1 when none does, 2 when the port cannot be used.";

// Shared by parseOptions, which catches a typed empty text, and checkCommandText, which catches a
// list without items, so both cases read the same.
constexpr const char *EmptyCommand =
    "--command needs a byte list, not an empty text (a bare --command sends the profile's)";

// Both bounds are inclusive: with 0 and 255, $FF gives 255 and passes, while 256 is refused. The
// range is tested only once the text has parsed, and the message quotes the text as typed.
std::int32_t number(const std::string &option, const std::string &text, std::int32_t lo, std::int32_t hi)
{
    std::int32_t value = 0;
    if (!ParseNumberText(text, value) || value < lo || value > hi)
        throw UsageError(option + " needs a number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                         ", not \"" + text + "\"");
    return value;
}

// A choice typed on the command line must be one of its list's items.
std::string choice(const std::string &option, const std::string &text, std::span<const char *const> items,
                   bool numeric)
{
    std::string wanted = text;
    std::int32_t n = 0;
    // The lists hold texts, so a number is rewritten in decimal before the lookup: $2580 is looked
    // up as 9600. A text that does not parse is looked up as typed and normally ends in the
    // refusal below.
    if (numeric && ParseNumberText(text, n))
        wanted = std::to_string(n);
    const std::string item = ChooseItem(items, wanted);
    // An empty result is taken as no match, so a list passed here must not contain an empty item.
    if (item.empty()) {
        std::string list;
        for (const char *i : items)
            list += (list.empty() ? "" : ", ") + std::string(i);
        throw UsageError(option + " must be one of " + list + ", not \"" + text + "\"");
    }
    return item;
}

// `--command ''` or `--command=`: CLI11 gives these the same empty result as
// a bare --command, which sends the profile's command.
bool typedEmptyCommand(std::span<const char *const> args)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // The bounds test comes before the next argument is read, so a bare --command at the end
        // is not counted as empty. Neither is --command followed by --quiet, since that next text
        // has characters in it.
        if (arg == "--command=" || (arg == "--command" && i + 1 < args.size() && *args[i + 1] == '\0'))
            return true;
    }
    return false;
}

// The typed text, once it reads as the window will read it.
std::string checked(const std::string &option, const std::string &text, std::int32_t lo, std::int32_t hi)
{
    // Only the check is wanted from number; its value is dropped. An accepted $F4 therefore stays
    // $F4 in the settings and does not become 244.
    number(option, text, lo, hi);
    return text;
}

// A log read back has no port, no pace and no traffic of its own to write:
// only the named values come out of it.
void checkDecodeOptions(const CLI::App &app, const Options &o)
{
    if (o.from.empty())
        throw UsageError("--from needs a file name");
    // Counting occurrences catches an option that was typed with its default or an empty value,
    // which the fields of Options could not show.
    for (const char *name : {"--watch", "--log", "--image", "--count", "--seconds"})
        if (app.count(name) > 0)
            throw UsageError(std::string(name) + " belongs to a run on the port, not to --from");
    if (!o.values && o.csv.empty() && !o.codes)
        throw UsageError("--from needs --csv, --values or --codes: the named values and trouble codes are what "
                         "it reads from the log");
}

}  // namespace

// Works in three stages: register the options, parse, then check the combinations. Help, version,
// --streams, --detect and --convert return early with mode still None, so a caller has to test for
// those before it acts on the mode.
Options parseOptions(std::span<const char *const> args)
{
    Options o;
    CLI::App app(Description, "brivano-run");
    // Removes CLI11's own help flag. That one leaves parse() by an exception derived from
    // ParseError, which the handler below would turn into a usage error; the plain flag added
    // below just sets o.help.
    app.set_help_flag();
    app.footer(Footer);
    app.get_formatter()->column_width(27);
    app.get_formatter()->label("REQUIRED", "");

    // Kept apart from o.command, which is set only for a text that is not empty. An unset
    // o.command in Command mode thus means the profile's command.
    std::string command;
    app.add_flag("-h,--help", o.help, "This text");
    app.add_flag("--version", o.version, "The version");
    bool chatterFlag = false;
    auto *chatter = app.add_flag("--chatter", chatterFlag, "Listen to the link's chatter");
    // Zero or one value: without the zero, CLI11 would reject a bare --command for its missing
    // text.
    auto *cmd = app.add_option("--command", command, "Send a byte list once (none: the profile's)")
                    ->expected(0, 1)
                    ->type_name("[TEXT]");
    auto *macro = app.add_option("--macro", o.macro, "Run a macro of the profile by name")->type_name("NAME");
    bool codesFlag = false;
    auto *codes = app.add_flag("--codes", codesFlag, "Ask once for the trouble codes; print those set");
    auto *from = app.add_option("--from", o.from, "Decode a .alt trace or .alb log, no port")->type_name("LOG");
    auto *detect = app.add_flag("--detect", o.detect, "Ask the module which stream profiles fit it");
    for (CLI::Option *opt : {chatter, cmd, macro, codes, from, detect})
        opt->group("What to run (one of)");

    auto *profile = app.add_option("--profile", o.profile, "Profile (default ./vs.ald)")->type_name("FILE");
    auto *stream = app.add_option("--stream", o.stream, "A shipped stream profile as the profile")->type_name("NAME");
    app.add_flag("--streams", o.listStreams, "List the stream profiles by engine, VIN and year");
    auto *convert =
        app.add_option("--convert", o.convert, "Write a .adx, .ads or based profile as one .ald")->type_name("FILE");
    auto *settings = app.add_option("--settings", o.settings, "Settings (default ./Dashmere.ini)")->type_name("FILE");
    app.add_option("--log", o.log, "Traffic log: .alg data, .alb binary, else trace")->type_name("FILE");
    app.add_option("--image", o.image, "Write a macro's memory reads as an image")->type_name("FILE");
    app.add_option("--csv", o.csv, "Named values of each reply as CSV rows")->type_name("FILE");
    app.add_flag("--values", o.values, "Named values as text lines, not traffic");
    app.add_flag("-f,--force", o.force, "Replace an existing log, image or CSV");
    app.add_flag("-q,--quiet", o.quiet, "No traffic lines");
    app.add_flag("--watch", o.watch, "Full-screen view of the latest reply's bytes");
    // Taken as text and not as a number by CLI11, so that number() reads them by the same rules as
    // the other fields: --count $10 means 16.
    std::optional<std::string> countText, secondsText;

    // The callback runs only for an option that was typed, so an untyped one leaves its optional
    // unset and the file's value in force. The target is captured by reference and must live until
    // parse() has run.
    auto text = [&app](const char *name, std::optional<std::string> &target, const char *what, const char *type) {
        app.add_option_function<std::string>(name, [&target](const std::string &v) { target = v; }, what)
            ->type_name(type);
    };
    text("--count", countText, "End after N exchanges", "N");
    text("--seconds", secondsText, "End after S seconds", "S");
    text("--port", o.port, "Port number 1-8", "N");
    text("--baud", o.baud, "Baud rate, one of the Port tab's", "N");
    text("--data", o.data, "Data bits 4-8", "N");
    text("--parity", o.parity, "None, Odd, Even or Mark", "P");
    text("--stop", o.stop, "Stop bits 1, 1.5 or 2", "S");
    text("--t1", o.t1, "Time-out between bytes, ms", "MS");
    text("--t2", o.t2, "Time-out per byte, ms", "MS");
    text("--t3", o.t3, "Time-out per read, ms", "MS");
    text("--id", o.messageId, "Message ID", "N");
    text("--reply-id", o.replyId, "ID the replies carry, if not the message ID", "N");
    text("--base", o.baseLength, "Base length", "N");
    text("--wait", o.wait, "Pause after each macro step, ms", "MS");
    text("--packet-size", o.packetSize, "Bytes per chatter packet", "N");
    // Three states are needed: true, false and unset, where unset keeps the file's setting. A
    // plain bool flag could not tell --no-echo from no option at all.
    auto *echo = app.add_flag_callback("--echo", [&o] { o.echo = true; }, "The connector echoes requests");
    auto *noEcho = app.add_flag_callback("--no-echo", [&o] { o.echo = false; }, "It does not");
    auto *hex = app.add_flag_callback("--hex", [&o] { o.hex = true; }, "Byte lists in hexadecimal");
    auto *dec = app.add_flag_callback("--dec", [&o] { o.hex = false; }, "Byte lists in decimal");
    // Whatever is still in CLI11's default group moves to the files group, except help and
    // version. This has to follow the last registration, or an option added later would be listed
    // beside --help.
    for (CLI::Option *opt : app.get_options())
        if (opt->get_group() == "Options")
            opt->group(opt == app.get_option_no_throw("--help") || opt == app.get_option_no_throw("--version")
                           ? "Options"
                           : "Files and output");
    // get_option throws for a name that was never registered, and this stands outside the try
    // below. Renaming an option above therefore means renaming it here too.
    for (const char *name : {"--port", "--baud", "--data", "--parity", "--stop", "--t1", "--t2", "--t3", "--id",
                             "--reply-id", "--base", "--wait", "--packet-size"})
        app.get_option(name)->group("Settings for this run only");
    for (CLI::Option *opt : {echo, noEcho, hex, dec})
        opt->group("Settings for this run only");

    // CLI11 takes the first element as the program's name and does not parse it. Without this
    // entry the first real argument would be lost.
    std::vector<const char *> argv{"brivano-run"};
    argv.insert(argv.end(), args.begin(), args.end());
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::ParseError &e) {
        // Callers then have one exception type to handle for bad syntax and for bad combinations
        // alike.
        throw UsageError(e.what());
    }
    // Help and version win over the rules below, so --help with both --chatter and --macro still
    // shows the text. A syntax error has already been thrown by then.
    o.helpText = app.help();
    if (o.help || o.version)
        return o;

    // The path fields have defaults, so their contents cannot tell a typed ./vs.ald from an
    // untyped one; the count can.
    o.profileNamed = profile->count() > 0;
    o.settingsNamed = settings->count() > 0;
    if (o.listStreams)
        return o;
    // Options missing from this list, such as --port, --baud, --t1 and --settings, remain allowed
    // with --detect. An option that shapes a single request or its output belongs in the list.
    if (o.detect) {
        // Every stream is asked with its own framing, on the port of the settings.
        for (const char *name : {"--chatter", "--command", "--macro", "--codes", "--from", "--profile", "--stream",
                                 "--convert", "--log", "--image", "--csv", "--values", "--watch", "--count",
                                 "--seconds", "--id", "--reply-id", "--base", "--wait", "--packet-size"})
            if (app.count(name) > 0)
                throw UsageError(std::string("--detect asks every stream profile on the port: it excludes ") + name);
        return o;
    }
    if (convert->count() > 0) {
        if (chatter->count() + cmd->count() + macro->count() + codes->count() + from->count() + profile->count() +
                stream->count() > 0)
            throw UsageError("--convert writes a profile to the standard output: it runs nothing and reads no other");
        return o;
    }
    if (profile->count() > 0 && stream->count() > 0)
        throw UsageError("--profile and --stream exclude each other");
    // Occurrences are added up: --chatter with --macro gives 2 and is refused. --from is left out
    // of the sum because --codes may go with it.
    if (chatter->count() + cmd->count() + macro->count() + codes->count() > 1)
        throw UsageError("--chatter, --command, --macro and --codes exclude each other");
    // --codes with --from: the codes the log holds.
    if (from->count() > 0 && chatter->count() + cmd->count() + macro->count() > 0)
        throw UsageError("--from decodes a log: it excludes --chatter, --command and --macro");
    o.codes = codes->count() > 0;
    if (echo->count() > 0 && noEcho->count() > 0)
        throw UsageError("--echo and --no-echo exclude each other");
    if (hex->count() > 0 && dec->count() > 0)
        throw UsageError("--hex and --dec exclude each other");
    // The order matters where two of these are given. With --from and --codes the mode becomes
    // Decode, and o.codes alone tells that the codes are wanted.
    if (chatter->count() > 0)
        o.mode = Mode::Chatter;
    else if (cmd->count() > 0) {
        o.mode = Mode::Command;
        // Looks at the raw arguments, because the parsed result no longer shows whether an empty
        // text was typed.
        if (typedEmptyCommand(args))
            throw UsageError(EmptyCommand);
        if (!command.empty())
            o.command = command;
    } else if (macro->count() > 0) {
        o.mode = Mode::Macro;
    } else if (from->count() > 0) {
        o.mode = Mode::Decode;
    } else if (codes->count() > 0) {
        o.mode = Mode::Codes;
    } else if (stream->count() > 0) {
        // Reached only when no other action was named. --stream together with --command stays a
        // Command run that takes the stream as its profile.
        o.mode = Mode::Macro;
        o.macro = StreamMacro;
    } else {
        throw UsageError("one of --chatter, --command, --macro, --codes or --from is needed");
    }

    if (!o.image.empty() && o.mode != Mode::Macro)
        throw UsageError("--image needs --macro (a macro of memory reads)");
    // Decode is not tested here; checkDecodeOptions refuses --watch with a message of its own.
    if (o.watch && (o.mode == Mode::Command || o.mode == Mode::Codes))
        throw UsageError("--watch needs --chatter or --macro");
    if (o.codes && (o.values || !o.csv.empty()))
        throw UsageError(std::string(o.values ? "--values" : "--csv") + " and --codes exclude each other");
    // Zero is refused. The upper limit is that of the 32-bit number reader, although the field
    // itself is wider.
    if (countText)
        o.count = number("--count", *countText, 1, INT32_MAX);
    if (secondsText)
        o.seconds = number("--seconds", *secondsText, 1, INT32_MAX);
    // An empty name looks the same as no --log in the field; the count reveals that it was typed.
    if (o.log.empty() && app.count("--log") > 0)
        throw UsageError("--log needs a file name");
    if (o.csv.empty() && app.count("--csv") > 0)
        throw UsageError("--csv needs a file name");
    if (o.values && o.watch)
        throw UsageError("--values and --watch exclude each other (both want the terminal)");
    if (o.mode == Mode::Decode)
        checkDecodeOptions(app, o);
    if (o.mode == Mode::Chatter && (o.values || !o.csv.empty()))
        throw UsageError(std::string(o.values ? "--values" : "--csv") +
                         " needs --command or --macro: chatter packets carry no mode, so no named values");
    return o;
}

bool usesValues(const Options &o)
{
    // parseOptions lets --watch through only with chatter or a macro, so the last part amounts to
    // a watched macro. --chatter --watch gives false.
    return o.values || !o.csv.empty() || (o.watch && o.mode != Mode::Chatter);
}

bool usesCodes(const Options &o)
{
    // Differs from usesValues in its first term only: --values alone needs no codes, while --csv
    // needs both.
    return o.codes || !o.csv.empty() || (o.watch && o.mode != Mode::Chatter);
}

// Fields whose option was not typed are left alone. Each text is checked before its own field is
// written, but a refusal further down leaves earlier fields already changed, so v should not be
// used after a throw.
void applyOverrides(const Options &o, TSetupValues &v)
{
    if (o.port)
#ifdef _WIN32
        v.Port = std::to_string(number("--port", *o.port, 1, 256));   // COMn as Windows numbers them
#else
        v.Port = choice("--port", *o.port, PortItems, true);
#endif
    if (o.baud)
        v.Baud = choice("--baud", *o.baud, BaudItems, true);
    if (o.data)
        v.Data = choice("--data", *o.data, DataItems, true);
    if (o.parity)
        v.Parity = choice("--parity", *o.parity, ParityItems, false);
    if (o.stop)
        v.Stop = choice("--stop", *o.stop, StopItems, false);
    // Time-outs the serial library accepts; the window would put a default
    // in place of anything that is no number.
    const std::pair<const std::optional<std::string> &, std::string TSetupValues::*> timeouts[] = {
        {o.t1, &TSetupValues::T1}, {o.t2, &TSetupValues::T2}, {o.t3, &TSetupValues::T3}};
    // Paired by index with the table above; a new time-out needs an entry in both and a higher
    // loop limit.
    const char *names[] = {"--t1", "--t2", "--t3"};
    for (int i = 0; i < 3; ++i)
        if (timeouts[i].first)
            v.*timeouts[i].second = checked(names[i], *timeouts[i].first, 0, INT32_MAX);
    // A byte on the wire: larger values would be cut without a word.
    if (o.messageId)
        v.MsgId = checked("--id", *o.messageId, 0, 255);
    if (o.replyId)
        v.ReplyId = checked("--reply-id", *o.replyId, 0, 255);
    if (o.baseLength)
        v.BaseLen = checked("--base", *o.baseLength, 0, 255);
    if (o.wait)
        v.Wait = checked("--wait", *o.wait, 0, INT32_MAX);
    // The reply buffer holds 256 bytes; 0 reads nothing until the run ends.
    if (o.packetSize)
        v.PktSize = checked("--packet-size", *o.packetSize, 0, 256);
    // Tests whether the option was typed, not its value: --no-echo holds false and must still
    // replace a true from the file.
    if (o.echo)
        v.Echo = *o.echo;
    if (o.hex)
        v.Hex = *o.hex;
}

// parseOptions refuses only the typed empty text, so the items of o.command are unchecked until
// this is called.
void checkCommandText(const std::string &text)
{
    const std::vector<std::string> items = SplitCommaList(text);
    // Blanks alone would send a request of no bytes.
    if (items.empty())
        throw UsageError(EmptyCommand);
    // Each item is tested by itself, and the first bad one is named: $F4,300 is refused for 300.
    for (const std::string &item : items) {
        std::int32_t value = 0;
        if (!ParseNumberText(item, value) || value < 0 || value > 255)
            throw UsageError("--command needs bytes from 0 to 255 ($00 to $FF), not \"" + item + "\"");
    }
}

}  // namespace brivano_run
