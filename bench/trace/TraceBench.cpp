// Traffic logs read back, in MB of log per second (1 MB = 10^6 bytes):
//   bench_trace [MB]   generates a trace of that many MB (default 100) and a
//                      .alb log of the same replies in a temporary folder, then
//                      reads each three times and prints every run and the median:
//                      the entries alone, then decoded into value rows and codes,
//                      then the whole of brivano-run --from with its CSV file.
// The trace is a data stream as a long drive logs it: mode-1 requests for
// five messages and their replies, hexadecimal with stretches in decimal, a
// failed exchange now and then.
#include "Aldl.h"
#include "cli.h"
#include "LogDecode.h"
#include "TempFolder.h"
#include "TraceReader.h"
#include "Common.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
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
    uint64_t Rows = 0;   // decoded: replies that made a row of values
};

// Twenty values over the five messages, some with formulas, and ten codes:
// what a stream profile asks of each reply.
struct Profile {
    Lines ValueLines, CodeLines;
    TValues Values;
    TCodes Codes;
    Profile()
    {
        Lines &values = ValueLines, &codes = CodeLines;
        for (int i = 0; i < 20; ++i) {
            static const char *const formulas[] = {"", "X-40", "X/2.55", "X*0.25", "(X-128)*0.5"};
            const int message = (i % 5 == 3) ? 4 : (i % 5 == 4) ? 6 : i % 5;
            const std::string bytes = i % 4 == 0 ? Format("%d-%d", i % 15, i % 15 + 1) : Format("%d", i % 19);
            values.push_back(Format("V%d=$01/%d, ", i, message) + bytes + ", " + formulas[i % 5] + ", unit");
        }
        for (int i = 0; i < 10; ++i)
            codes.push_back(Format("%d=$01/0, %d.%d, \"CODE %d\"", 12 + i, 40 + i / 8, i % 8, 12 + i));
        Values.Compile(values);
        Codes.Compile(codes);
    }
};

Pass ReadOnce(const std::string &path, const Profile *profile)
{
    const auto t0 = Clock::now();
    TTraceReader reader(path);
    Pass p;
    if (profile) {
        const TLogSummary sum = DecodeLog(reader, profile->Values, profile->Codes, [&](const TLogReply &r) {
            p.Rows += r.HasRow ? 1 : 0;
            return true;
        });
        p.Entries = sum.Entries;
    } else {
        TTraceEntry e;
        while (reader.Next(e)) {
            ++p.Entries;
        }
    }
    if (reader.Damage()) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), reader.Damage()->Text().c_str());
        std::exit(1);
    }
    p.Seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    return p;
}

void Measure(const char *what, uint64_t size, const std::function<Pass()> &once, bool rows)
{
    std::vector<double> rates;
    for (int run = 1; run <= 3; ++run) {
        const Pass p = once();
        const double rate = static_cast<double>(size) / 1e6 / p.Seconds;
        rates.push_back(rate);
        std::printf("%-28s run %d: %8.1f MB in %6.3f s = %7.1f MB/s", what, run, static_cast<double>(size) / 1e6,
                    p.Seconds, rate);
        if (p.Entries > 0)
            std::printf(", %llu entries", static_cast<unsigned long long>(p.Entries));
        if (rows)
            std::printf(", %llu rows", static_cast<unsigned long long>(p.Rows));
        std::printf("\n");
    }
    std::sort(rates.begin(), rates.end());
    std::printf("%-28s median %.1f MB/s\n", what, rates[1]);
}

// brivano-run --from LOG --csv FILE in this process, the profile's lines in
// a file beside them: rows counted in the CSV file written.
Pass ToolOnce(const std::string &log, const std::string &profile, const std::string &csv)
{
    const auto t0 = Clock::now();
    const std::vector<std::string> args = {"--from", log, "--csv", csv, "--profile", profile, "-f"};
    std::vector<const char *> argv;
    for (const std::string &a : args)
        argv.push_back(a.c_str());
    std::ostringstream out, err;
    if (brivano_run::run(argv, out, err) != 0) {
        std::fprintf(stderr, "%s", err.str().c_str());
        std::exit(1);
    }
    Pass p;
    p.Seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    std::ifstream in(csv, std::ios::binary);
    for (std::string line; std::getline(in, line);)
        ++p.Rows;
    --p.Rows;   // the heading
    return p;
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
    const Profile profile;
    Measure("read trace (.alt)", altSize, [&] { return ReadOnce(alt, nullptr); }, false);
    Measure("read replies (.alb)", albSize, [&] { return ReadOnce(alb, nullptr); }, false);
    Measure("decode trace (.alt)", altSize, [&] { return ReadOnce(alt, &profile); }, true);

    std::string ald = "[ALDL]\nMessageID=$F4\nBaseLength=$56\n[VALUES]\n";
    for (const std::string &line : profile.ValueLines)
        ald += line + "\n";
    ald += "[CODES]\n";
    for (const std::string &line : profile.CodeLines)
        ald += line + "\n";
    std::ofstream(folder / "vs.ald", std::ios::binary) << ald;
    Measure("brivano-run --from --csv", altSize,
            [&] { return ToolOnce(alt, folder / "vs.ald", folder / "drive.csv"); }, true);
    return 0;
}
