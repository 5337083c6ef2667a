// The data stream of a shipped stream profile: how long the module takes to
// read the profile and tabulate its formulas before READY, and to build one
// reply of each message.
#include "profile_stream.h"

#include <benchmark/benchmark.h>

using namespace ecmsim;

namespace {

const std::string A274 = STREAMS_DIR "/A274.ald";

void BM_LoadA274(benchmark::State& state)
{
    for (auto _ : state) {
        ProfileStream stream(A274, 0xF4, 0x56, {14});
        benchmark::DoNotOptimize(&stream);
    }
}
BENCHMARK(BM_LoadA274)->Unit(benchmark::kMillisecond);

void BM_ReplyA274(benchmark::State& state)
{
    const ProfileStream stream(A274, 0xF4, 0x56, {14, 58});
    const auto message = static_cast<std::uint8_t>(state.range(0));
    const std::uint8_t request[] = {0xF4, 0x57, 0x01, message, static_cast<std::uint8_t>(0xB4 - message)};
    double seconds = 0;
    for (auto _ : state) {
        auto reply = stream.reply(request, seconds, false);
        benchmark::DoNotOptimize(reply);
        seconds += 0.01;
    }
}
BENCHMARK(BM_ReplyA274)->Arg(0)->Arg(1)->Arg(2)->Arg(6)->Unit(benchmark::kMicrosecond);

}  // namespace
