// Traffic logs read back, in MB of log per second (1 MB = 10^6 bytes):
//   bench_trace [MB]   generates a trace of that many MB (default 100) and a
//                      .alb log of the same replies in a temporary folder, then
//                      reads each three times and prints every run and the median.
// The trace is a data stream as a long drive logs it: mode-1 requests for
// five messages and their replies, hexadecimal with stretches in decimal, a
// failed exchange now and then.
#include "Aldl.h"
#include "TempFolder.h"
#include "TraceReader.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

// A frame with its checksum: ID $F4, base length $56.
std::vector<uint8_t> Frame(uint8_t mode, const std::vector<uint8_t> &data)
{
    std::vector<uint8_t> f(data.size() + 4);
    f[0] = 0xF4;
    f[1] = static_cast<uint8_t>(0x56 + data.size());
    f[2] = mode;
    std::copy(data.begin(), data.end(), f.begin() + 3);
    f.back() = TAldl::Checksum(f.data(), static_cast<int32_t>(f.size() - 1));
    return f;
}

// Writes both logs; returns their sizes.
std::pair<uint64_t, uint64_t> Generate(const std::string &alt, const std::string &alb, uint64_t bytes)
{
    static const uint8_t messages[] = {0, 1, 2, 4, 6};
    static const std::size_t dataSizes[] = {63, 20, 40, 24, 30};
    std::ofstream trace(alt, std::ios::binary), replies(alb, std::ios::binary);
    TAldl link;
    std::string text;
    uint64_t written = 0;
    uint64_t repliesWritten = 0;
    for (uint64_t n = 0; written < bytes; ++n) {
        link.Radix = (n / 1000) % 10 == 9 ? 10 : 16;
        const std::size_t m = n % 5;
        const auto request = Frame(0x01, {messages[m]});
        std::vector<uint8_t> data(dataSizes[m]);
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<uint8_t>(n * 7 + i * 13);
        const auto reply = Frame(0x01, data);
        const int32_t reqLen = static_cast<int32_t>(request.size());
        if (n % 500 == 499) {
            text += "Sent: " + link.BytesToText(request.data(), reqLen) + "\r\n";
            text += "Error: Reply message is short by: 3 bytes\r\n";
            text += "Echo: " + link.BytesToText(request.data(), reqLen) + "\r\n";
            text += "Head: " + link.BytesToText(reply.data(), 3) + "\r\n";
            text += "Data: " + link.BytesToText(data.data(), static_cast<int32_t>(data.size()) - 3) + "\r\n";
            text += "CSum: \r\n";
        } else {
            text += "Send: " + link.BytesToText(request.data(), reqLen) + "\r\n";
            text += "Recv: " + link.BytesToText(reply.data(), static_cast<int32_t>(reply.size())) + "\r\n";
            replies.write(reinterpret_cast<const char *>(reply.data()), static_cast<std::streamsize>(reply.size()));
            repliesWritten += reply.size();
        }
        if (text.size() > (1 << 20)) {
            trace.write(text.data(), static_cast<std::streamsize>(text.size()));
            written += text.size();
            text.clear();
        }
    }
    trace.write(text.data(), static_cast<std::streamsize>(text.size()));
    written += text.size();
    trace.close();
    replies.close();
    if (!trace || !replies) {
        std::fprintf(stderr, "cannot write the logs\n");
        std::exit(1);
    }
    return {written, repliesWritten};
}

struct Pass {
    double Seconds = 0;
    uint64_t Entries = 0;
    uint64_t ReplyBytes = 0;
};

Pass ReadOnce(const std::string &path)
{
    const auto t0 = Clock::now();
    TTraceReader reader(path);
    TTraceEntry e;
    Pass p;
    while (reader.Next(e)) {
        ++p.Entries;
        p.ReplyBytes += e.Reply.size();
    }
    if (reader.Damage()) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), reader.Damage()->Text().c_str());
        std::exit(1);
    }
    p.Seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    return p;
}

void Measure(const char *what, const std::string &path, uint64_t size)
{
    std::vector<double> rates;
    for (int run = 1; run <= 3; ++run) {
        const Pass p = ReadOnce(path);
        const double rate = static_cast<double>(size) / 1e6 / p.Seconds;
        rates.push_back(rate);
        std::printf("%-28s run %d: %8.1f MB in %6.3f s = %7.1f MB/s, %llu entries\n", what, run,
                    static_cast<double>(size) / 1e6, p.Seconds, rate, static_cast<unsigned long long>(p.Entries));
    }
    std::sort(rates.begin(), rates.end());
    std::printf("%-28s median %.1f MB/s\n", what, rates[1]);
}

} // namespace

int main(int argc, char **argv)
{
    const uint64_t mb = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100;
    TempFolder folder;
    const std::string alt = folder / "drive.alt";
    const std::string alb = folder / "drive.alb";
    const auto t0 = Clock::now();
    const auto [altSize, albSize] = Generate(alt, alb, mb * 1000000);
    std::printf("generated %.1f MB trace and %.1f MB .alb log in %.1f s\n", static_cast<double>(altSize) / 1e6,
                static_cast<double>(albSize) / 1e6, std::chrono::duration<double>(Clock::now() - t0).count());
    Measure("read trace (.alt)", alt, altSize);
    Measure("read replies (.alb)", alb, albSize);
    return 0;
}
