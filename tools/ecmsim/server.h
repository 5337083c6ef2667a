// The module's main loop on the pseudo-terminal: reads requests, queues
// echoes, replies and chatter at the wire rate, or sends the counting
// stream, until a signal or the set duration ends the run.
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
    // Each data stream reply queued from now on gets a line in `recorder`.
    void record(Recorder* recorder) { recorder_ = recorder; }

private:
    void wait(Nanos deadline, bool wantWrite);
    void readInput(Bytes& into);
    void onClientsChanged(const PseudoTerminal::Change& change);
    void handleChunks(const std::vector<Chunk>& chunks, Nanos now);
    void writeDue(Nanos now);
    void writeThroughAdapter(Nanos now);
    void writeBytes(const Bytes& due, Nanos now);
    Nanos nextOutput() const;
    bool chatterDue(Nanos now) const;
    Nanos chatterAt() const;
    void refillStream(Nanos now);
    double engineSeconds(Nanos now) const;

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
};

}  // namespace ecmsim
