// How long reads and writes of the initialization-file store take on large
// files.  Every read parses the file anew, so a read must stay linear in the
// file's size: the figures for doubling sizes should roughly double.

#include "IniFile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <stdlib.h>

namespace {

class BenchFile {
public:
    explicit BenchFile(const std::string &bytes)
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "brivano-inibench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data()))
            throw std::runtime_error("mkdtemp failed");
        Dir = tmpl;
        Path = Dir + "/bench.ini";
        std::ofstream(Path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    ~BenchFile() { std::filesystem::remove_all(Dir); }
    std::string Dir, Path;
};

// `sections` sections of three entries each, CR LF line ends.
std::string ManySections(int64_t sections)
{
    std::string s;
    s.reserve(static_cast<std::size_t>(sections) * 40);
    for (int64_t i = 0; i < sections; ++i)
        s += "[Section" + std::to_string(i) + "]\r\nA=1\r\nB=$F4,$56\r\nC=\r\n";
    return s;
}

// The key of the last section: the whole file is passed over.
void BM_ReadLastSection(benchmark::State &state)
{
    BenchFile f(ManySections(state.range(0)));
    TIniFile ini(f.Path);
    const std::string section = "Section" + std::to_string(state.range(0) - 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(ini.ReadString(section, "B", ""));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(f.Path)));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadLastSection)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// A key behind one line of `n` bytes without a line end but its own.
void BM_ReadPastLongLine(benchmark::State &state)
{
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    BenchFile f("[S]\nL=" + std::string(n, 'x') + "\nK=1\n");
    TIniFile ini(f.Path);
    for (auto _ : state)
        benchmark::DoNotOptimize(ini.ReadString("S", "K", ""));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadPastLongLine)->RangeMultiplier(4)->Range(1 << 14, 1 << 24)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// A section of `n` keys merged into a memo that already holds them all.
void BM_ReadSectionIntoLines(benchmark::State &state)
{
    std::string s = "[WORDS]\r\n";
    Lines memo;
    for (int64_t i = 0; i < state.range(0); ++i) {
        s += "W" + std::to_string(i) + "=$" + std::to_string(i % 100) + "\r\n";
        memo.push_back("w" + std::to_string(i) + "=old");
    }
    BenchFile f(s);
    TIniFile ini(f.Path);
    for (auto _ : state) {
        Lines lines = memo;
        ReadSectionIntoLines(ini, "WORDS", lines);
        benchmark::DoNotOptimize(lines.data());
    }
}
BENCHMARK(BM_ReadSectionIntoLines)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond);

// Save of one memo: erase the section and write its lines back, in a file
// with many other sections.  Each step replaces the file on disk (with fsync).
void BM_SaveMemo(benchmark::State &state)
{
    BenchFile f(ManySections(10000) + "[WORDS]\r\nold=1\r\n");
    TIniFile ini(f.Path);
    Lines memo;
    for (int64_t i = 0; i < state.range(0); ++i)
        memo.push_back("W" + std::to_string(i) + "=" + std::to_string(i));
    for (auto _ : state) {
        ini.EraseSection("WORDS");
        WriteLinesToSection(ini, "WORDS", memo);
    }
}
BENCHMARK(BM_SaveMemo)->Arg(10)->Arg(2000)->Unit(benchmark::kMillisecond);

// One key written into a file of `n` sections.
void BM_WriteOneKey(benchmark::State &state)
{
    BenchFile f(ManySections(state.range(0)));
    TIniFile ini(f.Path);
    int i = 0;
    for (auto _ : state)
        ini.WriteString("Section0", "A", std::to_string(++i));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WriteOneKey)->RangeMultiplier(8)->Range(1 << 9, 1 << 18)->Unit(benchmark::kMillisecond);

} // namespace
