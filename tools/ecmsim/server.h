// The module's main loop on the pseudo-terminal: reads requests, sends
// echoes, replies and chatter at the wire rate, or sends the counting
// stream, until a signal or the set duration ends the run. Like a real
// module it answers one request at a time: a request heard while a reply is
// pending or still on the wire is lost (echoed, as the wire carries it, but
// not answered).
#pragma once

#include "adapter_hold.h"
#include "frame.h"
#include "options.h"
#include "paced_queue.h"
#include "pty.h"
#include "record.h"
#include "responder.h"

#include <cstdint>
#include <optional>
#include <string>
#include <ostream>

namespace ecmsim {

// Monotonic clock in nanoseconds (CLOCK_MONOTONIC).
Nanos monotonicNow();

// Blocks SIGINT, SIGTERM and SIGHUP outside the waits and routes them to a
// stop request; ignores SIGPIPE. Call once, before any thread starts.
void installStopSignals();
bool stopRequested();

class Server {
public:
    Server(const Options& options, PseudoTerminal& pty, Responder& responder, std::ostream& log);

    // Runs until a stop signal or the duration; returns normally either way.
    void run();
    // After run: gives a client up to `limit` to read what was already written.
    void drain(Nanos limit);
    std::uint64_t sentBytes() const { return sent_; }
    // Requests with our ID heard while the module was answering another.
    std::uint64_t lostRequests() const { return lost_; }
    // Each data stream reply whose last byte goes onto the wire from now on
    // gets a line in `recorder`, written just before that byte is written.
    void record(Recorder* recorder) { recorder_ = recorder; }

private:
    void wait(Nanos deadline, bool wantWrite);
    void readInput(Bytes& into);
    void onClientsChanged(const PseudoTerminal::Change& change);
    void handleChunks(const std::vector<Chunk>& chunks, Nanos now);
    void logResponse(const Chunk& chunk, const Response& r);
    bool busy() const { return held_.has_value() || onWire_.has_value(); }
    void releaseHeld(Nanos now);
    void recordGoing(std::size_t count);
    void noteSent();
    void dropOutput();
    void writeDue(Nanos now);
    void writeThroughAdapter(Nanos now);
    void writeBytes(const Bytes& due, Nanos now);
    Nanos nextOutput() const;
    bool chatterDue(Nanos now) const;
    Nanos chatterAt() const;
    void refillStream(Nanos now);
    double engineSeconds(Nanos now) const;
    // --hybrid: the 160-baud list and the listening time after it.
    bool hybridSending() const { return options_.hybrid && !hybridLocked_; }
    bool hybridHears(Nanos now) const;
    void hybridSend(Nanos now);
    Nanos hybridNext() const;

    const Options& options_;
    PseudoTerminal& pty_;
    Responder& responder_;
    std::ostream& log_;
    FrameParser parser_;
    PacedQueue out_;
    std::optional<AdapterHold> adapter_;  // bytes off the wire, not yet handed on
    Nanos started_;
    Nanos gap_;
    Nanos turnaround_;
    Nanos chatterEvery_;
    Nanos lastInput_ = 0;
    Nanos lastWriteAt_ = 0;
    bool writeBlocked_ = false;
    std::uint64_t sent_ = 0;
    Recorder* recorder_ = nullptr;

    // A reply the module has made, waiting for the end of the echo, its
    // turnaround and any hold (late) before it goes onto the wire.
    struct Held {
        Bytes reply;
        Nanos releaseAt;
        double seconds;  // the engine's age when it was made
        std::uint64_t number;
        FaultSet faults;
        std::optional<std::string> record;
    };
    // The reply on the wire, until its last byte has left.
    struct OnWire {
        std::uint64_t endsAt;  // PacedQueue::left() once it has gone
        double seconds;
        FaultSet faults;
        std::optional<std::string> record;
        bool recorded = false;
    };
    // A hybrid ECM's list: the bytes its bits read as at 8192 baud, the
    // time of the first and the next to go; locked in at 8192 once a
    // request came in its listening time.
    Bytes hybridList_;
    Nanos hybridStart_ = 0;
    std::size_t hybridNextBit_ = 0;
    bool hybridLocked_ = false;
    std::optional<Held> held_;
    std::optional<OnWire> onWire_;
    std::uint64_t lost_ = 0;
};

}  // namespace ecmsim
