#pragma once
// A live run of the dashboard on a thread of its own: the shared runner makes
// the exchanges there, so the window stays free while a read waits.  The
// window only ever asks (Stop, start or end a recording) and takes what has
// come (rows, error lines, the link's state); it never touches the port or
// the link object.  A port that fails (an adapter pulled out) is opened again
// every LiveReconnectMs until it opens or Stop.
//
//   TLiveRun run;
//   connect(&run, &TLiveRun::Arrived, ...);   // then run.Take()
//   run.Begin(std::move(start));             // throws EMacro for a macro that does not compile
//   run.Stop();                              // the step in progress may finish; a read
//                                            // still waiting after StopGrace is cut short

#include "AldlRun.h"
#include "DecodedRow.h"
#include "LinkHealth.h"
#include "ReplyLengths.h"
#include "SetupValues.h"
#include "ValueOutput.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct TRecording {
    std::string Trace;   // the .alt trace, as the window's log writes it
    std::string Csv;     // the values, one row a reply, as brivano-run writes them
};

class TLiveRun : public QThread {
    Q_OBJECT
public:
    struct TStart {
        TSetupValues Setup;        // profile and settings as read
        std::string Macro;         // the macro that runs
        TValues Values;            // the profile's named values
        TCodes Codes;              // and trouble codes
        TReplyLengths Lengths;     // and reply lengths: a reply of another is a failed exchange
        std::optional<TRecording> Record;   // record from the first exchange
        const SerialApi *Api = nullptr;     // none: the serial library
        // Where the rows stand: seconds since the run started unless given.
        std::function<double()> Clock;
    };

    explicit TLiveRun(QObject *parent = nullptr);
    ~TLiveRun() override;   // stops the run and waits for its end

    // Compiles the macros and starts the thread.  Throws EMacro (the
    // compiler's message) or std::runtime_error (no such macro) and starts
    // nothing.
    void Begin(TStart how);
    // The run ends after its current exchange: a pause ends at once, and a
    // read still waiting StopGrace after the Stop is cut short.  Returns at
    // once; call from the thread that made the object.
    void Stop();
    // Stop, and wait for the end (the window closing).
    void Finish();
    // A recording starts (or ends) before the next exchange.  Existing
    // files are replaced: the caller has asked.
    void StartRecording(TRecording files);
    void EndRecording();

    // What has come since the last Take.
    struct TBatch {
        bool Opened = false;   // the port opened: the rows are the new run's
        std::vector<TDecodedRow> Rows;
        std::vector<std::string> Errors;   // failure lines, "Error: " and the message
    };
    TBatch Take();

    // Exchanges made, the one under way included; failed ones.
    int Exchanges() const { return SeenExchanges.load(); }
    int Failures() const { return SeenErrors.load(); }
    bool Recording() const { return IsRecording.load(); }
    // How the link stands, on the rows' time line (see Now).
    TLinkState LinkState() const;
    // Where a row read now would stand: seconds since Begin, or the clock given.
    double Now() const;

    // Where a mark set now falls in the recording: its trace, the rows of
    // values recorded so far and the milliseconds since it began (its CSV's
    // clock); none while nothing is recorded.
    struct TRecordedPlace {
        std::string Trace;
        std::size_t Rows = 0;
        int64_t Ms = 0;
    };
    std::optional<TRecordedPlace> RecordedPlace() const;

    // Where the macros and values were read from (for a view's title).
    const TValues &Values() const { return Decoder->Values(); }

    // The function that ends a read waiting in the serial library (any
    // thread): scCancel by default.
    std::function<void()> CancelReads;

signals:
    // Something to Take; one signal until it is taken.
    void Arrived();
    // A recording began (empty error) or ended; a failure's text otherwise.
    void RecordingChanged(bool on, const QString &error);
    // The run is over: `opened` false when the port did not open; `message`
    // says why the run ended when anything but Stop ended it.
    void Ended(bool opened, const QString &message);

protected:
    void run() override;

private:
    class TView;
    class THost;
    void Push(const std::function<void(TBatch &)> &add);
    void ApplyRecording(TView &view);
    QString CloseRecording();   // the error of a close that failed
    bool PauseFor(int ms);      // false when Stop ended it
    // Where a reply read at `t` stands on the rows' time line.
    double At(std::chrono::steady_clock::time_point t) const;
    void Tell(const std::function<void(TLinkState &)> &change);
    void CutReadsAfterGrace(int run);

    std::unique_ptr<TAldl> Link;
    std::unique_ptr<THost> Host;
    std::unique_ptr<TRowDecoder> Decoder;
    TStart Params;
    int32_t MacroIndex = -1;
    int Runs = 0;   // Begin counts them: a cut meant for one run never reaches the next
    TRunControl Control;
    TCsvFile Csv;
    TCodeTrack CodesSet;   // the run's codes, for the CSV's last column
    std::chrono::steady_clock::time_point Started;
    std::chrono::steady_clock::time_point CsvStart;

    mutable std::mutex Lock;   // guards everything below
    std::condition_variable Wake;
    TBatch Pending;
    TLinkState Health;
    bool Signalled = false;
    bool Stopping = false;
    std::chrono::steady_clock::time_point CutAt;   // when a read still waiting is cut
    std::optional<std::optional<TRecording>> RecordingAsked;   // set: start (a value) or end (none)
    std::optional<TRecordedPlace> Recorded;   // the recording under way, the time it began
    std::chrono::steady_clock::time_point RecordStart;

    std::atomic<int> SeenExchanges{0};
    std::atomic<int> SeenErrors{0};
    std::atomic<bool> IsRecording{false};
};
