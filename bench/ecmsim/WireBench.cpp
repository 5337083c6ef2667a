// The built simulator on its terminal: how closely the stream keeps the wire
// rate, how long exchanges take against their ideal wire time, and how many
// replies a client that does not wait for them gets against what the wire
// carries.
#include "harness.h"
#include "options.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace ecmsim;
using namespace ecmsim::harness;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void streamRate(std::uint32_t baud, double seconds)
{
    SimProcess sim(ECMSIM_BINARY, {"--flood", "--baud", std::to_string(baud), "--duration", std::to_string(seconds)});
    const auto ready = sim.waitReady();
    if (!ready) {
        std::printf("stream %u: the simulator did not start\n", baud);
        return;
    }
    Client client(ready->pty, Client::Manners::Plain);  // every byte, none emptied on open
    std::size_t bytes = 0;
    Clock::time_point first{}, last{};
    double worstGapMs = 0;
    for (;;) {
        const Bytes got = client.receiveAny(GenerousMs);
        if (got.empty())
            break;
        const auto now = Clock::now();
        if (bytes == 0)
            first = now;
        else
            worstGapMs = std::max(worstGapMs, msSince(last, now));
        last = now;
        bytes += got.size();
    }
    const auto sent = sim.readLine();
    sim.waitExit();
    const double nominal = baud / 10.0;
    const double measured = bytes > 1 ? (bytes - 1) / (msSince(first, last) / 1000) : 0;
    std::printf("stream %6u baud: %7zu bytes (%s), %9.1f bytes/s against %9.1f nominal (%+.3f %%), "
                "longest pause %.2f ms (a byte is %.3f ms)\n",
                baud, bytes, sent.value_or("no SENT line").c_str(), measured, nominal,
                100 * (measured - nominal) / nominal, worstGapMs, 10000.0 / baud);
}

void exchangeTimes(const char* name, const Bytes& request, std::size_t replyBytes, int rounds)
{
    SimProcess sim(ECMSIM_BINARY, {});
    const auto ready = sim.waitReady();
    if (!ready)
        return;
    Client client(ready->pty);
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        client.send(request);
        const Bytes got = client.receive(request.size() + replyBytes);
        if (got.size() != request.size() + replyBytes) {
            std::printf("%s: short answer (%zu bytes)\n", name, got.size());
            return;
        }
        times.push_back(msSince(start, Clock::now()));
    }
    std::sort(times.begin(), times.end());
    // The last byte is handed over at the start of its slot.
    const double ideal = (request.size() + replyBytes - 1) * byteTimeNanos(8192) / 1e6 + 2;
    std::printf("%s at 8192 baud over %d exchanges: min %.2f, median %.2f, max %.2f ms; ideal %.2f ms "
                "(echo and reply at 1.221 ms a byte, 2 ms turnaround)\n",
                name, rounds, times.front(), times[times.size() / 2], times.back(), ideal);
}

// A client that does not wait for replies: a data stream request every
// `everyMs` for `seconds`, reading all the while. Replies a second and the
// most in any one second, against what the wire can carry; requests lost.
void hammer(double everyMs, double seconds)
{
    SimProcess sim(ECMSIM_BINARY, {});
    const auto ready = sim.waitReady();
    if (!ready)
        return;
    Client client(ready->pty);
    const Bytes request = {0xF4, 0x56, 0x01, 0xB5};
    const auto start = Clock::now();
    std::vector<double> replyAt;  // ms since start, when a reply's header was seen
    Bytes got;
    std::size_t scanned = 0;
    int sent = 0;
    auto next = start;
    while (msSince(start, Clock::now()) < seconds * 1000) {
        if (Clock::now() >= next) {
            client.send(request);
            ++sent;
            next += std::chrono::microseconds(static_cast<long>(everyMs * 1000));
        }
        const int waitMs = std::max(0, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                            next - Clock::now()).count()));
        const Bytes more = client.receiveAny(waitMs);
        got.insert(got.end(), more.begin(), more.end());
        for (; scanned + 3 <= got.size(); ++scanned)
            if (got[scanned] == 0xF4 && got[scanned + 1] == 0x95 && got[scanned + 2] == 0x01)
                replyAt.push_back(msSince(start, Clock::now()));
    }
    client.close();
    sim.signal(SIGTERM);
    const auto lost = sim.readLine();
    sim.waitExit();
    std::size_t most = 0;
    for (std::size_t i = 0; i < replyAt.size(); ++i) {
        std::size_t n = 0;
        while (i + n < replyAt.size() && replyAt[i + n] < replyAt[i] + 1000)
            ++n;
        most = std::max(most, n);
    }
    // Echo, turnaround and the 67-byte reply: what one exchange holds the wire.
    const double exchangeMs = 71 * byteTimeNanos(8192) / 1e6 + 2;
    std::printf("a request every %.0f ms for %.0f s at 8192 baud: %d sent, %zu replies (%.1f a second, at most "
                "%zu in one second; the wire carries %.1f), %s\n",
                everyMs, seconds, sent, replyAt.size(), replyAt.size() / seconds, most, 1000 / exchangeMs,
                lost.value_or("no LOST line").c_str());
}

}  // namespace

int main()
{
    for (std::uint32_t baud : {8192u, 19200u, 115200u})
        streamRate(baud, 3);
    Bytes mode1 = {0xF4, 0x57, 0x01, 0x00};
    appendChecksum(mode1);
    Bytes mode2 = {0xF4, 0x58, 0x02, 0xC0, 0x00};
    appendChecksum(mode2);
    exchangeTimes("mode 1 (67-byte reply)", mode1, 67, 20);
    exchangeTimes("mode 2 (68-byte reply)", mode2, 68, 20);
    for (double everyMs : {10.0, 50.0})
        hammer(everyMs, 3);
    return 0;
}
