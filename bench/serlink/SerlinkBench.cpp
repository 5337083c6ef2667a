// How far measured read durations fall from the configured time-outs, and
// the cost of scRead when the bytes are already there, on a pseudo-terminal.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <pty.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "serlink.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double MsBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

struct Stats {
    double median, p90, max;
};

// Takes a copy, so the caller's order survives the sort. The list must not be empty. With 40
// values the results are the elements at index 20, 36 and 39.
Stats Summarise(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[v.size() * 9 / 10], v.back()};
}

void SendBytes(int master, std::size_t n)
{
    std::vector<unsigned char> bytes(n, 0x55);
    std::size_t done = 0;
    // A write may accept fewer bytes than offered, so the loop goes on from where the last one
    // stopped.
    while (done < n) {
        ssize_t r = write(master, bytes.data() + done, n - done);
        if (r <= 0) {
            std::perror("write to pty master");
            std::exit(1);
        }
        done += static_cast<std::size_t>(r);
    }
}

// One read set-up. The times are in milliseconds, and the total limit is multiplier x count +
// constant: 1 x 10 + 10 gives the 20 ms expected in the second case.
struct TimeoutCase {
    const char *what;
    int interval, multiplier, constant;
    int count;
    int bytesWaiting;   // sent before the read starts
    double expectedMs;
};

} // namespace

int main()
{
    int master = -1, slave = -1;
    char name[128];
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::perror("openpty");
        return 1;
    }
    std::string root = (fs::temp_directory_path() / "serlink-bench-XXXXXX").string();
    if (!mkdtemp(root.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    fs::create_directories(root + "/brivano/ports");
    // Port 1 is looked up as com1 under the configuration folder, so a link there leads it to the
    // pseudo-terminal. Link and variable must both be in place before scInit.
    fs::create_symlink(name, root + "/brivano/ports/com1");
    setenv("XDG_CONFIG_HOME", root.c_str(), 1);

    if (scInit(1, "Baud=8192 Parity=N Data=8 Stop=1") != 0) {
        std::printf("scInit failed: %d %s\n", scErrCode(), scErrText());
        return 1;
    }

    const int runs = 40;
    // The first three cases have no interval limit. The last two have a total of 5000 ms, far
    // enough away that the gap after the last byte ends the read.
    const TimeoutCase cases[] = {
        {"total 20 ms, nothing arrives", 0, 0, 20, 5, 0, 20},
        {"total 1 x 10 + 10 ms, nothing arrives", 0, 1, 10, 10, 0, 20},
        {"total 50 ms, nothing arrives", 0, 0, 50, 5, 0, 50},
        {"interval 10 ms after 1 of 5 bytes", 10, 0, 5000, 5, 1, 10},
        {"interval 25 ms after 3 of 8 bytes", 25, 0, 5000, 8, 3, 25},
    };
    std::printf("Read durations against the configured time-out (%d reads each)\n", runs);
    std::printf("  %-40s %10s %10s %10s %10s\n", "case", "expected", "median", "p90", "max");
    unsigned char buf[256];
    for (const TimeoutCase &c : cases) {
        scTimeOut(c.interval, c.multiplier, c.constant);
        std::vector<double> over;
        for (int i = 0; i < runs; ++i) {
            // The bytes are sent before the clock starts, so the span covers the read and not the
            // write.
            if (c.bytesWaiting > 0)
                SendBytes(master, static_cast<std::size_t>(c.bytesWaiting));
            auto start = Clock::now();
            int got = scRead(buf, c.count);
            auto end = Clock::now();
            // With any other count the read ended for another reason than the time-out under test,
            // and its duration would mean nothing.
            if (got != c.bytesWaiting) {
                std::printf("unexpected count %d\n", got);
                return 1;
            }
            // The excess over the expected time is kept, so a negative value means the read
            // returned early.
            over.push_back(MsBetween(start, end) - c.expectedMs);
        }
        Stats s = Summarise(over);
        std::printf("  %-40s %8.1f ms %+7.3f ms %+7.3f ms %+7.3f ms\n", c.what, c.expectedMs, s.median, s.p90,
                    s.max);
    }

    std::printf("\nscRead of bytes already waiting (time-outs 5, 1, 10)\n");
    std::printf("  %-40s %10s %10s %10s\n", "bytes", "median", "p90", "max");
    scTimeOut(5, 1, 10);
    const int calls = 20000;
    // The largest size equals the size of buf, so a bigger one needs a bigger buffer.
    for (int n : {1, 16, 64, 256}) {
        std::vector<double> us;
        us.reserve(calls);
        for (int i = 0; i < calls; ++i) {
            SendBytes(master, static_cast<std::size_t>(n));
            auto start = Clock::now();
            int got = scRead(buf, n);
            auto end = Clock::now();
            // A short read gives no sample. Its remainder is drained first, or it would be counted
            // in the next round.
            if (got != n) {
                // The pty may hand over a large write in two parts; not a read cost.
                if (got > 0 && got < n)
                    scRead(buf, n - got);
                continue;
            }
            us.push_back(MsBetween(start, end) * 1000.0);
        }
        Stats s = Summarise(us);
        std::printf("  %-40d %7.2f us %7.2f us %7.2f us\n", n, s.median, s.p90, s.max);
    }

    // The port is closed before both ends of the pseudo-terminal, and the link's folder goes last.
    scDone();
    close(master);
    close(slave);
    fs::remove_all(root);
    return 0;
}
