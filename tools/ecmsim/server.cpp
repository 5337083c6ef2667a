#include "server.h"

#include "engine_model.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace ecmsim {

namespace {

constexpr Nanos Millisecond = 1'000'000;
// The last stretch to a byte's slot is slept with clock_nanosleep to the
// absolute slot; before that the loop waits in ppoll, so that it still sees
// clients come and go, and stop signals, while a reply trickles out.
constexpr Nanos FinalSleep = 200'000;
// At high rates several bytes share a write; none goes before its slot.
constexpr Nanos MinWake = Millisecond / 2;

// A writer held up longer than a byte (at high rates, two wake-ups) goes on
// from where it is: the wire carries no burst to catch up.
Nanos maxLag(Nanos byteTime)
{
    return std::max(byteTime, 2 * MinWake);
}
// A hybrid ECM's 160-baud list: a sync character (nine ones) and 25 words,
// each a zero start bit and eight bits, 6.25 ms a bit; then it listens.
constexpr Nanos HybridBitTime = 6'250'000;
constexpr std::size_t HybridWords = 25;
constexpr Nanos HybridListenTime = 50 * 1'000'000;
// A 160-baud bit is a low pulse: 0.2-1.4 ms for a zero, 2.4-5.7 ms for a
// one. An 8192-baud UART reads a zero's as a start bit and some zero bits
// ($F0 here) and a one's, longer than a whole frame, as a break ($00).
constexpr std::uint8_t HybridZero = 0xF0;
constexpr std::uint8_t HybridOne = 0x00;

// The list's bytes at 8192 baud: its words from the engine (mode word,
// PROM ID, IAC, coolant, speed, EGR, rpm / 25), the rest zero.
Bytes hybridList(const EngineState& engine)
{
    std::uint8_t words[HybridWords] = {};
    words[1] = 0x12;
    words[2] = 0x34;
    words[4] = static_cast<std::uint8_t>(std::clamp((engine.coolantC + 40) * 256 / 192, 0.0, 255.0));
    words[5] = static_cast<std::uint8_t>(std::clamp(engine.speedKmh / 1.609344, 0.0, 255.0));
    words[7] = static_cast<std::uint8_t>(std::clamp(engine.rpm / 25, 0.0, 255.0));
    Bytes bits(9, HybridOne);
    for (std::uint8_t w : words) {
        bits.push_back(HybridZero);
        for (int b = 7; b >= 0; --b)
            bits.push_back(((w >> b) & 1) ? HybridOne : HybridZero);
    }
    return bits;
}

// The stream keeps this much queued so that each chunk follows the last
// without a gap in the schedule.
constexpr std::size_t StreamAhead = 256;
constexpr std::size_t MaxReadPerPass = 65536;

volatile sig_atomic_t stopSignals = 0;
sigset_t waitMask;  // the mask during waits: stop signals let through

void onStopSignal(int)
{
    stopSignals = stopSignals + 1;
}

Nanos fromMilliseconds(double ms)
{
    return static_cast<Nanos>(std::llround(ms * 1e6));
}

timespec toTimespec(Nanos ns)
{
    return {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

}  // namespace

Nanos monotonicNow()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<Nanos>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void installStopSignals()
{
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    // Delivered only inside ppoll, so a stop can never slip in between the
    // check of the flag and the wait.
    sigset_t block;
    sigemptyset(&block);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&block, sig);
    ::sigprocmask(SIG_BLOCK, &block, &waitMask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigdelset(&waitMask, sig);
}

bool stopRequested()
{
    return stopSignals > 0;
}

Server::Server(const Options& options, PseudoTerminal& pty, Responder& responder, std::ostream& log)
    : options_(options), pty_(pty), responder_(responder), log_(log), parser_(options.base),
      out_(byteTimeNanos(options.baud), maxLag(byteTimeNanos(options.baud))), started_(monotonicNow()), gap_(fromMilliseconds(options.gapMs)),
      turnaround_(fromMilliseconds(options.turnaroundMs)), chatterEvery_(fromMilliseconds(options.chatterMs))
{
    // The default 50 us of timer slack would blur the byte slots at high rates.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    // The gap must outlast a byte at slow rates.
    gap_ = std::max(gap_, 2 * out_.byteTime());
    if (options.adapterLatencyMs > 0)
        adapter_.emplace(fromMilliseconds(options.adapterLatencyMs));
    if (options.hybrid) {
        hybridStart_ = started_;
        hybridList_ = hybridList(engineAt(0));
    }
}

double Server::engineSeconds(Nanos now) const
{
    return static_cast<double>(now - started_) / 1e9;
}

void Server::run()
{
    const Nanos end = options_.durationS > 0 ? started_ + fromMilliseconds(options_.durationS * 1000) : Never;
    Bytes input;
    std::vector<Chunk> chunks;
    while (!stopRequested()) {
        Nanos now = monotonicNow();
        if (now >= end)
            break;

        // Bytes first, events after: the open of whichever client wrote the
        // bytes is then known, and a close seen now came before them.
        input.clear();
        readInput(input);
        onClientsChanged(pty_.readEvents());
        now = monotonicNow();

        if (!input.empty() && pty_.clients() > 0 && !options_.flood && hybridSending() && !hybridHears(now)) {
            // Sending at 160 baud the module hears nothing; the wire carries the bytes back.
            lastInput_ = now;
            parser_.reset();
            if (options_.echo)
                out_.push(input, now);
        } else if (!input.empty() && pty_.clients() > 0 && !options_.flood) {
            lastInput_ = now;
            chunks.clear();
            parser_.feed(input, chunks);
            handleChunks(chunks, now);
        }
        if (parser_.pending() && now >= lastInput_ + gap_) {
            chunks.clear();
            parser_.expire(chunks);
            handleChunks(chunks, now);
        }
        releaseHeld(now);
        if (hybridSending())
            hybridSend(now);
        if (chatterDue(now))
            out_.push(responder_.chatterFrame(engineSeconds(now)), now);
        if (options_.flood)
            refillStream(now);
        writeDue(now);
        noteSent();

        const Nanos output = nextOutput();
        Nanos other = std::min(end, chatterAt());
        if (parser_.pending())
            other = std::min(other, lastInput_ + gap_);
        if (held_)
            other = std::min(other, held_->releaseAt);
        if (hybridSending())
            other = std::min(other, hybridNext());

        if (output != Never && output <= other && output - now <= FinalSleep) {
            const timespec slot = toTimespec(output);
            while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &slot, nullptr) == EINTR) {
            }
        } else if (output != Never && output <= other) {
            wait(output - FinalSleep, writeBlocked_);
        } else {
            wait(other, writeBlocked_);
        }
    }
}

Nanos Server::nextOutput() const
{
    if (pty_.clients() == 0 || writeBlocked_)
        return Never;
    if (!adapter_)
        return out_.empty() ? Never : std::max(out_.nextSlot(), lastWriteAt_ + MinWake);
    // Bytes move into the adapter at their slots; packets leave it when due.
    const Nanos intoAdapter = adapter_->full() ? Never : out_.nextSlot();
    const Nanos packet = adapter_->readyAt();
    return std::min(intoAdapter, packet == Never ? Never : std::max(packet, lastWriteAt_ + MinWake));
}

void Server::wait(Nanos deadline, bool wantWrite)
{
    pollfd fds[2] = {
        {pty_.master(), static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0)), 0},
        {pty_.watch(), POLLIN, 0},
    };
    timespec timeout{};
    const timespec* limit = nullptr;
    if (deadline != Never) {
        timeout = toTimespec(std::max<Nanos>(deadline - monotonicNow(), 0));
        limit = &timeout;
    }
    const int ready = ::ppoll(fds, 2, limit, &waitMask);
    if (ready > 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP)))
        writeBlocked_ = false;
    if (ready > 0 && (fds[0].revents & POLLHUP) && !(fds[0].revents & POLLIN)) {
        // Cannot happen while we hold the slave; do not spin if it does.
        const timespec pause = toTimespec(10 * Millisecond);
        ::nanosleep(&pause, nullptr);
    }
}

void Server::readInput(Bytes& into)
{
    std::uint8_t buffer[4096];
    while (into.size() < MaxReadPerPass) {
        const ssize_t n = ::read(pty_.master(), buffer, sizeof buffer);
        if (n > 0) {
            into.insert(into.end(), buffer, buffer + n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;  // EAGAIN: all read; EIO: no slave open
    }
}

void Server::onClientsChanged(const PseudoTerminal::Change& change)
{
    if (change.lastLeft) {
        // Nothing meant for the one who left may reach the next client.
        dropOutput();
        parser_.reset();
        pty_.resetForNextClient();
        writeBlocked_ = false;
    }
    if (options_.verbose && (change.opened > 0 || change.closed > 0))
        log_ << "clients: " << change.opened << " opened, " << change.closed << " closed, " << pty_.clients()
             << " open" << std::endl;
}

void Server::handleChunks(const std::vector<Chunk>& chunks, Nanos now)
{
    for (const Chunk& chunk : chunks) {
        if (busy() && chunk.kind == Chunk::Kind::Frame) {
            // The module is answering and does not hear it; the single wire
            // still carries it back, after what is already on it.
            const bool forUs = chunk.bytes[0] == responder_.config().id;
            lost_ += forUs ? 1 : 0;
            if (options_.verbose)
                log_ << "rx " << byteList(chunk.bytes) << ": "
                     << (forUs ? "lost, the module is answering" : "other ID, ignored") << std::endl;
            if (options_.echo)
                out_.push(chunk.bytes, now);
            continue;
        }
        Response r = responder_.respond(chunk, engineSeconds(now));
        // A request with its ID in the listening time: 8192 baud until power-down.
        if (hybridSending() && r.forUs) {
            hybridLocked_ = true;
            if (options_.verbose)
                log_ << "hybrid: request heard in the listening time, 8192 baud from now on" << std::endl;
        }
        if (options_.verbose)
            logResponse(chunk, r);
        out_.push(std::move(r.echo), now);
        if (r.reply.empty())
            continue;
        // Out once the echo has left (and a late reply's hold has passed);
        // until its last byte has gone the module hears nothing.
        const Nanos hold = static_cast<Nanos>(r.faults.holdMs()) * Millisecond;
        held_ = Held{std::move(r.reply), std::max(now, out_.plannedEnd()) + hold, engineSeconds(now), r.number,
                     r.faults, std::move(r.record)};
    }
}

void Server::logResponse(const Chunk& chunk, const Response& r)
{
    log_ << "rx " << byteList(chunk.bytes) << ": ";
    if (chunk.kind == Chunk::Kind::Garbage)
        log_ << "no frame, dropped";
    else if (!r.forUs)
        log_ << "other ID, ignored";
    else if (!r.served)
        log_ << "not answered";
    else if (r.reply.empty())
        log_ << "silence";
    else
        log_ << "reply " << byteList(r.reply);
    if (!r.faults.empty())
        log_ << " [" << r.faults.names() << "]";
    if (r.faults.holdMs() > 0)
        log_ << " held " << r.faults.holdMs() << " ms";
    log_ << std::endl;
}

void Server::releaseHeld(Nanos now)
{
    if (!held_ || now < held_->releaseAt)
        return;
    // Scheduled from the release time, not from this wake-up, so that the
    // turnaround stays what it was asked to be.
    Held h = std::move(*held_);
    held_.reset();
    out_.push(std::move(h.reply), h.releaseAt, turnaround_);
    onWire_ = OnWire{out_.entered(), h.seconds, h.faults, std::move(h.record)};
    if (h.faults.has(FaultKind::Stray))
        out_.push(Bytes{strayByte(h.number)}, h.releaseAt, turnaround_);
}

// The line of the reply goes into the record as the reply's last byte goes
// onto the wire, just before `count` bytes leave the queue: a client that has
// the whole reply finds its line there.
void Server::recordGoing(std::size_t count)
{
    if (!onWire_ || onWire_->recorded || out_.left() + count < onWire_->endsAt)
        return;
    onWire_->recorded = true;
    if (recorder_ && onWire_->record)
        recorder_->write(onWire_->seconds, *onWire_->record, onWire_->faults);
}

// The module is free once the last byte of its reply has left the queue.
void Server::noteSent()
{
    if (onWire_ && out_.left() >= onWire_->endsAt)
        onWire_.reset();
}

// Whatever waits to go out or is held for the program is dropped, and with
// it the reply being answered: it will not be sent and gets no record line.
void Server::dropOutput()
{
    out_.clear();
    if (adapter_)
        adapter_->clear();
    held_.reset();
    onWire_.reset();
}

void Server::writeDue(Nanos now)
{
    if (pty_.clients() == 0 || (out_.empty() && (!adapter_ || adapter_->empty())) || writeBlocked_)
        return;
    // A client that left since the last look must not be written to, nor
    // its successor be handed the rest of its reply.
    onClientsChanged(pty_.readEvents());
    if (adapter_) {
        writeThroughAdapter(now);
        return;
    }
    if (pty_.clients() == 0 || out_.empty())
        return;
    Bytes due;
    out_.collectDue(now, due);
    if (due.empty())
        return;
    recordGoing(due.size());
    writeBytes(due, now);
}

void Server::writeThroughAdapter(Nanos now)
{
    if (pty_.clients() == 0)
        return;
    if (!out_.empty() && !adapter_->full()) {
        Bytes crossed;
        std::vector<Nanos> at;
        out_.collectDue(now, crossed, &at);
        const std::size_t room = AdapterHold::Capacity - adapter_->size();
        crossed.resize(std::min(crossed.size(), room));
        at.resize(crossed.size());
        recordGoing(crossed.size());
        out_.consume(crossed.size());
        adapter_->arrive(crossed, at);
    }
    Bytes ready;
    adapter_->collectReady(now, ready);
    if (!ready.empty())
        writeBytes(ready, now);
}

// Writes what is due to the terminal and takes what went off its queue.
void Server::writeBytes(const Bytes& due, Nanos now)
{
    const ssize_t n = ::write(pty_.master(), due.data(), due.size());
    if (n > 0) {
        lastWriteAt_ = now;
        if (adapter_)
            adapter_->consume(static_cast<std::size_t>(n));
        else
            out_.consume(static_cast<std::size_t>(n));
        sent_ += static_cast<std::uint64_t>(n);
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
        log_ << "write to the terminal failed: " << std::strerror(errno) << std::endl;
        dropOutput();
        return;
    }
    // The client is not reading: wait until the terminal takes more.
    if (n < static_cast<ssize_t>(due.size()))
        writeBlocked_ = true;
}

Nanos Server::chatterAt() const
{
    if (chatterEvery_ <= 0 || options_.flood || pty_.clients() == 0 || responder_.chatterSilenced() || hybridSending() ||
        !out_.empty() || busy() || parser_.pending())
        return Never;
    return std::max(out_.lastEnd(), lastInput_) + chatterEvery_;
}

bool Server::chatterDue(Nanos now) const
{
    return chatterAt() <= now;
}

void Server::refillStream(Nanos now)
{
    if (pty_.clients() == 0 || out_.size() >= StreamAhead)
        return;
    // Counted from what was written, so the stream stays continuous when
    // queued bytes are dropped for a departed client.
    const std::size_t held = adapter_ ? adapter_->size() : 0;
    auto next = static_cast<std::uint8_t>((sent_ + out_.size() + held) & 0xFF);
    Bytes chunk(StreamAhead);
    for (auto& b : chunk)
        b = next++;
    out_.push(std::move(chunk), now);
}

// Between the list's last bit and the end of the listening time, and for
// the rest of a frame begun then.
bool Server::hybridHears(Nanos now) const
{
    const Nanos listEnd = hybridStart_ + static_cast<Nanos>(hybridList_.size()) * HybridBitTime;
    return (now >= listEnd && now < listEnd + HybridListenTime) || parser_.pending();
}

// Each bit of the list at its time (while a client listens: a port nobody
// has open carries nothing to anyone); after the listening time, the list
// again with the engine's values of then.
void Server::hybridSend(Nanos now)
{
    const Nanos listEnd = hybridStart_ + static_cast<Nanos>(hybridList_.size()) * HybridBitTime;
    if (now >= listEnd + HybridListenTime && !parser_.pending()) {
        const Nanos next = listEnd + HybridListenTime;
        // A machine held up for longer than a list starts the next one now.
        hybridStart_ = now - next > HybridBitTime ? now : next;
        hybridNextBit_ = 0;
        hybridList_ = hybridList(engineAt(engineSeconds(hybridStart_)));
    }
    while (hybridNextBit_ < hybridList_.size()) {
        const Nanos at = hybridStart_ + static_cast<Nanos>(hybridNextBit_) * HybridBitTime;
        if (at > now)
            break;
        if (pty_.clients() > 0)
            out_.push(Bytes{hybridList_[hybridNextBit_]}, at);
        ++hybridNextBit_;
    }
}

Nanos Server::hybridNext() const
{
    if (hybridNextBit_ < hybridList_.size())
        return hybridStart_ + static_cast<Nanos>(hybridNextBit_) * HybridBitTime;
    return hybridStart_ + static_cast<Nanos>(hybridList_.size()) * HybridBitTime + HybridListenTime;
}

void Server::drain(Nanos limit)
{
    const int signalsBefore = stopSignals;
    const Nanos until = monotonicNow() + limit;
    int quietChecks = 0;
    // Bytes can sit between the master and the slave's queue until a kernel
    // worker moves them, later on a busy machine, so the queue must be seen
    // empty for a while: two looks 10 ms apart were seen to end the drain
    // with kilobytes still on their way.
    while (stopSignals == signalsBefore && monotonicNow() < until) {
        pty_.readEvents();
        if (pty_.clients() == 0)
            return;
        if (pty_.unreadBySlave() == 0) {
            if (++quietChecks >= 6)
                return;
        } else {
            quietChecks = 0;
        }
        pollfd fd{pty_.watch(), POLLIN, 0};
        const timespec pause = toTimespec(10 * Millisecond);
        ::ppoll(&fd, 1, &pause, &waitMask);
    }
}

}  // namespace ecmsim
