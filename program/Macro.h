#pragma once
// The macro table: compiles identifier and macro lines into items of words,
// then steps through one selected macro building one request frame per step.

#include "Common.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

class EMacro : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr int MacroSlots = 32;      // macro lines
constexpr int MacroItems = 32;      // items per macro
constexpr int MacroWords = 32;      // words per item
constexpr std::size_t MacroTextLimit = 1024;

class TItem {
public:
    int32_t Values[MacroWords];
    int32_t Widths[MacroWords];
    int32_t Offsets[MacroWords];
    int32_t WordCount;
    int32_t Iters;   // 1..65535; 0 endless; -1 no item in this slot

    TItem() { Clear(); }
    void Clear();
    bool IsClear() const { return Iters < 0; }
};

class TMacro {
public:
    TMacro();
    virtual ~TMacro() = default;
    TMacro(const TMacro &) = delete;
    TMacro &operator=(const TMacro &) = delete;

    std::string Names[MacroSlots];
    std::array<std::array<TItem, MacroItems>, MacroSlots> Items;
    // A macro whose last item is "*" starts again from its first item once
    // its items are done, until Stop: a stream of several messages, one
    // request each, cycled without end.
    std::array<bool, MacroSlots> Repeats{};
    int32_t CurMacro = -1;
    int32_t CurItem = 0;
    int32_t CurIter = 0;
    bool SkipRequested = false;

    // Compiler
    void ClearMacro(int index);
    void Compile(const Lines &macroLines, const Lines &wordLines);
    static std::string MaskSeparators(std::string_view text, char from, char to);
    static void ClearItem(TItem &item) { item.Clear(); }
    static void ParseItem(TItem &item, std::string_view text, const Lines &wordLines);
    // Replaces `text` by the identifier's value text when it is an identifier.
    static int32_t ResolveValue(std::string &text, const Lines &wordLines);
    static bool IsIdentifier(std::string_view text);
    static int32_t ParseValue(std::string_view text);

    // Sequencer
    void Select(int32_t index);
    void Deselect();
    // Writes the current frame (no checksum) into buf (256 bytes); -1 when none.
    int32_t BuildFrame(uint8_t *buf, int32_t messageId, int32_t baseLength) const;
    int32_t NextFrame(uint8_t *buf, int32_t messageId, int32_t baseLength);
};
