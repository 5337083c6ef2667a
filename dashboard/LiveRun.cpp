/*
 * Runs a profile's macro over the serial link on a thread of its own and hands decoded rows and
 * errors to the dashboard in batches. Begin prepares the link and decoder and starts the thread;
 * run() calls RunMacro, which reports through TView, and Push gathers the results until Take
 * collects them. Stop and recording requests are left as flags under Lock for the run to pick up
 * in Poll, so the log and CSV files are opened and closed from the run's side. Lock also guards
 * the pending batch, the link's health and the recorded place. A run must have ended before Begin
 * is called again.
 */
#include "LiveRun.h"

#include "PortAccess.h"
#include "ReplyParts.h"
#include "serlink.h"

#include <QDeadlineTimer>
#include <QTimer>

#include <cstring>
#include <stdexcept>

// The link object's window: the profile's and settings' values, and the
// boxes it would show kept as texts for the dashboard to show.
class TLiveRun::THost : public IAldlHost {
public:
    explicit THost(const TSetupValues &values) : V(values) {}
    std::string MsgIdText() override { return V.MsgId; }
    std::string BaseLenText() override { return V.BaseLen; }
    AldlPortSettings PortSettings() override { return V.PortSettings(); }
    // Keeps the latest text alone. run() and ApplyRecording read it after a failure to say why.
    void ShowMessage(const std::string &text) override { Said = text; }
    // Replacing an existing log was asked before the recording was.
    bool AskYesNo(const std::string &, const std::string &) override { return true; }
    std::string Said;

private:
    const TSetupValues &V;
};

class TLiveRun::TView : public IRunView {
public:
    // `stats` is the local of run() that RunMacro is given too, so the counters read here are
    // those of the run in progress.
    TView(TLiveRun &run, const RunStats &stats) : Run(run), Stats(stats) {}

    void Line(LineKind kind, std::string_view text) override
    {
        // A macro step's request is shown just before its exchange starts.
        if (kind == LineKind::Request)
            Run.SeenExchanges = Stats.Exchanges + 1;
        // Other kinds of line go no further. The text is copied before Push returns, so the view
        // need not outlive this call.
        if (kind == LineKind::Error)
            Run.Push([text](TBatch &b) { b.Errors.emplace_back(text); });
    }
    void Errors(int count) override
    {
        Run.SeenErrors = count;
        const double now = Run.Now();
        // 0 once, when the port has opened: from here on the rows are this run's.
        if (count == 0) {
            Run.Tell([now](TLinkState &l) { l.Opened(now); });
            Run.Push([](TBatch &b) { b.Opened = true; });
        } else {
            Run.Tell([now](TLinkState &l) { l.Failed(now); });
        }
    }
    void LinkLost(std::string_view why) override
    {
        Run.Tell([now = Run.Now(), why = std::string(why)](TLinkState &l) { l.PortLost(now, why); });
    }
    void LinkBack() override
    {
        Run.Tell([now = Run.Now()](TLinkState &l) { l.PortBack(now); });
    }
    void Poll() override
    {
        Run.SeenExchanges = Stats.Exchanges;
        bool stopping;
        std::chrono::steady_clock::time_point cutAt;
        {
            const std::lock_guard lock(Run.Lock);
            // Copied out so that the calls below, and ApplyRecording, which takes Lock itself, run
            // without it.
            stopping = Run.Stopping;
            cutAt = Run.CutAt;
        }
        // A Stop asked before the run took its level or opened the port (a
        // cut before the port opened was forgotten when it opened).
        if (stopping) {
            Run.Control.RequestStop();
            if (Run.CancelReads && std::chrono::steady_clock::now() >= cutAt)
                Run.CancelReads();
        }
        Run.ApplyRecording(*this);
    }
    void Pause(int ms) override { Run.PauseFor(ms); }
    void Clear() override {}
    void Passed(const TAldl &link) override
    {
        Run.SeenExchanges = Stats.Exchanges;
        // A row stands where its reply was read, however late it is handed on.
        const double at = Run.At(ReplyReadAt(link));
        Run.Tell([at](TLinkState &l) { l.Passed(at); });
        const std::optional<TReplyParts> parts = PassedReplyParts(link);
        if (!parts)
            return;   // a chatter packet answers no request
        TDecodedRow row;
        if (!Run.Decoder->Decode(at, parts->Mode, parts->Message, parts->Data, row))
            return;
        // Codes before values, as brivano-run: a CSV row carries the codes set with its reply.
        if (row.HasCodes)
            Run.CodesSet.Observe(Run.Decoder->Codes(), row.Mode, row.Message, row.Data, row.At);
        // Times in the file count from CsvStart: a reply read 1250 ms after it is written with
        // 1250. A row with codes but no values writes no line.
        if (Run.Csv.IsOpen() && row.HasValues) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(ReplyReadAt(link) - Run.CsvStart).count();
            // A file that lost rows must not go on as if it were whole.
            if (!Run.Csv.Write(CsvRow(ms, row.Values, Run.Decoder->Codes(), Run.CodesSet.SetNow())))
                throw std::runtime_error("Can't write CSV file " + Run.Csv.Path() + ": " +
                                         std::strerror(Run.Csv.Error()));
        }
        if (row.HasValues) {
            // RecordedPlace reads this count from outside the run. It grows after the CSV write,
            // so a row that failed to be written isn't counted.
            const std::lock_guard lock(Run.Lock);
            if (Run.Recorded)
                ++Run.Recorded->Rows;
        }
        // Moved away last, since the CSV line and the count above still need the row.
        Run.Push([&row](TBatch &b) { b.Rows.push_back(std::move(row)); });
    }

private:
    TLiveRun &Run;
    const RunStats &Stats;
};

// The uses of CancelReads test it first, so it may be replaced or left empty.
TLiveRun::TLiveRun(QObject *parent) : QThread(parent), CancelReads([] { ::scCancel(); }) {}

// A QThread must not be destroyed while it runs, so this waits for the end.
TLiveRun::~TLiveRun() { Finish(); }

void TLiveRun::Begin(TStart how)
{
    if (isRunning())
        throw std::logic_error("A live run is already under way");
    Params = std::move(how);
    const std::optional<int32_t> index = Params.Setup.FindMacro(Params.Macro);
    if (!index)
        throw std::runtime_error("The profile has no macro named \"" + Params.Macro + "\"");
    Host = std::make_unique<THost>(Params.Setup);
    Link = std::make_unique<TAldl>(Host.get(), Params.Api ? Params.Api : &RealSerialApi());
    Link->Radix = Params.Setup.Hex ? 16 : 10;
    Link->Macro->Compile(Params.Setup.Macros, Params.Setup.Words);
    MacroIndex = *index;
    // The values and codes are moved out of Params; from here on they are reached through the
    // decoder.
    Decoder = std::make_unique<TRowDecoder>(std::move(Params.Values), std::move(Params.Codes));
    CodesSet.Reset(Decoder->Codes());
    {
        const std::lock_guard lock(Lock);
        Pending = {};
        Signalled = false;
        Stopping = false;
        RecordingAsked.reset();
        // A recording wanted from the start takes the same path as a later one and is opened at
        // the run's first Poll.
        if (Params.Record)
            RecordingAsked.emplace(Params.Record);
    }
    SeenExchanges = 0;
    SeenErrors = 0;
    {
        const std::lock_guard lock(Lock);
        Health = TLinkState();
    }
    Started = std::chrono::steady_clock::now();
    // Numbers the run, so that a timer left by an earlier Stop can be told apart.
    ++Runs;
    start();
}

void TLiveRun::Stop()
{
    const auto grace = StopGrace(IntOrDefault(Params.Setup.Baud, 8192));
    {
        const std::lock_guard lock(Lock);
        // A second Stop changes nothing, so repeated calls can't push the cut further away.
        if (Stopping)
            return;
        Stopping = true;
        CutAt = std::chrono::steady_clock::now() + grace;
    }
    Control.RequestStop();
    Wake.notify_all();
    // Poll can't cut a read that is blocking the run, so a timer does it from outside once the
    // grace is over.
    if (isRunning())
        QTimer::singleShot(grace, this, [this, run = Runs] { CutReadsAfterGrace(run); });
}

void TLiveRun::CutReadsAfterGrace(int run)
{
    // If run 3 is stopped and run 4 begins within the grace, the timer of 3 finds 4 here and
    // leaves the new run's reads alone.
    if (run == Runs && isRunning() && CancelReads)
        CancelReads();
}

void TLiveRun::Finish()
{
    Stop();
    // Waiting blocks the caller's event loop, so the timer set by Stop may not fire; the cut is
    // made here instead. The second wait has no limit.
    if (!wait(QDeadlineTimer(StopGrace(IntOrDefault(Params.Setup.Baud, 8192))))) {
        if (CancelReads)
            CancelReads();
        wait();
    }
}

void TLiveRun::StartRecording(TRecording files)
{
    const std::lock_guard lock(Lock);
    // Replaces a request the run hasn't picked up yet, so the latest one counts.
    RecordingAsked.emplace(std::move(files));
}

void TLiveRun::EndRecording()
{
    const std::lock_guard lock(Lock);
    // An outer value holding nothing means "end the recording", while an empty RecordingAsked
    // means that nothing was asked.
    RecordingAsked.emplace(std::nullopt);
}

TLiveRun::TBatch TLiveRun::Take()
{
    const std::lock_guard lock(Lock);
    TBatch out;
    std::swap(out, Pending);
    // Lets the next Push signal again. Three pushes before a Take give one Arrived and one batch
    // with all three.
    Signalled = false;
    return out;
}

void TLiveRun::Push(const std::function<void(TBatch &)> &add)
{
    bool notify;
    {
        const std::lock_guard lock(Lock);
        // `add` runs under Lock, so it must not call anything that takes it.
        add(Pending);
        notify = !Signalled;
        Signalled = true;
    }
    // Sent after Lock is released, because a directly connected slot may call Take(), which needs
    // it.
    if (notify)
        emit Arrived();
}

double TLiveRun::Now() const { return At(std::chrono::steady_clock::now()); }

double TLiveRun::At(std::chrono::steady_clock::time_point t) const
{
    // A clock that was supplied replaces `t` altogether; otherwise the result is seconds since
    // Begin.
    if (Params.Clock)
        return Params.Clock();
    return std::chrono::duration<double>(t - Started).count();
}

std::optional<TLiveRun::TRecordedPlace> TLiveRun::RecordedPlace() const
{
    const std::lock_guard lock(Lock);
    // A recording with a CSV file alone has no place to report.
    if (!Recorded || Recorded->Trace.empty())
        return std::nullopt;
    TRecordedPlace place = *Recorded;
    place.Ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - RecordStart).count();
    return place;
}

TLinkState TLiveRun::LinkState() const
{
    const std::lock_guard lock(Lock);
    return Health;
}

void TLiveRun::Tell(const std::function<void(TLinkState &)> &change)
{
    const std::lock_guard lock(Lock);
    change(Health);
}

bool TLiveRun::PauseFor(int ms)
{
    std::unique_lock lock(Lock);
    // True after the full pause, false when Stop cut it short. A Stop made earlier ends it at
    // once.
    return !Wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return Stopping; });
}

void TLiveRun::ApplyRecording(TView &)
{
    std::optional<std::optional<TRecording>> asked;
    {
        const std::lock_guard lock(Lock);
        // The swap empties the request, so it is applied once and a newer one can be left
        // meanwhile.
        asked.swap(RecordingAsked);
    }
    if (!asked)
        return;
    const QString closing = CloseRecording();
    if (!*asked) {
        emit RecordingChanged(false, closing);
        return;
    }
    const TRecording &files = **asked;
    // Cleared so that a failed OpenLog isn't explained with an older message.
    Host->Said.clear();
    if (!files.Trace.empty() && !Link->OpenLog(files.Trace)) {
        emit RecordingChanged(false, QString::fromStdString(Host->Said));
        return;
    }
    if (!files.Csv.empty()) {
        const TCsvOpen opened = Csv.Open(files.Csv, true);
        if (opened != TCsvOpen::Ok || !Csv.Write(CsvHeader(Decoder->Values(), Decoder->Codes()))) {
            // The text is put together before Close, while the error is still that of the failed
            // open or write.
            const std::string why = "Can't write CSV file " + files.Csv + ": " + std::strerror(Csv.Error());
            Csv.Close();
            // Closes the trace log opened just above, so a failed start leaves no half of a
            // recording running.
            CloseRecording();
            emit RecordingChanged(false, QString::fromStdString(why));
            return;
        }
        CsvStart = std::chrono::steady_clock::now();
    }
    {
        const std::lock_guard lock(Lock);
        Recorded = TRecordedPlace{files.Trace, 0, 0};
        // With a CSV file both clocks share one zero, so the recorded place agrees with the times
        // in its rows.
        RecordStart = files.Csv.empty() ? std::chrono::steady_clock::now() : CsvStart;
    }
    IsRecording = true;
    emit RecordingChanged(true, QString());
}

QString TLiveRun::CloseRecording()
{
    QString error;
    // Caught here so that a log that fails to close doesn't keep the CSV file from being closed.
    try {
        Link->CloseLog();
    } catch (const std::exception &e) {
        error = QString::fromStdString(e.what());
    }
    // Close comes before the test of `error`, so the file is closed even when the log has failed;
    // the first error is the one kept.
    if (Csv.IsOpen() && !Csv.Close() && error.isEmpty())
        error = QString::fromStdString("Can't write CSV file " + Csv.Path() + ": " + std::strerror(Csv.Error()));
    IsRecording = false;
    {
        const std::lock_guard lock(Lock);
        Recorded.reset();
    }
    return error;
}

void TLiveRun::run()
{
    RunStats stats;
    TView view(*this, stats);
    bool opened = true;
    QString message;
    try {
        RunValues values = ReadRunValues(Params.Setup);
        values.CheckReply = ReplyLengthCheck(Params.Lengths);
        values.ReconnectMs = LiveReconnectMs;
        opened = RunMacro(*Link, view, Control, values, MacroIndex, {}, stats);
        // The link's own message comes first, with what is known of the device on a line below it.
        if (!opened) {
            std::string why = Host->Said;
            const std::string device = PortDeviceLine(IntOrDefault(Params.Setup.Port, 1), *Link->SerialFunctions(),
                                                      PortUser::Current());
            if (!device.empty())
                why += (why.empty() ? "" : "\n") + device;
            message = QString::fromStdString(why);
        }
    } catch (const std::exception &e) {
        // `opened` stays true here, so Ended passes false only when RunMacro itself returned
        // false.
        message = QString::fromStdString(e.what());
    }
    // Takes the final counts, which may have moved since the last Poll.
    SeenExchanges = stats.Exchanges;
    SeenErrors = stats.Errors;
    // The files are closed before Ended is sent, and a closing error is reported only if the run
    // had no message of its own.
    const QString closing = CloseRecording();
    if (message.isEmpty())
        message = closing;
    emit Ended(opened, message);
}
