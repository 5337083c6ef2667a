#include "cli.h"

#include "AldlRun.h"
#include "IniFile.h"
#include "extract.h"
#include "options.h"
#include "output_file.h"
#include "signals.h"
#include "value_outputs.h"
#include "views.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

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
    void ShowMessage(const std::string &text) override
    {
        err_ << DisplayText(text) << '\n';
        shown = true;
    }
    bool AskYesNo(const std::string &, const std::string &) override
    {
        asked = true;
        return replaceLog_;
    }
    bool shown = false;
    bool asked = false;

private:
    const TSetupValues &v_;
    std::ostream &err_;
    bool replaceLog_;
};

std::string plural(long long n, const char *one, const char *many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Colour only for a terminal that has not asked for none.
bool wantColour(const std::ostream &out)
{
    if (&out != &std::cout || !isatty(STDOUT_FILENO))
        return false;
    const char *noColour = std::getenv("NO_COLOR");
    if (noColour && *noColour)
        return false;
    const char *term = std::getenv("TERM");
    return !(term && std::string(term) == "dumb");
}

bool exists(const std::string &path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The macro's position in the window's list: the first name as typed, else
// the first equal ignoring case (the compiler's own rule for names).
std::optional<int32_t> findMacro(const TSetupValues &v, const std::string &name)
{
    const std::vector<std::string> names = v.MacroNames();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return static_cast<int32_t>(i);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (SameText(names[i], name))
            return static_cast<int32_t>(i);
    return std::nullopt;
}

std::string modeTitle(const Options &o, const TSetupValues &v)
{
    std::string what = o.mode == Mode::Chatter ? "chatter" : "macro " + o.macro;
    return "brivano-run  " + what + "  port " + (v.Port.empty() ? "1" : v.Port) + " at " + v.Baud + " baud";
}

}  // namespace

int run(std::span<const char *const> args, std::ostream &out, std::ostream &err)
{
    Options o;
    TSetupValues v;
    try {
        o = parseOptions(args);
        if (o.help) {
            out << o.helpText;
            return ExitOk;
        }
        if (o.version) {
            out << "brivano-run " BRIVANO_VERSION "\n";
            return ExitOk;
        }
        v.Load(TIniFile(o.profile), TIniFile(o.settings));
        applyOverrides(o, v);
        if (o.command)
            checkCommandText(*o.command);
        if (o.watch && (&out != &std::cout || !isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)))
            throw UsageError("--watch needs a terminal on standard input and output");
    } catch (const UsageError &e) {
        err << Me << e.what() << "\nTry brivano-run --help.\n";
        return ExitUsage;
    }

    int32_t macroIndex = -1;
    TAldl link(nullptr, &signals::trackedSerialApi());
    link.Radix = v.Hex ? 16 : 10;
    if (o.mode == Mode::Macro) {
        const auto found = findMacro(v, o.macro);
        if (!found) {
            std::string names;
            for (const std::string &n : v.MacroNames())
                names += (names.empty() ? "" : ", ") + n;
            err << Me << "the profile " << o.profile << " has no macro named \"" << o.macro << "\""
                << (names.empty() ? std::string(" (it has none)") : " (it has " + names + ")") << "\n";
            return ExitUsage;
        }
        macroIndex = *found;
        try {
            link.Macro->Compile(v.Macros, v.Words);
        } catch (const EMacro &e) {
            err << DisplayText(e.what()) << '\n';
            return ExitUsage;
        }
    }
    // A profile whose named values cannot be read does not run, whatever is asked.
    TValues named;
    try {
        named.Compile(ReadValueLines(TIniFile(o.profile)));
    } catch (const EValue &e) {
        err << DisplayText(e.what()) << '\n';
        return ExitUsage;
    }
    if (!o.csv.empty() && exists(o.csv) && !o.force) {
        err << Me << csvOpenError(o.csv, TCsvFile(), TCsvOpen::Exists) << "\n";
        return ExitUsage;
    }
    if (!o.image.empty() && exists(o.image) && !o.force) {
        err << Me << o.image << " already exists; --force replaces it\n";
        return ExitUsage;
    }

    ToolHost host(v, err, o.force);
    link.SetHost(&host);
    if (!o.log.empty() && !link.OpenLog(o.log)) {
        if (host.asked)
            err << Me << "the log " << o.log << " already exists; --force replaces it\n";
        return ExitUsage;
    }

    TCsvFile csv;
    if (!o.csv.empty()) {
        const TCsvOpen opened = csv.Open(o.csv, o.force);
        if (opened != TCsvOpen::Ok) {
            err << Me << csvOpenError(o.csv, csv, opened) << "\n";
            return ExitUsage;
        }
    }

    TRunControl control;
    RunStats stats;
    RunEnd end(control, stats, o.count, o.seconds);
    const RunValues values = ReadRunValues(v);
    const signals::Guard signalGuard;

    std::vector<std::uint8_t> replies;   // for --image: the replies as a .alb log holds them
    bool started = false;
    bool failed = false;   // an error no exchange counts
    const auto t0 = std::chrono::steady_clock::now();
    ValueOutputs valueOutputs(std::move(named), t0);
    try {
        std::unique_ptr<ToolView> view;
        if (o.watch) {
            auto watch = std::make_unique<WatchView>(end, modeTitle(o, v), link.Radix);
            if (!valueOutputs.values().Empty())
                watch->extraRows = [&valueOutputs](const WatchModel &, int cols) { return valueOutputs.watchRows(cols); };
            view = std::move(watch);
        } else {
            view = std::make_unique<LineView>(end, out, wantColour(out), o.quiet || o.values);
        }
        if (csv.IsOpen())
            valueOutputs.csvTo(&csv);
        if (o.values)
            valueOutputs.linesTo(&out);
        if (!valueOutputs.values().Empty())
            view->replyObservers.push_back([&valueOutputs](const TAldl &l) { valueOutputs.observe(l); });
        if (!o.image.empty())
            view->replyObservers.push_back([&replies](const TAldl &l) {
                replies.insert(replies.end(), l.ReplyBuf, l.ReplyBuf + std::min(l.ReplyLen, AldlBufSize));
            });
        switch (o.mode) {
        case Mode::Chatter:
            started = RunChatter(link, *view, control, values, stats);
            break;
        case Mode::Command:
            started = RunCommand(link, *view, control, values, o.command.value_or(v.Command), stats);
            break;
        case Mode::Macro:
            started = RunMacro(link, *view, control, values, macroIndex, [] { return true; }, stats);
            break;
        case Mode::None:
            break;
        }
    } catch (const std::exception &e) {
        // What the window shows in its error box; the view has given the terminal back.
        err << ErrorText(DisplayText(e.what())) << '\n';
        failed = true;
        started = stats.Exchanges > 0;
    }
    out.flush();
    if (!csv.Close()) {
        err << Me << "Can't write CSV file " << o.csv << ": " << std::strerror(csv.Error()) << '\n';
        failed = true;
    }
    try {
        link.CloseLog();
    } catch (const std::exception &e) {
        err << ErrorText(e.what()) << '\n';
        failed = true;
    }
    if (!started)
        return ExitUsage;

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    err << Me << plural(stats.Exchanges, "exchange", "exchanges") << ", " << plural(stats.Errors, "error", "errors")
        << ", " << plural(stats.BytesReceived, "byte", "bytes") << " received, " << Format("%.2f", seconds) << " s\n";

    if (!o.image.empty()) {
        try {
            if (stats.Errors > 0 || failed)
                throw alb2bin::LogError("a failed exchange leaves a gap");
            if (end.cut())
                throw alb2bin::LogError("the run was ended before the macro's end");
            alb2bin::Framing framing;
            framing.messageId = static_cast<std::uint8_t>(values.MessageId);
            framing.baseLength = static_cast<std::uint8_t>(values.BaseLength);
            framing.skipOtherModes = true;
            const alb2bin::Image image = alb2bin::extractImage(replies, framing);
            alb2bin::writeWholeFile(o.image, image.bytes, o.force, o.log);
            err << Me << plural(static_cast<long long>(image.bytes.size()), "byte", "bytes") << " written to "
                << o.image << "\n";
        } catch (const std::exception &e) {
            err << Me << o.image << ": " << e.what() << "\nNo image written.\n";
            failed = true;
        }
    }
    return (stats.Errors > 0 || failed) ? ExitFailed : ExitOk;
}

}  // namespace brivano_run
