#include "views.h"

#include "signals.h"
#include "watch_screen.h"

#include <cerrno>
#include <ctime>

namespace brivano_run {

namespace {

using Clock = std::chrono::steady_clock;

// At most 20 frames a second.
constexpr auto FrameTime = std::chrono::milliseconds(50);

}  // namespace

RunEnd::RunEnd(TRunControl &control, const RunStats &stats, std::optional<long long> count,
               std::optional<long long> seconds, const std::ostream *out)
    : control_(control), stats_(stats), count_(count),
      deadline_(seconds ? Clock::now() + std::chrono::seconds(*seconds) : Clock::time_point::max()), out_(out)
{
}

void RunEnd::check()
{
    if (const int skips = signals::skips(); skips != skipsSeen_) {
        skipsSeen_ = skips;
        skip();
    }
    const bool signalled = signals::stopRequested();
    const bool counted = count_ && stats_.Exchanges >= *count_;
    const bool late = Clock::now() >= deadline_;
    const bool outputGone = out_ && !*out_;
    if (signalled || counted || late || outputGone)
        quit();
}

void RunEnd::quit()
{
    if (control_.Running() && !control_.StopRequested())
        cut_ = true;
    control_.RequestStop();
}

void ToolView::Errors(int count)
{
    // 0 once, when the port has opened.
    if (count == 0 && !opened_) {
        opened_ = true;
        if (portOpened)
            portOpened();
    }
    end_.check();
}

void ToolView::Passed(const TAldl &link)
{
    for (const ReplyObserver &observe : replyObservers)
        observe(link);
    end_.check();
}

void ToolView::Pause(int ms)
{
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        end_.check();
        if (end_.stopRequested())
            return;   // the run ends after this step anyway
        const auto left = std::min(until, end_.deadline()) - Clock::now();
        if (left <= Clock::duration::zero())
            return;
        waitFor(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
    }
}

void ToolView::waitFor(int ms)
{
    // A signal ends the sleep early (EINTR); the caller looks again.
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    ::nanosleep(&t, nullptr);
}

const char *AnsiColour(LineKind kind)
{
    switch (kind) {
    case LineKind::Request:
    case LineKind::Send:
        return "\033[37m";   // silver
    case LineKind::Recv:
        return "\033[32m";   // green
    case LineKind::Error:
        return "\033[91m";   // red
    case LineKind::Detail:
        return "\033[31m";   // maroon
    case LineKind::Notice:
        return "\033[96m";   // aqua
    }
    return "";
}

void LineView::Line(LineKind kind, std::string_view text)
{
    // The line-limit notice is the pane's; a terminal keeps its scrollback.
    if (quiet_ || kind == LineKind::Notice)
        return;
    if (colour_)
        out_ << AnsiColour(kind) << text << "\033[0m\n";
    else
        out_ << text << '\n';
    // Line by line, also into a pipe: a log read by tail or tee stays live.
    out_.flush();
}

WatchView::WatchView(RunEnd &end, std::string title, int radix, bool macro) : ToolView(end)
{
    model_.title = std::move(title);
    model_.radix = radix;
    model_.canSkip = macro;
}

WatchView::~WatchView() = default;

void WatchView::Clear()
{
    if (!screen_) {
        // q and s as Ctrl+C and SIGUSR1 are: seen at once, even while the run
        // waits in a read (q then ends that read after the grace).
        screen_ = std::make_unique<WatchScreen>([](int k) {
            if (k == 'q' || k == 'Q')
                signals::requestStop();
            else if (k == 's' || k == 'S')
                signals::requestSkip();
            else
                return false;
            return true;
        });
        redraw(true);
    }
}

void WatchView::Line(LineKind kind, std::string_view text)
{
    if (kind == LineKind::Error)
        model_.lastError = std::string(text.substr(std::min<std::size_t>(text.size(), 7)));   // after "Error: "
}

void WatchView::Errors(int count)
{
    // 0 when the port has opened; then once after each failed exchange.
    if (count > 0) {
        ++model_.exchanges;
        link_.Failed(seconds(Clock::now()));
    } else {
        link_.Opened(seconds(Clock::now()));
    }
    model_.errors = count;
    dirty_ = true;
    ToolView::Errors(count);
}

void WatchView::Passed(const TAldl &link)
{
    // Exchanges show their data bytes; chatter packets have no framing to take off.
    if (link.HeadLen > 0)
        model_.reply(link.DataBuf, link.DataLen);
    else
        model_.reply(link.ReplyBuf, link.ReplyLen);
    ++model_.exchanges;
    link_.Passed(seconds(ReplyReadAt(link)));
    dirty_ = true;
    ToolView::Passed(link);
}

void WatchView::LinkLost(std::string_view why)
{
    link_.PortLost(seconds(Clock::now()), std::string(why));
    dirty_ = true;
}

void WatchView::LinkBack()
{
    link_.PortBack(seconds(Clock::now()));
    dirty_ = true;
}

double WatchView::seconds(Clock::time_point t) const { return std::chrono::duration<double>(t - start_).count(); }

bool WatchView::showLink(Clock::time_point now)
{
    const double t = seconds(now);
    std::string text;
    const TLinkState::TState state = link_.State(t);
    if (state == TLinkState::TState::Waiting)
        text = "waiting for a reply";
    else if (state == TLinkState::TState::Lost)
        text = "connection lost: " + link_.Why(t) + (link_.PortDown() ? "; reopening the port" : "");
    const bool lost = state == TLinkState::TState::Lost;
    if (text == model_.link && lost == model_.linkLost)
        return false;
    model_.link = std::move(text);
    model_.linkLost = lost;
    return true;
}

void WatchView::Poll()
{
    keys(0);
    redraw(false);
    ToolView::Poll();
}

void WatchView::waitFor(int ms)
{
    // Keys and frames while the run pauses.
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    do {
        redraw(false);
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
        keys(static_cast<int>(std::clamp<long long>(left, 0, 50)));
        end_.check();
    } while (Clock::now() < until && !end_.stopRequested());
}

void WatchView::keys(int timeoutMs)
{
    if (!screen_)
        return;
    // (q and s are taken by the screen's key thread, see Clear.)
    for (int k = screen_->key(timeoutMs); k != -1; k = screen_->key(0)) {
        if (k == 'm' || k == 'M')
            model_.showRange = !model_.showRange;
        dirty_ = true;
    }
}

void WatchView::redraw(bool force)
{
    if (!screen_)
        return;
    const auto now = Clock::now();
    // The rate falls to 0 and the link is lost while nothing comes: shown as time goes.
    const double rate = rate_.update(model_.exchanges, now);
    if (showLink(now) || rate != model_.perSecond)
        dirty_ = true;
    model_.perSecond = rate;
    if (!force && (!dirty_ || now - lastDraw_ < FrameTime))
        return;
    screen_->draw(renderWatch(model_, screen_->rows(), screen_->cols(), extraRows));
    lastDraw_ = now;
    dirty_ = false;
}

}  // namespace brivano_run
