// The macro compiler and sequencer on arbitrary profiles.
//
// Input: lines split at LF.  Lines before a line "%%" are the word lines and
// the lines after it the macro lines; without a "%%" line every line is a
// macro line and the word lines are the Help tab's identifiers.  A final line
// break adds no empty line, as in the window's text boxes.
//
// After every compile the table must keep its limits; a failed compile must
// name a line.  Each compiled macro is then stepped for a bounded number of
// frames, first without and then with skips, and every frame checked.

#include "Macro.h"
#include "FuzzCheck.h"
#include "FuzzLines.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

const Lines HelpWords = {"GetBus=$00",      "ALDL=$01",        "Format_0=$00",
                         "ClrMalf=$0a",     "BlockMode=$02",   "BlockStart=$C000",
                         "BlockLength=$40", "BlockIters=3",    "Dump=$03"};

constexpr int FrameLimit = 300;   // frames stepped per macro and pass
constexpr int FrameMax = 2 + 2 * MacroWords;

// A small generator seeded from the input, for skips and framing values.
struct Mixer {
    uint64_t State;
    uint32_t Next()
    {
        State = State * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(State >> 33);
    }
};

bool InRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

void CheckTable(const TMacro &table, std::size_t macroLines, int failedLine)
{
    // Slots after the failing line, or after the last line, are clear.
    const int firstClear = failedLine >= 0 ? failedLine + 1 : static_cast<int>(macroLines);
    for (int s = 0; s < MacroSlots; ++s) {
        bool cleared = false;
        for (int j = 0; j < MacroItems; ++j) {
            const TItem &item = table.Items[s][j];
            if (item.IsClear()) {
                cleared = true;
                continue;
            }
            FUZZ_CHECK(!cleared, "slot %d: item %d follows a clear item", s, j);
            FUZZ_CHECK(s < firstClear, "slot %d should be clear", s);
            FUZZ_CHECK(InRange(item.Iters, 0, 65535), "slot %d item %d: Iters %d", s, j, item.Iters);
            FUZZ_CHECK(InRange(item.WordCount, 0, MacroWords), "slot %d item %d: WordCount %d", s, j,
                       item.WordCount);
            for (int k = 0; k < item.WordCount; ++k) {
                FUZZ_CHECK(InRange(item.Values[k], 0, 65535), "value %d", item.Values[k]);
                FUZZ_CHECK(InRange(item.Offsets[k], 0, 65535), "offset %d", item.Offsets[k]);
                FUZZ_CHECK(item.Widths[k] == 1 || item.Widths[k] == 2, "width %d", item.Widths[k]);
            }
        }
        if (s >= firstClear)
            FUZZ_CHECK(table.Names[s].empty(), "slot %d keeps a name after the compile stopped", s);
    }
}

// Checks the frame the sequencer just built against the item it names.
void CheckFrame(const TMacro &table, const uint8_t *buf, int32_t n, int32_t id, int32_t base)
{
    FUZZ_CHECK(n >= 2 && n <= FrameMax, "frame of %d bytes", n);
    FUZZ_CHECK(InRange(table.CurItem, 0, MacroItems - 1), "frame built at item %d", table.CurItem);
    const TItem &item = table.Items[table.CurMacro][table.CurItem];
    FUZZ_CHECK(!item.IsClear(), "frame built from a clear item");
    FUZZ_CHECK(item.Iters == 0 || table.CurIter < item.Iters, "iteration %d of an item of %d", table.CurIter,
               item.Iters);
    FUZZ_CHECK(buf[0] == static_cast<uint8_t>(id), "message ID byte");
    FUZZ_CHECK(buf[1] == static_cast<uint8_t>(static_cast<uint32_t>(n) - 3u + static_cast<uint32_t>(base)),
               "length byte %u for %d bytes and base %d", buf[1], n, base);
    int32_t pos = 2;
    for (int k = 0; k < item.WordCount; ++k) {
        // Words count modulo their width (the iteration stays far below any 32-bit wrap here).
        const int64_t value = int64_t{item.Values[k]} + int64_t{item.Offsets[k]} * table.CurIter;
        if (item.Widths[k] == 1) {
            FUZZ_CHECK(buf[pos] == static_cast<uint8_t>(value), "one-byte word %d", k);
            pos += 1;
        } else {
            FUZZ_CHECK(buf[pos] == static_cast<uint8_t>(value >> 8) && buf[pos + 1] == static_cast<uint8_t>(value),
                       "two-byte word %d", k);
            pos += 2;
        }
    }
    FUZZ_CHECK(pos == n, "frame of %d bytes for words of %d", n, pos);
}

// Steps one macro.  Without skips, a macro of finite items yields exactly the
// sum of their counts; one that ends in the repeat item "*" never ends (with
// skips too, as its items come back), and without skips starts again from
// its first item after each round of those counts.
void StepMacro(TMacro &table, int32_t slot, Mixer &mix, bool skips, int32_t id, int32_t base)
{
    const bool inTable = slot >= 0 && slot < MacroSlots;
    const bool repeats = inTable && table.Repeats[slot];
    int64_t round = 0;   // frames of one pass over the items; 0 when an item is endless
    if (inTable) {
        for (const TItem &item : table.Items[slot]) {
            if (item.IsClear())
                break;
            if (item.Iters == 0) {
                round = 0;
                break;
            }
            round += item.Iters;
        }
        FUZZ_CHECK(!repeats || !table.Items[slot][0].IsClear(), "slot %d repeats no items", slot);
    }

    auto buf = std::make_unique<uint8_t[]>(256);
    table.SkipRequested = false;
    table.Select(slot);
    int32_t n = table.BuildFrame(buf.get(), id, base);
    int frames = 0;
    while (n > 0 && frames < FrameLimit) {
        CheckFrame(table, buf.get(), n, id, base);
        if (!skips && repeats && round > 0 && frames % round == 0)
            FUZZ_CHECK(table.CurItem == 0 && table.CurIter == 0, "slot %d: frame %d is item %d iteration %d, "
                       "not the start of round %lld", slot, frames, table.CurItem, table.CurIter,
                       static_cast<long long>(frames / round + 1));
        ++frames;
        if (skips && mix.Next() % 4 == 0)
            table.SkipRequested = true;
        n = table.NextFrame(buf.get(), id, base);
    }
    FUZZ_CHECK(n == -1 || n > 0, "step returned %d", n);

    if (repeats)
        FUZZ_CHECK(n > 0 && frames == FrameLimit, "slot %d repeats but ended after %d frames", slot, frames);
    else if (!skips && inTable && round > 0 && round < FrameLimit)
        FUZZ_CHECK(frames == round, "slot %d gave %d frames, its counts add up to %lld", slot, frames,
                   static_cast<long long>(round));
    if (n == -1) {
        // Exhausted stays exhausted.
        FUZZ_CHECK(table.NextFrame(buf.get(), id, base) == -1, "a step after the end built a frame");
    }
    table.Deselect();
    FUZZ_CHECK(table.NextFrame(buf.get(), id, base) == -1, "a step after Deselect built a frame");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    Lines all = SplitLines(text);
    Lines words, macros;
    std::size_t split = all.size();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i] == "%%") {
            split = i;
            break;
        }
    if (split == all.size()) {
        words = HelpWords;
        macros = std::move(all);
    } else {
        words.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(split));
        macros.assign(all.begin() + static_cast<std::ptrdiff_t>(split) + 1, all.end());
    }

    Mixer mix{size};
    for (std::size_t i = 0; i < size; ++i)
        mix.State = mix.State * 131 + data[i];

    // One table for the whole run, as in the program: every compile starts by clearing it.
    static TMacro *const table = new TMacro;
    table->CurMacro = -1;
    table->CurItem = table->CurIter = 0;
    table->SkipRequested = false;
    int failedLine = -1;
    try {
        table->Compile(macros, words);
    } catch (const EMacro &e) {
        const std::string message = e.what();
        FUZZ_CHECK(message.rfind("Line ", 0) == 0, "compile error without a line: %s", message.c_str());
        const char *digits = message.c_str() + 5;
        char *end = nullptr;
        long line = std::strtol(digits, &end, 10);
        FUZZ_CHECK(end != digits && std::strncmp(end, " - Macro: ", 10) == 0, "compile error head: %s",
                   message.c_str());
        FUZZ_CHECK(line >= 0 && static_cast<std::size_t>(line) < macros.size(), "compile error names line %ld of %zu",
                   line, macros.size());
        // (The message is a C string: a NUL in a line ends it early.)
        if (text.find('\0') == std::string_view::npos)
            FUZZ_CHECK(message.back() == '.', "compile error does not end in a full stop");
        failedLine = static_cast<int>(line);
    }
    CheckTable(*table, macros.size(), failedLine);
    const std::size_t named = failedLine >= 0 ? static_cast<std::size_t>(failedLine) : macros.size();
    for (std::size_t i = 0; i < named && i < static_cast<std::size_t>(MacroSlots); ++i)
        FUZZ_CHECK(table->Names[i] == macros[i].substr(0, macros[i].find('=')), "name of slot %zu", i);
    if (failedLine >= 0)
        return 0;   // the runners step nothing after a failed compile

    const int32_t ids[] = {0xF4, static_cast<int32_t>(mix.Next())};
    const int32_t bases[] = {0x56, static_cast<int32_t>(mix.Next())};
    const int slots = static_cast<int>(std::min<std::size_t>(macros.size(), MacroSlots));
    for (int32_t slot = -1; slot <= slots; ++slot) {
        const int32_t id = ids[mix.Next() % 2];
        const int32_t base = bases[mix.Next() % 2];
        StepMacro(*table, slot, mix, false, id, base);
        StepMacro(*table, slot, mix, true, id, base);
    }
    return 0;
}
