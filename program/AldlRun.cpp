#include "AldlRun.h"

#include "ReplyParts.h"

#include <algorithm>
#include <stdexcept>

namespace {

int32_t NonNegative(int32_t ms) { return ms < 0 ? 0 : ms; }

int32_t Read(int32_t count) { return count > 0 ? count : 0; }

// Counts the lines shown since the view was last emptied, for the line limit.
class CountedView {
public:
    explicit CountedView(IRunView &view) : View(view) {}
    void Line(LineKind kind, std::string_view text)
    {
        View.Line(kind, text);
        ++Count;
    }
    void Clear()
    {
        View.Clear();
        Count = 0;
    }
    // Live runs: beyond the limit the view starts again from one notice.
    void ApplyLineLimit()
    {
        if (Count > LineLimit) {
            Clear();
            Line(LineKind::Notice, Format("Info: %d lines reached, cleared display log", LineLimit));
        }
    }
    IRunView &View;
    int Count = 0;
};

// The port is closed and the sequencer's flag dropped on every way out.
struct PortGuard {
    TAldl &Link;
    ~PortGuard()
    {
        try {
            Link.ClosePort();
        } catch (...) {
        }
        Link.Macro->SkipRequested = false;
    }
};

// What the run does once the port is open: empty the view, reset the count.
bool Open(TAldl &link, CountedView &view, const RunValues &values)
{
    link.Hybrid = values.Hybrid;
    if (!link.OpenPort())
        return false;
    view.Clear();
    view.View.Errors(0);
    return true;
}

void CountFailure(CountedView &view, RunStats &stats)
{
    ++stats.Errors;
    view.View.Errors(stats.Errors);
}

// One exchange of the request in ReqBuf: the reply shown and logged, or the
// failure counted, shown with what had arrived, and logged.
void Exchange(TAldl &link, CountedView &view, const RunValues &values, RunStats &stats)
{
    ++stats.Exchanges;
    try {
        link.Transact(values.Echo, values.ReplyId, values.BaseLength);
        stats.BytesReceived += Read(link.EchoLen) + Read(link.ReplyLen);
        if (values.CheckReply) {
            const std::string wrong = values.CheckReply(link);
            if (!wrong.empty()) {
                // Counted once: the catch below adds the parts again.
                stats.BytesReceived -= Read(link.EchoLen) + Read(link.ReplyLen);
                throw EAldl(wrong);
            }
        }
        view.Line(LineKind::Recv, "Recv: " + link.RecvText());
        link.LogExchange();
        view.View.Passed(link);
    } catch (const EAldl &e) {
        stats.BytesReceived += Read(link.EchoLen) + Read(link.HeadLen) + Read(link.DataLen) + Read(link.CSumLen);
        const std::string message = e.what();
        CountFailure(view, stats);
        view.Line(LineKind::Error, "Error: " + message);
        link.LogError(message);
        view.Line(LineKind::Detail, "Echo: " + link.EchoText());
        view.Line(LineKind::Detail, "Head: " + link.HeadText());
        view.Line(LineKind::Detail, "Data: " + link.DataText());
        view.Line(LineKind::Detail, "CSum: " + link.CSumText());
    }
}

// After a failure of the port: closed, then opened again every
// values.ReconnectMs until it opens (true) or Stop (false).
bool Reconnect(TAldl &link, IRunView &view, TRunControl &control, const RunValues &values)
{
    const std::string why = link.SerialErrorText();
    link.ClosePort();
    view.LinkLost(why);
    while (!control.StopRequested()) {
        view.Pause(NonNegative(values.ReconnectMs));
        view.Poll();
        if (control.StopRequested())
            break;
        std::string message;
        if (link.OpenPortQuietly(message)) {
            view.LinkBack();
            return true;
        }
    }
    return false;
}

bool LostPort(const TAldl &link, const RunValues &values) { return link.PortFailed && values.ReconnectMs > 0; }

// Lets the sequencer go however the run ends.
struct Deselect {
    TAldl &Link;
    ~Deselect() { Link.EndMacro(); }
};

} // namespace

LineRgb LineColour(LineKind kind)
{
    switch (kind) {
    case LineKind::Request:
    case LineKind::Send:
        return {192, 192, 192};
    case LineKind::Recv:
        return {0, 128, 0};
    case LineKind::Error:
        return {255, 0, 0};
    case LineKind::Detail:
        return {128, 0, 0};
    case LineKind::Notice:
        return {0, 255, 255};
    }
    return {192, 192, 192};
}

RunValues ReadRunValues(bool echo, std::string_view msgId, std::string_view baseLen, std::string_view pktSize,
                        std::string_view wait, std::string_view replyId, bool hybrid)
{
    RunValues v;
    v.Echo = echo;
    v.MessageId = IntOrDefault(msgId, CheckMessageIdFallback);
    v.ReplyId = IntOrDefault(replyId, v.MessageId);
    v.Hybrid = hybrid;
    v.BaseLength = IntOrDefault(baseLen, CheckBaseLengthFallback);
    v.PacketSize = IntOrDefault(pktSize, PacketSizeFallback);
    v.WaitMs = IntOrDefault(wait, WaitFallback);
    return v;
}

RunValues ReadRunValues(const TSetupValues &setup)
{
    return ReadRunValues(setup.Echo, setup.MsgId, setup.BaseLen, setup.PktSize, setup.Wait, setup.ReplyId,
                         setup.Hybrid);
}

bool TRunControl::Running() const
{
    const std::lock_guard lock(Lock);
    return !Levels.empty();
}

int TRunControl::Depth() const
{
    const std::lock_guard lock(Lock);
    return static_cast<int>(Levels.size());
}

void TRunControl::RequestStop()
{
    const std::lock_guard lock(Lock);
    for (Level &l : Levels)
        l.Stop = true;
}

void TRunControl::RequestSkip()
{
    const std::lock_guard lock(Lock);
    if (!Levels.empty())
        Levels.back().Skip = true;
}

bool TRunControl::StopRequested() const
{
    const std::lock_guard lock(Lock);
    return !Levels.empty() && Levels.back().Stop;
}

bool TRunControl::SkipRequested() const
{
    const std::lock_guard lock(Lock);
    return !Levels.empty() && Levels.back().Skip;
}

void TRunControl::PassSkipTo(TMacro &macro)
{
    const std::lock_guard lock(Lock);
    if (!Levels.empty() && Levels.back().Skip) {
        Levels.back().Skip = false;
        macro.SkipRequested = true;
    }
}

TRunControl::Scope::Scope(TRunControl &control) : Control(control)
{
    const std::lock_guard lock(Control.Lock);
    Control.Levels.emplace_back();
}

TRunControl::Scope::~Scope()
{
    const std::lock_guard lock(Control.Lock);
    Control.Levels.pop_back();
}

std::chrono::milliseconds StopGrace(int32_t baud)
{
    constexpr long long ReplyBits = 259 * 12;
    // A Stop answered within 2 s feels answered; slower lines (300 baud:
    // 10 s for the longest reply) have their step cut instead.  2 s still
    // holds a whole 259-byte reply down to 1600 baud and a 64-byte memory
    // block down to 420.
    constexpr long long MostMs = 2000;
    const long long ms = baud > 0 ? (ReplyBits * 1000 + baud - 1) / baud : 0;
    return std::chrono::milliseconds(std::clamp(ms, 250LL, MostMs));
}

std::optional<uint8_t> PassedMessage(const TAldl &link)
{
    const std::optional<TReplyParts> parts = PassedReplyParts(link);
    return parts ? parts->Message : std::nullopt;
}

bool RunChatter(TAldl &link, IRunView &view, TRunControl &control, const RunValues &values, RunStats &stats)
{
    const TRunControl::Scope scope(control);
    const PortGuard guard{link};
    CountedView lines(view);
    if (!Open(link, lines, values))
        return false;
    while (!control.StopRequested()) {
        view.Poll();
        const int32_t packetSize = values.PacketSize;
        ReadChatter(link, packetSize);
        if (link.ReplyLen > 0) {
            ++stats.Exchanges;
            stats.BytesReceived += link.ReplyLen;
            lines.Line(LineKind::Recv, "Recv: " + link.RecvText());
            link.LogExchange();
            view.Passed(link);
        } else if (link.ReplyLen < 0) {
            ++stats.Exchanges;
            const std::string text = link.SerialErrorText();
            CountFailure(lines, stats);
            lines.Line(LineKind::Error, "Error: " + text);
            link.LogError(text);
            if (LostPort(link, values) && !Reconnect(link, view, control, values))
                break;
            view.Pause(IdlePassMs);
        } else if (packetSize <= 0) {
            view.Pause(IdlePassMs);
        }
        lines.ApplyLineLimit();
    }
    return true;
}

bool RunCommand(TAldl &link, IRunView &view, TRunControl &control, const RunValues &values,
                std::string_view command, RunStats &stats)
{
    const TRunControl::Scope scope(control);
    const PortGuard guard{link};
    CountedView lines(view);
    if (!Open(link, lines, values))
        return false;
    // A list that does not fit is refused whole (EByteList): a cut command must never go out.
    link.ReqLen = TAldl::TextToBytes(command, link.ReqBuf, AldlBufSize);
    lines.Line(LineKind::Send, "Send: " + link.SentText());
    Exchange(link, lines, values, stats);
    return true;
}

bool RunMacro(TAldl &link, IRunView &view, TRunControl &control, const RunValues &values, int32_t index,
              const std::function<bool()> &compile, RunStats &stats)
{
    const TRunControl::Scope scope(control);
    const PortGuard guard{link};
    CountedView lines(view);
    if (!Open(link, lines, values))
        return false;
    if (compile && !compile())
        return false;
    link.SelectMacro(index);
    const Deselect deselect{link};

    link.ReqLen = link.FirstFrame(link.ReqBuf);
    while (!control.StopRequested() && link.ReqLen > 0) {
        view.Poll();
        link.ReqLen = TAldl::AddChecksum(link.ReqBuf, link.ReqLen);
        lines.Line(LineKind::Request, link.SentText());
        Exchange(link, lines, values, stats);
        lines.ApplyLineLimit();
        if (LostPort(link, values) && !Reconnect(link, view, control, values))
            break;
        view.Pause(NonNegative(values.WaitMs));
        control.PassSkipTo(*link.Macro);
        link.ReqLen = link.NextFrame(link.ReqBuf);
    }
    stats.MacroEnded = link.ReqLen <= 0;
    return true;
}

void DryRun(TAldl &link, IRunView &view, TRunControl &control, const RunValues &values, int32_t index)
{
    const TRunControl::Scope scope(control);
    CountedView lines(view);
    lines.Clear();
    link.SelectMacro(index);
    const Deselect deselect{link};
    struct DropSkip {
        TMacro &Macro;
        ~DropSkip() { Macro.SkipRequested = false; }
    } dropSkip{*link.Macro};

    // The run's own frame: a dry run leaves the link's request as it was.
    // Its item and iteration are read as soon as it is built: a run started
    // from Poll takes the one sequencer over.  Widened so that an endless
    // item's count cannot overflow on the way.
    uint8_t frame[AldlBufSize] = {};
    long long item = 0;
    long long iter = 0;
    const auto built = [&](int32_t count) {
        item = static_cast<long long>(link.Macro->CurItem) + 1;
        iter = static_cast<long long>(link.Macro->CurIter) + 1;
        return count;
    };
    int32_t n = built(link.FirstFrame(frame));
    while (!control.StopRequested() && n > 0) {
        view.Poll();
        if (n >= AldlBufSize)
            throw std::length_error("Frame too long for its checksum");
        n = TAldl::AddChecksum(frame, n);
        const std::string heading = Format("Item:%-2lld Iter:%-3lld ", item, iter);
        lines.Line(LineKind::Request, heading + link.BytesToText(frame, n));
        if (lines.Count > LineLimit)
            lines.Clear();
        view.Pause(NonNegative(values.WaitMs));
        control.PassSkipTo(*link.Macro);
        n = built(link.NextFrame(frame));
    }
}
