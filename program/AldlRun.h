#pragma once
// The live runner's steps, shared by every front end (the setup window, the
// terminal tool): open the port, make each exchange, show it as lines, log it,
// count failures, keep the line limit, pause, and close the port on every way
// out.  A front end implements IRunView and steers the run through a
// TRunControl; the link object reports port and log failures through its host.
//
//   struct Pane : IRunView { ... };          // lines, counter, events, sleep
//   TRunControl control;                     // one per front end; Stop/Skip
//   RunStats stats;                          // filled as the run goes
//   RunValues values = ReadRunValues(setup); // once per run
//   if (!RunMacro(link, pane, control, values, index, compile, stats))
//       ...                                  // did not start; the host said why
//
// Stop and Skip only set flags (from Poll, a button, a signal); the run sees
// them at its next pass, as the window always has.  Exceptions other than a
// failed exchange (a log that cannot be written, a command too long) leave the
// run at once, with the port closed and the sequencer let go.

#include "Aldl.h"
#include "SetupValues.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Beyond this many lines the view starts again (live runs: from one notice).
constexpr int LineLimit = 1024;
// An idle chatter pass (no packet size) or a failed read waits this long, so
// that the loop does not spin a core while it waits for Stop.
constexpr int IdlePassMs = 20;

// A packet size or wait that is no number (for the message ID and base length
// see the two pairs of fallbacks in Aldl.h).
constexpr int32_t PacketSizeFallback = 1;
constexpr int32_t WaitFallback = 0;

enum class LineKind {
    Request,   // a macro step's request (or a dry run's frame), no label
    Send,      // "Send: " and a command's request
    Recv,      // "Recv: " and a reply or chatter packet
    Error,     // "Error: " and the message
    Detail,    // "Echo: ", "Head: ", "Data: ", "CSum: " of a failed exchange
    Notice,    // the line-limit notice
};

struct LineRgb {
    uint8_t R, G, B;
};
// The pane's colour of each kind of line (silver, silver, green, red, maroon, aqua).
LineRgb LineColour(LineKind kind);

// What a front end gives a run.
class IRunView {
public:
    virtual ~IRunView() = default;
    // One line, in order (window: a pane line in the kind's colour; terminal: stdout).
    virtual void Line(LineKind kind, std::string_view text) = 0;
    // The run's failure count: 0 when the run has opened the port (hide the
    // counter), then after each failure.
    virtual void Errors(int count) = 0;
    // Once at the start of every chatter, macro and dry-run pass (window:
    // process events; terminal: signals and keys).  May call RequestStop/RequestSkip.
    virtual void Poll() = 0;
    // Sleeps; ms is never negative.
    virtual void Pause(int ms) = 0;
    // Empties the view: at the start of a run that opened the port, and at the line limit.
    virtual void Clear() = 0;
    // Each passed exchange or chatter packet, after it is shown and logged:
    // the reply is in link.ReplyBuf/ReplyLen, its data in DataBuf/DataLen
    // (chatter: the packet in ReplyBuf only).  For views that use the bytes.
    virtual void Passed(const TAldl &link) { (void)link; }
    // With RunValues::ReconnectMs: the port failed and is closed (why: the
    // library's text), and later open again.
    virtual void LinkLost(std::string_view why) { (void)why; }
    virtual void LinkBack() {}
};

// The run's values, parsed once per run.  PacketSize and WaitMs are read anew
// at every pass, after Poll: a front end whose fields can change during a run
// may update them there.
struct RunValues {
    bool Echo = true;
    int32_t MessageId = CheckMessageIdFallback;
    // The message ID the module's replies carry: MessageId unless the
    // profile's ReplyID names another.
    int32_t ReplyId = CheckMessageIdFallback;
    // The module is a 160/8192-baud hybrid ECM (TAldl::Hybrid).
    bool Hybrid = false;
    int32_t BaseLength = CheckBaseLengthFallback;
    int32_t PacketSize = PacketSizeFallback;
    int32_t WaitMs = WaitFallback;
    // What a front end knows of the replies beyond the exchange's own checks
    // (a stream's reply length for each message): a text says what is wrong
    // with a passed reply, which then counts as a failed exchange and is
    // neither shown as received nor handed to Passed.  Empty: taken.
    std::function<std::string(const TAldl &)> CheckReply;
    // After a failure of the port itself (an adapter pulled out, the module's
    // far end gone) the port is closed and opened again this often, quietly,
    // until it opens or Stop.  0: exchanges go on failing one by one.
    int32_t ReconnectMs = 0;
};

// The field texts read by the runner's fallbacks; an empty (or unreadable)
// reply ID is the message ID's.
RunValues ReadRunValues(bool echo, std::string_view msgId, std::string_view baseLen, std::string_view pktSize,
                        std::string_view wait, std::string_view replyId = {}, bool hybrid = false);
RunValues ReadRunValues(const TSetupValues &setup);

// Counted as the run goes, so that they hold even when an exception ends it.
struct RunStats {
    int Exchanges = 0;           // exchanges made, chatter packets and failed reads
    int Errors = 0;              // of those, failed
    int64_t BytesReceived = 0;   // every byte read from the port, echoes included
    bool MacroEnded = false;     // the macro ran out of frames (nothing stopped it first)
};

// Stop and Skip for the runs in progress, innermost last.  A run takes a level
// for its whole length, from before the port opens until it is closed; a new
// level starts with neither flag set, so a Stop pending for an outer run is
// not seen by an inner one and is still there when the inner one ends.
//
// A front end that runs the exchanges on a thread of their own may ask for
// Stop and Skip, and read the flags, from any thread: every member locks.
class TRunControl {
public:
    bool Running() const;
    int Depth() const;
    // Every run in progress ends after its current pass.  Nothing when idle.
    void RequestStop();
    // The innermost run's macro goes on with its next item after the frame
    // already built.  Nothing when idle; dropped with a run that has no macro.
    void RequestSkip();
    // The innermost run's flags.
    bool StopRequested() const;
    bool SkipRequested() const;

    // A run's level, taken for its lifetime.
    class Scope {
    public:
        explicit Scope(TRunControl &control);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        TRunControl &Control;
    };

    // Hands a pending Skip of the innermost run to the sequencer (just before
    // it builds the next frame) and clears it.
    void PassSkipTo(TMacro &macro);

private:
    struct Level {
        bool Stop = false;
        bool Skip = false;
    };
    mutable std::mutex Lock;
    std::vector<Level> Levels;
};

// The message of the request a passed exchange answered (see
// ReplyMessage.h), for IRunView::Passed: none for a chatter packet and for a
// request that carries no data.
std::optional<uint8_t> PassedMessage(const TAldl &link);

// How long a Stop lets the step in progress finish before a front end cuts
// its read short (scCancel): a whole reply (259 bytes of 12 bits at most) at
// `baud`, never less than a quarter second and never more than 2 s (a slow
// line's step is cut rather than a Stop kept waiting).  A step that ends
// within it is not cut, so a Stop leaves no failed exchange behind it.
std::chrono::milliseconds StopGrace(int32_t baud);

// Chatter until Stop: packets of values.PacketSize bytes shown and logged,
// failed reads counted.  False when the port did not open.
bool RunChatter(TAldl &link, IRunView &view, TRunControl &control, const RunValues &values, RunStats &stats);

// One exchange of the typed byte list, sent as typed (no checksum added).  A
// list longer than the request buffer throws EByteList before anything is sent.
bool RunCommand(TAldl &link, IRunView &view, TRunControl &control, const RunValues &values,
                std::string_view command, RunStats &stats);

// The macro at `index` (-1: none), step by step until exhausted or Stop.
// `compile` runs once the port is open and the view emptied; when it gives
// false (it has reported why) nothing is sent and the run gives false.
bool RunMacro(TAldl &link, IRunView &view, TRunControl &control, const RunValues &values, int32_t index,
              const std::function<bool()> &compile, RunStats &stats);

// Every frame of the macro at `index` as the live run would send it, with its
// item and iteration, without the port.  The macros must be compiled.  The
// link's request is left as it was; lines beyond the limit empty the view.
void DryRun(TAldl &link, IRunView &view, TRunControl &control, const RunValues &values, int32_t index);
