// The tool's views of a run: traffic lines on standard output, or the
// full-screen --watch; both end the run on signals, --count and --seconds.
#pragma once

#include "AldlRun.h"
#include "LinkHealth.h"
#include "watch_layout.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

namespace brivano_run {

// Called with the link after every passed exchange or chatter packet: the
// reply in ReplyBuf/ReplyLen, its data in DataBuf/DataLen.  Everything that
// uses replies' bytes (the image, the watch grid, named values) hangs here.
using ReplyObserver = std::function<void(const TAldl &link)>;

// When the run should end besides its own end: a signal, --count, --seconds,
// an output that can no longer be written (a closed pipe); and Skip.
class RunEnd {
public:
    // `out`: the traffic's stream, watched for a failed write; or none.
    RunEnd(TRunControl &control, const RunStats &stats, std::optional<long long> count,
           std::optional<long long> seconds, const std::ostream *out = nullptr);
    // Asks the run to stop when one of them has come; passes on a Skip signal.
    void check();
    // Asks the run to stop now.
    void quit();
    // The macro goes on with its next item.
    void skip() { control_.RequestSkip(); }
    // A signal or a limit ended the run (not the macro's own end).
    bool cut() const { return cut_; }
    bool stopRequested() const { return control_.StopRequested(); }
    std::chrono::steady_clock::time_point deadline() const { return deadline_; }

private:
    TRunControl &control_;
    const RunStats &stats_;
    std::optional<long long> count_;
    std::chrono::steady_clock::time_point deadline_;
    const std::ostream *out_;
    int skipsSeen_ = 0;
    bool cut_ = false;
};

class ToolView : public IRunView {
public:
    explicit ToolView(RunEnd &end) : end_(end) {}
    std::vector<ReplyObserver> replyObservers;
    // Called once when the port has opened, before the first exchange: the
    // outputs are created here, so that a run that does not start changes
    // no file.  May throw to end the run.
    std::function<void()> portOpened;

    void Errors(int count) override;
    void Poll() override { end_.check(); }
    void Pause(int ms) override;
    void Clear() override {}
    void Passed(const TAldl &link) override;

protected:
    // Waits up to `ms` for something the view reacts to; the default sleeps.
    virtual void waitFor(int ms);
    RunEnd &end_;

private:
    bool opened_ = false;
};

// Traffic lines, coloured as the pane colours them when asked.
class LineView : public ToolView {
public:
    LineView(RunEnd &end, std::ostream &out, bool colour, bool quiet)
        : ToolView(end), out_(out), colour_(colour), quiet_(quiet)
    {
    }
    void Line(LineKind kind, std::string_view text) override;

private:
    std::ostream &out_;
    bool colour_;
    bool quiet_;
};

// The ANSI colour of each kind of line: the pane's colours on a 16-colour terminal.
const char *AnsiColour(LineKind kind);

class WatchScreen;

// The full-screen byte grid.  The terminal is taken when the port has opened
// (the first Clear), so that anything said before stays readable.
class WatchView : public ToolView {
public:
    // `macro`: a macro runs, so the skip key is offered.
    WatchView(RunEnd &end, std::string title, int radix, bool macro);
    ~WatchView() override;
    void Line(LineKind kind, std::string_view text) override;
    void Errors(int count) override;
    void Poll() override;
    void Clear() override;
    void Passed(const TAldl &link) override;
    void LinkLost(std::string_view why) override;
    void LinkBack() override;
    // The hook for rows below the grid.
    ExtraRows extraRows;

protected:
    void waitFor(int ms) override;

private:
    void keys(int timeoutMs);
    void redraw(bool force);
    double seconds(std::chrono::steady_clock::time_point t) const;
    // The link's state into the model: true when what it says changed.
    bool showLink(std::chrono::steady_clock::time_point now);
    WatchModel model_;
    TLinkState link_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    RateMeter rate_;
    std::unique_ptr<WatchScreen> screen_;
    std::chrono::steady_clock::time_point lastDraw_{};
    bool dirty_ = true;
};

}  // namespace brivano_run
