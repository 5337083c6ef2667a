// Compiling a full macro table, and building frames with the sequencer.
#include "Aldl.h"
#include "Macro.h"

#include <benchmark/benchmark.h>

namespace {

// A macro takes at most 1024 characters, so 32 x 32 x 32 words cannot be
// written out; the densest table is 32 lines of 1024 characters.
Lines DenseTable(const std::string &word, const std::string &count)
{
    Lines macros;
    for (int m = 0; m < 32; ++m) {
        std::string items;
        // An item is built whole before its length is tested, so a line ends on a complete item
        // and the text after its equals sign stays within 1024 characters. With the word 1 and no
        // count, the first item takes 65 characters and each later one 66 with its comma: 15 items
        // make 989, a sixteenth would make 1055.
        for (;;) {
            std::string item = items.empty() ? "(" : ",(";
            for (int w = 0; w < 32; ++w)
                item += (w ? "," : "") + word;
            item += ")" + count;
            if (items.size() + item.size() > 1024)
                break;
            items += item;
        }
        macros.push_back("M" + std::to_string(m) + "=" + items);
    }
    return macros;
}

void CompileBench(benchmark::State &state, const Lines &macros, const Lines &words)
{
    TMacro table;
    for (auto _ : state)
        table.Compile(macros, words);
    // Counted after the timed loop, so the scan adds nothing to the measured time. These are the
    // words of one compile; the rate below multiplies them by the iterations.
    int64_t wordCount = 0;
    for (int m = 0; m < 32; ++m)
        for (int i = 0; i < 32; ++i)
            if (!table.Items[m][i].IsClear())
                wordCount += table.Items[m][i].WordCount;
    state.counters["words"] = static_cast<double>(wordCount);
    state.counters["words/s"] = benchmark::Counter(static_cast<double>(wordCount) * state.iterations(),
                                                   benchmark::Counter::kIsRate);
}

void BM_CompileDenseNumbers(benchmark::State &state) { CompileBench(state, DenseTable("1", ""), {}); }
BENCHMARK(BM_CompileDenseNumbers)->Unit(benchmark::kMicrosecond);

void BM_CompileDenseIdentifiers(benchmark::State &state)
{
    // The macros use only S and N, which stand behind a hundred fillers and Start, names that no
    // macro mentions.
    Lines words;
    for (int i = 0; i < 100; ++i)
        words.push_back("Filler" + std::to_string(i) + "=$00");
    words.push_back("Start=$C000");
    words.push_back("S=$40");
    words.push_back("N=3");
    CompileBench(state, DenseTable("S+S", ":N"), words);
}
BENCHMARK(BM_CompileDenseIdentifiers)->Unit(benchmark::kMicrosecond);

void BM_SequencerFrames(benchmark::State &state)
{
    TAldl link;
    link.Macro->Compile({"Dump=($03,$0000+6,$0001+6,$0002+6,$0003+6,$0004+6,$0005+6):*"}, {});
    uint8_t buf[256];
    // Selecting the macro and taking its first frame come before the timing, so the loop measures
    // only NextFrame and the checksum.
    link.SelectMacro(0);
    int32_t n = link.FirstFrame(buf);
    for (auto _ : state) {
        n = link.Macro->NextFrame(buf, 0xF4, 0x56);
        n = TAldl::AddChecksum(buf, n);
        benchmark::DoNotOptimize(buf[n - 1]);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SequencerFrames);

// NextFrame fills the buffer anew in each pass, so this figure includes the work that
// BM_SequencerFrames times without the text.
void BM_FrameToText(benchmark::State &state)
{
    TAldl link;
    link.Radix = 16;
    link.Macro->Compile({"Dump=($03,$0000+6,$0001+6,$0002+6,$0003+6,$0004+6,$0005+6):*"}, {});
    uint8_t buf[256];
    link.SelectMacro(0);
    link.FirstFrame(buf);
    for (auto _ : state) {
        int32_t n = link.Macro->NextFrame(buf, 0xF4, 0x56);
        n = TAldl::AddChecksum(buf, n);
        benchmark::DoNotOptimize(link.BytesToText(buf, n));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameToText);

} // namespace
