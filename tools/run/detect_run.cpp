/*
 * Finds out which stream profiles fit the module on the port, by asking with each planned request
 * and reporting what was heard. Settings and plan come first, so a refusal there happens before
 * the port is used. What each request heard goes to standard error and the fitting streams to
 * `out`, which keeps that output usable on its own.
 */
#include "streams_cli.h"

#include "AldlRun.h"
#include "Detect.h"
#include "IniFile.h"
#include "PortAccess.h"
#include "SetupValues.h"
#include "cli.h"
#include "signals.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace brivano_run {

namespace {

constexpr const char *Me = "brivano-run: ";

// The port settings: the settings file as a run reads it, with the options.
TSetupValues portSettings(const Options &o)
{
    // Only a settings file named in the options must be readable; otherwise the path is loaded
    // without this check.
    if (o.settingsNamed && !std::ifstream(o.settings))
        throw RunRefused(Me + std::string("cannot read the settings ") + o.settings + ": " + std::strerror(errno) +
                         "\n");
    TSetupValues v;
    // No profile: a detection asks every stream with its own framing.
    v.Load(TIniFile(std::string()), TIniFile(o.settings));
    // Applied after Load, so that the options win over the file.
    applyOverrides(o, v);
    return v;
}

// What one request heard, for standard error.
std::string heardLine(const TDetectPlan &plan, const TDetectHeard &h)
{
    std::string line = AskText(plan.Asks[h.Ask]) + ": ";
    if (!h.Asked)
        return line + "not asked, its streams' first request got no reply (" + h.Error + ")";
    // A reply can show its id and still fail, so the id is printed before the error: "reply from
    // $F4, length $57 (...)".
    if (h.ReplyId)
        line += Format("reply from $%02X, length $%02X", *h.ReplyId, h.Length.value_or(0));
    if (!h.Replied)
        return line + (h.ReplyId ? " (" : "no reply (") + h.Error + ")";
    if (h.Fits.empty())
        return line + ", which no stream states";
    line += ": ";
    for (std::size_t i = 0; i < h.Fits.size(); ++i)
        line += (i ? ", " : "") + plan.Streams[h.Fits[i]].Stream.Name;
    return line;
}

}  // namespace

int detectStreams(const Options &o, std::ostream &out, std::ostream &err)
{
    const TSetupValues v = portSettings(o);
    const std::vector<TStreamProfile> streams = ListStreams();
    if (streams.empty())
        throw RunRefused(Me + std::string("no stream profiles found (they are installed in "
                                          "<prefix>/share/brivano/streams)\n"));
    const TDetectPlan plan = PlanDetection(streams);
    // Printed before the refusal below, so the reasons are seen even when nothing is left to ask.
    for (const std::string &note : plan.Notes)
        err << Me << "not asked for: " << note << '\n';
    if (plan.Asks.empty())
        throw RunRefused(Me + std::string("no stream profile can be asked for\n"));

    const signals::Guard signalGuard;
    TDetectLink how;
    how.Port = v.PortSettings();
    how.Echo = v.Echo;
    how.Api = &signals::trackedSerialApi();
    how.StopRequested = [] { return signals::stopRequested(); };
    // Declared outside the block so the result outlives the watchdog, which ends before anything
    // is printed.
    TDetectResult r;
    {
        // A stop cuts a read that waits on long time-outs.
        const signals::ReadWatchdog watchdog(std::chrono::steady_clock::time_point::max(),
                                             StopGrace(IntOrDefault(v.Baud, 8192)));
        r = Detect(plan, how);
    }
    if (!r.Opened) {
        err << DisplayText(r.PortError) << '\n';
        const std::string line =
            PortDeviceLine(IntOrDefault(v.Port, 1), signals::trackedSerialApi(), PortUser::Current());
        if (!line.empty())
            err << line << '\n';
        return ExitUsage;
    }
    for (const TDetectHeard &h : r.Heard)
        err << Me << heardLine(plan, h) << '\n';
    printFits(r.Fits, out);
    out.flush();
    // A port that fails midway with nothing found ends with 2, not 1. Fits found before the
    // failure still count and lead to ExitOk.
    if (!r.PortError.empty() && r.Fits.empty()) {
        err << Me << r.Why(plan) << '\n';
        return ExitUsage;
    }
    if (r.Fits.empty()) {
        err << Me << "no stream profile fits: " << r.Why(plan) << '\n';
        return ExitFailed;
    }
    // Reached only with at least one fit, so a stopped detection still returns ExitOk, with this
    // warning that the list may be short.
    if (r.Stopped)
        err << Me << "stopped before every request was made: more streams may fit\n";
    return ExitOk;
}

}  // namespace brivano_run
