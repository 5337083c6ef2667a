#include "cli.h"

#include "AldlRun.h"
#include "IniFile.h"
#include "Definition.h"
#include "LogDecode.h"
#include "PortAccess.h"
#include "ReplyLengths.h"
#include "Streams.h"
#include "code_outputs.h"
#include "options.h"
#include "outputs.h"
#include "signals.h"
#include "std_output.h"
#include "streams_cli.h"
#include "value_outputs.h"
#include "views.h"

#include "Platform.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <system_error>
#include <utility>

#ifndef BRIVANO_VERSION
#define BRIVANO_VERSION "unknown"
#endif

namespace brivano_run {

namespace {

constexpr const char *Me = "brivano-run: ";

// The link object's window: the setup values, and the boxes as messages on
// standard error (a box's text as the box shows it).
class ToolHost : public IAldlHost {
public:
    ToolHost(const TSetupValues &v, std::ostream &err, bool replaceLog) : v_(v), err_(err), replaceLog_(replaceLog) {}
    std::string MsgIdText() override { return v_.MsgId; }
    std::string BaseLenText() override { return v_.BaseLen; }
    AldlPortSettings PortSettings() override { return v_.PortSettings(); }
    void ShowMessage(const std::string &text) override { err_ << DisplayText(text) << '\n'; }
    bool AskYesNo(const std::string &, const std::string &) override { return replaceLog_; }

private:
    const TSetupValues &v_;
    std::ostream &err_;
    bool replaceLog_;
};

// What the stages hand on: the options, then the files' contents.
struct Session {
    Options o;
    TSetupValues v;
    TValues named;                                        // empty unless the run uses values
    TCodes codes;                                         // empty unless the run uses codes
    TReplyLengths lengths;                                // empty unless the run uses values or codes
    TAldl link{nullptr, &signals::trackedSerialApi()};    // its macros compiled
    int32_t macroIndex = -1;
};

// How a run went, for the summary.
struct Outcome {
    bool started = false;   // the port opened and the run began
    bool failed = false;    // an error no exchange counts
    RunStats stats;
    RunValues values;
    double seconds = 0;
    std::vector<std::uint8_t> replies;   // for --image: as a .alb log holds them
    std::vector<std::size_t> codesSet;   // for --codes: set at the end
    std::vector<CodeRequest> unanswered;   // for --codes: requests no reply answered
    std::optional<TLogSummary> decoded;  // --from: how far the log was read
};

std::string plural(long long n, const char *one, const char *many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Colour only for a terminal that has not asked for none.
bool wantColour(const std::ostream &out)
{
    if (&out != &std::cout || !signals::colourTerminal())
        return false;
    const char *noColour = std::getenv("NO_COLOR");
    if (noColour && *noColour)
        return false;
    const char *term = std::getenv("TERM");
    return !(term && std::string(term) == "dumb");
}

std::string modeTitle(const Options &o, const TSetupValues &v)
{
    std::string what = o.mode == Mode::Chatter ? "chatter" : "macro " + o.macro;
    return "brivano-run  " + what + "  port " + (v.Port.empty() ? "1" : v.Port) + " at " + v.Baud + " baud";
}

// A file the user named must be there and readable; a missing default is
// read as empty, as the window reads it.
void checkNamedFile(bool named, const char *what, const std::string &path)
{
    if (!named)
        return;
    const int fd = platform::OpenToRead(path);
    if (fd < 0)
        throw RunRefused(Me + std::string("cannot read ") + what + " " + path + ": " + std::strerror(errno) + "\n");
    platform::FileInfo st;
    const bool known = platform::FdStat(fd, st);
    platform::Close(fd);
    if (!known || st.Kind != platform::FileKind::Regular)
        throw RunRefused(Me + std::string(what) + " " + path +
                         (known && st.Kind == platform::FileKind::Folder ? " is a folder, not a file\n"
                                                                           : " is not a regular file\n"));
}

// A profile wherever one is taken: a definition (.adx, .ads) read into one,
// what it does not carry told on standard error.
TProfileFile loadProfile(const std::string &path, std::ostream &err)
{
    try {
        TProfileFile profile(path);
        for (const std::string &note : profile.Notes())
            err << Me << path << ": " << note << '\n';
        return profile;
    } catch (const EDefinition &e) {
        throw RunRefused(Me + std::string("cannot use ") + path + ": " + e.what() + "\n");
    }
}

// --convert: the file as a .ald on standard output, to keep and edit.
int convertProfile(const std::string &path, std::ostream &out, std::ostream &err)
{
    checkNamedFile(true, "the file", path);
    try {
        const TImported imported = ImportProfile(path);
        for (const std::string &note : imported.Notes)
            err << Me << path << ": " << note << '\n';
        out << WriteAld(imported.Profile);
        return ExitOk;
    } catch (const EDefinition &e) {
        throw RunRefused(Me + std::string("cannot convert ") + path + ": " + e.what() + "\n");
    }
}

// ---- Stage 1: read the options --------------------------------------------

// The options, or the status when there is nothing to run (help, version).
std::optional<int> readOptions(std::span<const char *const> args, Session &s, std::ostream &out, std::ostream &err)
{
    s.o = parseOptions(args);
    if (s.o.help) {
        out << s.o.helpText;
        return ExitOk;
    }
    if (s.o.version) {
        out << "brivano-run " BRIVANO_VERSION "\n";
        return ExitOk;
    }
    if (s.o.listStreams)
        return listStreams(out);
    if (s.o.detect)
        return detectStreams(s.o, out, err);
    if (!s.o.convert.empty())
        return convertProfile(s.o.convert, out, err);
    if (s.o.watch && (&out != &std::cout || !signals::terminalBothWays()))
        throw UsageError("--watch needs a terminal on standard input and output");
    return std::nullopt;
}

// ---- Stage 2: load the profile and the settings ------------------------------

// A section of the profile the run may read (values, codes): one that cannot
// be read stops only a run that uses it; others say they skip it.  `asked`:
// the option that would show nothing without the section's lines.
template <typename Section, typename Error>
void loadSection(Section &target, const Lines &lines, const char *name, const char *what, bool used,
                 const char *asked, const Options &o, std::ostream &err)
{
    const std::string section = std::string("the section [") + name + "] of " + o.profile;
    try {
        target.Compile(lines);
    } catch (const Error &e) {
        if (used)
            throw RunRefused(Me + section + " cannot be used:\n" + DisplayText(e.what()) + "\n");
        err << Me << section << " is skipped (this run shows no " << what << "):\n" << DisplayText(e.what()) << '\n';
    }
    if (asked && target.Empty())
        throw RunRefused(Me + std::string(asked) + " would show nothing: the profile " + o.profile + " names no " +
                         what + " (its section [" + name + "] is missing or empty)\n");
    if (!used)
        target = Section();
}

void loadValuesAndCodes(Session &s, const TIniFile &profile, std::ostream &err)
{
    const Options &o = s.o;
    const char *values = o.values ? "--values" : !o.csv.empty() ? "--csv" : nullptr;
    loadSection<TValues, EValue>(s.named, ReadValueLines(profile), ValuesSection, "values", usesValues(o), values, o,
                                 err);
    const char *codes = o.codes ? "--codes" : nullptr;
    loadSection<TCodes, ECode>(s.codes, ReadCodeLines(profile), CodesSection, "trouble codes", usesCodes(o), codes, o,
                               err);
    // What reads values or codes refuses a reply of the wrong length: its bytes mean something else.
    if (usesValues(o) || usesCodes(o) || o.mode == Mode::Decode) {
        loadSection<TReplyLengths, ELength>(s.lengths, ReadLengthLines(profile), LengthsSection, "reply lengths",
                                            true, nullptr, o, err);
        s.lengths.Source = LengthsSource(profile);
    }
}

// --stream: the profile is the stream profile of that name.
void findStream(Options &o)
{
    if (o.stream.empty())
        return;
    const std::optional<TStreamProfile> found = FindStream(o.stream);
    if (!found) {
        std::string names;
        for (const TStreamProfile &p : ListStreams())
            names += (names.empty() ? "" : ", ") + p.Name;
        throw RunRefused(Me + std::string("no stream profile is called \"") + o.stream + "\"" +
                         (names.empty() ? std::string(" (none is installed)") : " (there are " + names + ")") + "\n");
    }
    o.profile = found->Path;
    o.profileNamed = true;
}

void loadFiles(Session &s, std::ostream &err)
{
    findStream(s.o);
    const Options &o = s.o;
    checkNamedFile(o.profileNamed, "the profile", o.profile);
    checkNamedFile(o.settingsNamed, "the settings", o.settings);
    const TProfileFile loaded = loadProfile(o.profile, err);
    const TIniFile &profile = loaded.Ini();
    s.v.Load(profile, TIniFile(o.settings));
    applyOverrides(o, s.v);
    if (o.command)
        checkCommandText(*o.command);

    if (o.mode == Mode::Macro) {
        const auto found = s.v.FindMacro(o.macro);
        if (!found) {
            std::string names;
            for (const std::string &n : s.v.MacroNames())
                names += (names.empty() ? "" : ", ") + n;
            throw RunRefused(Me + std::string("the profile ") + o.profile + " has no macro named \"" + o.macro +
                             "\"" + (names.empty() ? std::string(" (it has none)") : " (it has " + names + ")") +
                             "\n");
        }
        s.macroIndex = *found;
        try {
            s.link.Macro->Compile(s.v.Macros, s.v.Words);
        } catch (const EMacro &e) {
            throw RunRefused(DisplayText(e.what()) + "\n");
        }
    }
    s.link.Radix = s.v.Hex ? 16 : 10;
    loadValuesAndCodes(s, profile, err);
    if (o.mode == Mode::Codes) {
        // One request for each message that carries code bits, built as any
        // macro's frames are, after what the stream sends first.
        const std::vector<CodeRequest> requests = codeRequests(s.codes);
        const std::vector<StreamItem> stream = streamItems(s.v.Macros, s.v.Words, StreamMacro);
        s.link.Macro->Compile({codesMacro(stream, requests)}, s.v.Words);
        s.macroIndex = 0;
        // Asking for the codes must never clear them: every frame is looked at before the port opens.
        const std::string changes =
            codesChangeTheModule(*s.link.Macro, codesSteps(stream, requests), s.codes, StreamMacro);
        if (!changes.empty())
            throw RunRefused(Me + changes + "\n");
    }
}

// ---- Stages 4 and 5: open the port, and run ----------------------------------

// The view the options ask for, with everything that uses replies hung on it.
std::unique_ptr<ToolView> makeView(const Session &s, RunEnd &end, ValueOutputs &named, CodeOutputs &codes,
                                   RunOutputs &outputs, Outcome &r, std::ostream &out)
{
    std::unique_ptr<ToolView> view;
    if (s.o.watch) {
        auto watch = std::make_unique<WatchView>(end, modeTitle(s.o, s.v), s.link.Radix, s.o.mode == Mode::Macro);
        // The codes first: what a mechanic wants first, and few rows.
        watch->extraRows = [&named, &codes](const WatchModel &, int cols) {
            std::vector<std::string> rows = codes.watchRows(cols);
            std::vector<std::string> values = named.watchRows(cols);
            if (!rows.empty() && !values.empty())
                rows.emplace_back();
            rows.insert(rows.end(), values.begin(), values.end());
            return rows;
        };
        view = std::move(watch);
    } else {
        const bool quiet = s.o.quiet || s.o.values || s.o.mode == Mode::Codes;
        view = std::make_unique<LineView>(end, out, wantColour(out), quiet);
    }
    if (s.o.values)
        named.linesTo(&out);
    // Codes before values: a CSV row carries the codes set with its reply.
    if (!codes.codes().Empty()) {
        view->replyObservers.push_back([&codes](const TAldl &l) { codes.observe(l); });
        named.codesFrom(&codes);
    }
    if (!named.values().Empty())
        view->replyObservers.push_back([&named](const TAldl &l) { named.observe(l); });
    if (!s.o.image.empty())
        view->replyObservers.push_back([&r](const TAldl &l) {
            r.replies.insert(r.replies.end(), l.ReplyBuf, l.ReplyBuf + std::min(l.ReplyLen, AldlBufSize));
        });
    view->portOpened = [&outputs, &named] { outputs.open(named); };
    return view;
}

bool runMode(Session &s, IRunView &view, TRunControl &control, Outcome &r)
{
    switch (s.o.mode) {
    case Mode::Chatter:
        return RunChatter(s.link, view, control, r.values, r.stats);
    case Mode::Command:
        return RunCommand(s.link, view, control, r.values, s.o.command.value_or(s.v.Command), r.stats);
    case Mode::Macro:
    case Mode::Codes:
        return RunMacro(s.link, view, control, r.values, s.macroIndex, [] { return true; }, r.stats);
    case Mode::None:
    case Mode::Decode:
        break;
    }
    return false;
}

// The end of a run or a decoding: the outputs closed, what the codes came to.
void closeOutputs(Outcome &r, RunOutputs &outputs, const CodeOutputs &codes,
                  std::chrono::steady_clock::time_point t0, std::ostream &out, std::ostream &err)
{
    out.flush();
    if (!outputs.close(err))
        r.failed = true;
    r.codesSet = codes.track().SetNow();
    r.unanswered = codes.unanswered();
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The run on the port, from opening it to closing the outputs.  Throws
// RunRefused when the outputs cannot be created once the port is open.
Outcome runLive(Session &s, std::ostream &out, std::ostream &err)
{
    Outcome r;
    ToolHost host(s.v, err, s.o.force);
    s.link.SetHost(&host);
    RunOutputs outputs(s.o, s.link);
    r.values = ReadRunValues(s.v);
    r.values.CheckReply = ReplyLengthCheck(s.lengths);
    // Watched live, a port that fails (an adapter pulled out) is opened again.
    r.values.ReconnectMs = s.o.watch ? LiveReconnectMs : 0;
    TRunControl control;
    RunEnd end(control, r.stats, s.o.count, s.o.seconds, &out);
    const auto t0 = std::chrono::steady_clock::now();
    ValueOutputs named(std::move(s.named), t0);
    CodeOutputs codes(s.codes, t0);
    {
        const signals::ReadWatchdog watchdog(end.deadline(), StopGrace(IntOrDefault(s.v.Baud, 8192)));
        try {
            const std::unique_ptr<ToolView> view = makeView(s, end, named, codes, outputs, r, out);
            r.started = runMode(s, *view, control, r);
        } catch (const RunRefused &) {
            throw;
        } catch (const std::exception &e) {
            // What the window shows in its error box; the view has given the terminal back.
            err << ErrorText(DisplayText(e.what())) << '\n';
            r.failed = true;
            r.started = r.stats.Exchanges > 0;
        }
    }
    closeOutputs(r, outputs, codes, t0, out, err);
    if (!r.started && !r.failed) {
        // The port did not open: the library has said why; the Port tab's words say what to do.
        const std::string line =
            PortDeviceLine(IntOrDefault(s.v.Port, 1), signals::trackedSerialApi(), PortUser::Current());
        if (!line.empty())
            err << line << '\n';
    }
    return r;
}

// ---- Stage 5, decode: a traffic log read back in place of a run -------------

// The framing the run that wrote the log checked its replies with.
TFraming logFraming(const RunValues &values)
{
    if (values.BaseLength < 0 || values.BaseLength > 255)
        throw RunRefused(Me + Format("the base length %d is not a byte, so no reply can match it\n", values.BaseLength));
    // The exchange compares the reply ID's low byte, as here.
    return {static_cast<uint8_t>(values.ReplyId), static_cast<uint8_t>(values.BaseLength)};
}

// A log whose passed exchanges hold no reply that frames by the settings:
// nothing in it could be decoded (another message ID or base length).
bool framesNoReply(const TLogSummary &d) { return d.Replies == 0 && d.Entries > d.Failed; }

// Each reply of the log as the run's own rows, without the port.  Throws
// RunRefused when the log cannot be read or decoded at all, or the outputs
// not created.  The outputs are created with the first reply decoded, or at
// the end: a log in which no reply frames leaves no file.
Outcome decodeLog(Session &s, std::ostream &out, std::ostream &err)
{
    Outcome r;
    r.values = ReadRunValues(s.v);
    std::unique_ptr<TTraceReader> log;
    try {
        log = std::make_unique<TTraceReader>(s.o.from, logFraming(r.values));
    } catch (const ETraceOpen &e) {
        throw RunRefused(Me + std::string(e.what()) + "\n");
    }
    if (const std::string why = CannotDecode(log->Kind(), s.named, s.codes); !why.empty())
        throw RunRefused(std::string(Me) + "cannot decode " + s.o.from + ": " + why + "\n");

    RunOutputs outputs(s.o, s.link);
    const auto t0 = std::chrono::steady_clock::now();
    ValueOutputs named(std::move(s.named), t0);
    CodeOutputs codes(s.codes, t0);
    if (!codes.codes().Empty())
        named.codesFrom(&codes);
    bool opened = false;
    const auto open = [&] {
        if (!std::exchange(opened, true))
            outputs.open(named);
    };
    if (s.o.values)
        named.linesTo(&out);
    r.started = true;
    try {
        r.decoded = DecodeLog(*log, named.values(), codes.codes(), s.lengths, [&](const TLogReply &reply) {
            open();
            // Codes before values: a CSV row carries the codes set with its reply.
            if (reply.HasCodes)
                codes.observe(reply.Parts, 0);   // a log keeps no time
            if (reply.HasRow)
                named.logged(*reply.Row, *reply.Carried);
            return !signals::stopRequested();
        });
    } catch (const RunRefused &) {
        throw;
    } catch (const std::system_error &e) {
        err << Me << s.o.from << ": " << e.what() << '\n';
        r.failed = true;
    } catch (const std::exception &e) {
        err << ErrorText(DisplayText(e.what())) << '\n';
        r.failed = true;
    }
    if (!r.decoded || r.decoded->Damage || !framesNoReply(*r.decoded))
        open();
    closeOutputs(r, outputs, codes, t0, out, err);
    return r;
}

// ---- Stage 6: sum up ------------------------------------------------------

// --codes: the codes set, one a line; 0 none, 1 some, 2 when a request that
// carries code bits got no answer (the codes read are still printed).
int sumUpCodes(const Session &s, const Outcome &r, std::ostream &out, std::ostream &err)
{
    printCodes(s.codes, r.codesSet, out);
    for (const auto &request : r.unanswered)
        err << Me << "no reply to " << requestText(request) << " held its codes: they are not known\n";
    if (!r.unanswered.empty())
        return ExitUsage;
    return r.codesSet.empty() ? ExitOk : ExitFailed;
}

// A log read back: damage ends it early and says where (status 1); failed
// exchanges it records are part of the drive, not a failure to decode.
// --codes: the codes set at the log's end, with the status of a run on the
// port, and 2 as well when the log is cut before any code was seen set.
int sumUpDecode(const Session &s, const Outcome &r, std::ostream &out, std::ostream &err)
{
    bool failed = r.failed;
    if (const std::optional<TLogSummary> &d = r.decoded) {
        err << Me << plural(static_cast<long long>(d->Entries), "exchange", "exchanges") << ", "
            << plural(static_cast<long long>(d->Failed), "error", "errors") << ", "
            << plural(static_cast<long long>(d->Rows), "row", "rows") << " of values decoded from " << s.o.from
            << ", " << Format("%.2f", r.seconds) << " s\n";
        if (framesNoReply(*d) && r.values.ReplyId == r.values.MessageId)
            err << Me << "no reply in the log frames with message ID " << Format("$%02X", r.values.ReplyId & 0xFF)
                << " and base length " << Format("$%02X", r.values.BaseLength)
                << " (the settings the log was written with: --id and --base)\n";
        else if (framesNoReply(*d))
            err << Me << "no reply in the log frames with reply ID " << Format("$%02X", r.values.ReplyId & 0xFF)
                << " and base length " << Format("$%02X", r.values.BaseLength)
                << " (the profile's ReplyID and BaseLength)\n";
        if (framesNoReply(*d) && !d->Damage) {
            err << Me << "nothing in " << s.o.from << " could be decoded; no file was written\n";
            return ExitUsage;
        }
        if (d->Damage) {
            err << Me << s.o.from << ": " << d->Damage->Text() << "\n"
                << Me << "decoded up to there; the rest of the log is not read\n";
            failed = true;
        } else if (d->Stopped) {
            err << Me << "stopped before the end of the log\n";
        }
    }
    if (!s.o.codes)
        return failed ? ExitFailed : ExitOk;
    const int status = sumUpCodes(s, r, out, err);
    return status == ExitOk && failed ? ExitUsage : status;
}

int sumUp(const Session &s, const Outcome &r, std::ostream &out, std::ostream &err)
{
    if (!r.started)
        return ExitUsage;
    if (s.o.mode == Mode::Decode)
        return sumUpDecode(s, r, out, err);
    err << Me << plural(r.stats.Exchanges, "exchange", "exchanges") << ", "
        << plural(r.stats.Errors, "error", "errors") << ", " << plural(r.stats.BytesReceived, "byte", "bytes")
        << " received, " << Format("%.2f", r.seconds) << " s\n";
    if (s.o.mode == Mode::Codes)
        return sumUpCodes(s, r, out, err);
    bool failed = r.failed;
    if (!s.o.image.empty() &&
        !writeImage(s.o, r.replies, r.stats, failed, macroFrames(*s.link.Macro, s.macroIndex), r.values, err))
        failed = true;
    return (r.stats.Errors > 0 || failed) ? ExitFailed : ExitOk;
}

}  // namespace

namespace {

int runStages(std::span<const char *const> args, std::ostream &out, std::ostream &err)
{
    Session s;
    try {
        if (const std::optional<int> done = readOptions(args, s, out, err))
            return *done;
        loadFiles(s, err);
        checkOutputs(s.o);   // stage 3, before anything is opened
        const signals::Guard signalGuard;
        const Outcome r = s.o.mode == Mode::Decode ? decodeLog(s, out, err) : runLive(s, out, err);
        return sumUp(s, r, out, err);
    } catch (const UsageError &e) {
        err << Me << e.what() << "\nTry brivano-run --help.\n";
    } catch (const RunRefused &e) {
        err << e.what();
    } catch (const ETextEncoding &e) {   // a profile or settings file saved as UTF-16
        err << Me << e.what() << '\n';
    }
    return ExitUsage;
}

}  // namespace

int run(std::span<const char *const> args, std::ostream &out, std::ostream &err)
{
    int status = runStages(args, out, err);
    // A full disk or a device that fails cuts the output anywhere, mid-line
    // too: never a success.  (A reader that has gone is a Stop.)
    out.flush();
    if (const int failure = outputFailure(out)) {
        err << Me << "cannot write the standard output: " << std::strerror(failure)
            << "; what it holds is cut short\n";
        status = std::max(status, ExitFailed);
    }
    return status;
}

}  // namespace brivano_run
