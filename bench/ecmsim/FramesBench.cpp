// How fast the module's parser finds frames and the responder builds replies.
#include "frame.h"
#include "memory_image.h"
#include "responder.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace ecmsim;

namespace {

Bytes blockRequest(std::uint16_t address)
{
    // The address goes high byte first: 0xC040 is sent as 0xC0, 0x40. With its checksum the
    // request is six bytes.
    Bytes f = {0xF4, 0x58, 0x02, static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address)};
    appendChecksum(f);
    return f;
}

Bytes stream(bool noisy)
{
    // The fixed seed gives the same noise in every run. The size is tested before a whole frame is
    // added, so the stream ends just over 64 KiB: 10,923 frames of six bytes make 65,538.
    std::mt19937 random(7);
    Bytes bytes;
    for (std::uint32_t i = 0; bytes.size() < 64 * 1024; ++i) {
        const Bytes f = blockRequest(static_cast<std::uint16_t>(i * 64));
        bytes.insert(bytes.end(), f.begin(), f.end());
        if (noisy)
            for (int k = 0; k < 3; ++k)
                bytes.push_back(static_cast<std::uint8_t>(random()));
    }
    return bytes;
}

void parse(benchmark::State& state, bool noisy)
{
    const Bytes bytes = stream(noisy);
    std::vector<Chunk> chunks;
    for (auto _ : state) {
        // A new parser for each pass, so that no state carries over from the pass before. Pieces
        // of 256 bytes do not divide into six-byte frames, so the parser also has to join frames
        // cut between two feeds.
        FrameParser parser(0x56);
        chunks.clear();
        // As the terminal hands them over: a few hundred bytes at a time.
        for (std::size_t at = 0; at < bytes.size(); at += 256)
            parser.feed(std::span(bytes).subspan(at, std::min<std::size_t>(256, bytes.size() - at)), chunks);
        parser.expire(chunks);
        benchmark::DoNotOptimize(chunks.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_ParseFrames(benchmark::State& state)
{
    parse(state, false);
}
BENCHMARK(BM_ParseFrames);

void BM_ParseNoisyStream(benchmark::State& state)
{
    parse(state, true);
}
BENCHMARK(BM_ParseNoisyStream);

void BM_Respond(benchmark::State& state)
{
    Responder responder({}, MemoryImage::pattern(), FaultScheduler({{FaultKind::Short, 5}}));
    Bytes request = state.range(0) == 1 ? Bytes{0xF4, 0x57, 0x01, 0x00} : Bytes{0xF4, 0x58, 0x02, 0xC0, 0x00};
    appendChecksum(request);
    // Seconds, moved on by 0.01 before each call: the first request comes at 0.01, the second at
    // 0.02.
    double t = 0;
    for (auto _ : state) {
        Response r = responder.respond(std::span<const std::uint8_t>(request), t += 0.01);
        benchmark::DoNotOptimize(r.reply.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Respond)->Arg(1)->Arg(2)->ArgName("mode");

}  // namespace
