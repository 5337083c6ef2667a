/*
 * Compiles lines of the form Name=item,item into fixed tables, then steps through one selected
 * macro and encodes a message frame per step. Compiling hides the commas inside parentheses,
 * splits the items, restores the commas and parses each item; helpers throw bare messages, which
 * Compile wraps with the line, name and item. Running keeps a cursor of macro, item and iteration.
 * BuildFrame encodes at the cursor without moving it and NextFrame moves first, so after Select
 * the opening frame comes from BuildFrame.
 */
#include "Macro.h"

#include <algorithm>

namespace {

// The last item of a macro that starts again (see TMacro::Repeats).
const std::string RepeatItem = "*";

std::string LineHead(int line, const std::string &name)
{
    return "Line " + std::to_string(line) + " - Macro: " + name + "\rError: ";
}

// Second outer form: a fault of the macro text as a whole.
[[noreturn]] void RaiseMacroError(int line, const std::string &name, const std::string &inner)
{
    throw EMacro(LineHead(line, name) + inner + ".");
}

// Third outer form: a fault of one item.
[[noreturn]] void RaiseItemError(int line, const std::string &name, const std::string &inner,
                                 const std::string &item)
{
    throw EMacro(LineHead(line, name) + inner + "\rIn item: " + item + ".");
}

} // namespace

// The value -1 marks a field as unset. Iters at -1 means an empty slot: BuildFrame refuses it and
// NextFrame takes it as the end of a repeating macro. Zero cannot serve as the mark, since it
// stands for an endless item.
void TItem::Clear()
{
    std::fill(std::begin(Values), std::end(Values), -1);
    std::fill(std::begin(Widths), std::end(Widths), -1);
    std::fill(std::begin(Offsets), std::end(Offsets), -1);
    WordCount = -1;
    Iters = -1;
}

TMacro::TMacro() = default;

void TMacro::ClearMacro(int index)
{
    if (index < 0 || index >= MacroSlots)
        return;
    Names[index].clear();
    Repeats[index] = false;
    for (TItem &item : Items[index])
        item.Clear();
}

// Every slot is cleared before the first line is parsed, so nothing of the previous table
// survives. A fault throws out of the loop: the macros and items compiled before it stay in the
// table, and the slots after it are empty. The cursor is not touched here.
void TMacro::Compile(const Lines &macroLines, const Lines &wordLines)
{
    for (int i = 0; i < MacroSlots; ++i)
        ClearMacro(i);

    for (std::size_t li = 0; li < macroLines.size(); ++li) {
        const int i = static_cast<int>(li);
        const std::string &line = macroLines[li];
        const auto eq = line.find('=');
        // Without "=" there is no name to show, so the whole line takes its place in the message.
        if (eq == std::string::npos)
            throw EMacro(LineHead(i, line) +
                         "Not a valid macro.\r\rEach macro must be of the form: Name=Macro.");
        // This test must come before Names, Repeats or Items is indexed with the line number.
        if (i >= MacroSlots)
            RaiseMacroError(i, line.substr(0, eq),
                            "Too many macros: at most " + std::to_string(MacroSlots) + " macro lines fit");

        Names[i] = line.substr(0, eq);
        const std::string text(FirstChars(std::string_view(line).substr(eq + 1), MacroTextLimit));

        std::string masked;
        try {
            // For "(1,2),3" the masked text is "(1~2),3", which splits into the two items "(1~2)"
            // and "3" instead of three pieces.
            masked = MaskSeparators(text, ',', '~');
        } catch (const EMacro &e) {
            RaiseMacroError(i, Names[i], e.what());
        }

        std::vector<std::string> items = SplitCommaList(masked);
        // The closing "*" becomes a flag and is not stored as an item, so it takes up none of the
        // MacroItems slots. Alone it is refused, as NextFrame would have nothing to return to.
        if (!items.empty() && items.back() == RepeatItem) {
            if (items.size() == 1)
                RaiseItemError(i, Names[i], "A repeat needs items before it", RepeatItem);
            items.pop_back();
            Repeats[i] = true;
        }
        for (std::size_t j = 0; j < items.size(); ++j) {
            std::string itemText = items[j];
            try {
                if (itemText == RepeatItem)
                    throw EMacro("A repeat \"*\" goes last, after the items it repeats");
                // The commas go back in before the item limit is checked, so that the error text
                // shows them and ParseItem can split the words.
                itemText = MaskSeparators(items[j], '~', ',');
                if (j >= static_cast<std::size_t>(MacroItems))
                    throw EMacro("Too many items: at most " + std::to_string(MacroItems) +
                                 " items fit in one macro");
                ParseItem(Items[i][j], itemText, wordLines);
            } catch (const EMacro &e) {
                RaiseItemError(i, Names[i], e.what(), itemText);
            }
        }
    }
}

// Replaces `from` by `to` inside parentheses and copies the rest unchanged; Compile calls it once
// in each direction. Depth is 0 or 1, as nesting throws. A multi-byte character is copied whole
// and advances the reported position by one.
std::string TMacro::MaskSeparators(std::string_view text, char from, char to)
{
    std::string out;
    out.reserve(text.size());
    int depth = 0;
    int pos = 0;   // counts characters, not bytes
    for (std::size_t k = 0, size = 0; k < text.size(); k += size) {
        size = CharSize(text, k);
        ++pos;
        if (size > 1) {
            out.append(text.substr(k, size));
            continue;
        }
        const char c = text[k];
        if (c == '(') {
            if (depth > 0)
                throw EMacro("Syntax error: Unexpected '(' at charcter: " + std::to_string(pos) +
                             "\r\rNested macro items are not allowed");
            depth = 1;
        } else if (c == ')') {
            if (depth == 0)
                throw EMacro("Syntax error: Unmatched ')' at charcter: " + std::to_string(pos));
            depth = 0;
        }
        out += (c == from && depth > 0) ? to : c;
    }
    return out;
}

// Takes an item apart from the outside in: the count after ":", the enclosing parentheses, the
// comma-separated words, then the offset after "+". For "(10+2,20):5" this stores Iters 5, the
// values 10 and 20, and the offsets 2 and 0.
void TMacro::ParseItem(TItem &item, std::string_view text, const Lines &wordLines)
{
    try {
        std::string t(text);
        const auto colon = t.find(':');
        if (colon != std::string::npos) {
            std::string count(FirstChars(std::string_view(t).substr(colon + 1), MacroTextLimit));
            t.resize(colon);
            if (count.empty())
                throw EMacro("Missing iteration count");
            // A count of "*" is stored as 0, which NextFrame never counts as reached; a written 0
            // behaves the same.
            item.Iters = count == "*" ? 0 : ResolveValue(count, wordLines);
        } else {
            item.Iters = 1;
        }
        // An item must say something; "()" is the way to send no words.
        if (t.empty())
            throw EMacro("Empty item");

        if (t.size() >= 2 && t.front() == '(' && t.back() == ')')
            t = t.substr(1, t.size() - 2);

        const std::vector<std::string> words = SplitCommaList(t);
        // The arrays of an item have MacroWords places, so the limit is checked before the loop
        // below fills them.
        if (words.size() > static_cast<std::size_t>(MacroWords))
            throw EMacro("Too many words: at most " + std::to_string(MacroWords) + " words fit in one item");
        item.WordCount = static_cast<int32_t>(words.size());

        for (std::size_t k = 0; k < words.size(); ++k) {
            std::string word = words[k];
            const auto plus = word.find('+');
            if (plus != std::string::npos) {
                std::string offset(FirstChars(std::string_view(word).substr(plus + 1), MacroTextLimit));
                word.resize(plus);
                if (offset.empty())
                    throw EMacro("Missing offset after '+'");
                item.Offsets[k] = ResolveValue(offset, wordLines);
            } else {
                item.Offsets[k] = 0;
            }
            if (word.empty())
                throw EMacro("Missing value");
            item.Values[k] = ResolveValue(word, wordLines);
            // The width follows how the number is written, not its size: up to three characters
            // send one byte, four or more send two. ResolveValue has already put the looked-up
            // text in `word`, so an identifier's own length plays no part.
            item.Widths[k] = word.size() > 3 ? 2 : 1;
        }
    } catch (...) {
        // A failed item leaves its slot clear, so the table never holds half an item.
        item.Clear();
        throw;
    }
}

// Changes `text` in place: an identifier is overwritten by its value from the word lines, and
// ParseItem relies on that to choose the width. The looked-up text is parsed as a number, not
// looked up again.
int32_t TMacro::ResolveValue(std::string &text, const Lines &wordLines)
{
    if (IsIdentifier(text)) {
        std::string value = LookupValue(wordLines, text);
        if (value.empty())
            throw EMacro("Unknown identifier: " + text);
        text = std::move(value);
    }
    return ParseValue(text);
}

bool TMacro::IsIdentifier(std::string_view text)
{
    if (text.empty())
        return false;
    const char c = text[0];
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

int32_t TMacro::ParseValue(std::string_view text)
{
    int32_t v = 0;
    // The range is what two bytes can hold, and it also keeps a parsed value from equalling the -1
    // of an unset field.
    if (!ParseNumberText(text, v) || v < 0 || v > 65535)
        throw EMacro("Invalid value: " + std::string(text));
    return v;
}

// The index is stored unchecked; BuildFrame and NextFrame answer -1 for one outside the table.
void TMacro::Select(int32_t index)
{
    CurMacro = index;
    CurItem = 0;
    CurIter = 0;
}

void TMacro::Deselect()
{
    CurMacro = -1;
    CurItem = -1;
    CurIter = -1;
}

// Gives the number of bytes written, or -1 with `buf` untouched when the cursor is on no item. The
// caller's buffer needs room for two header bytes and up to two bytes for each word.
int32_t TMacro::BuildFrame(uint8_t *buf, int32_t messageId, int32_t baseLength) const
{
    if (CurMacro < 0 || CurMacro >= MacroSlots)
        return -1;
    if (CurItem < 0 || CurItem >= MacroItems)
        return -1;
    const TItem &item = Items[CurMacro][CurItem];
    if (item.Iters < 0)
        return -1;

    buf[0] = static_cast<uint8_t>(messageId);
    int32_t n = 2;
    // A value of 10 with offset 2 sends 10, 12, 14 on iterations 0, 1, 2.
    for (int32_t k = 0; k < item.WordCount; ++k) {
        // 32-bit arithmetic that wraps, as the frame counts modulo the word width.
        const int32_t value = static_cast<int32_t>(static_cast<uint32_t>(item.Offsets[k]) *
                                                       static_cast<uint32_t>(CurIter) +
                                                   static_cast<uint32_t>(item.Values[k]));
        if (item.Widths[k] == 1) {
            buf[n++] = static_cast<uint8_t>(value);
        } else {
            // High byte first: 1000 goes out as 3 and 232.
            buf[n++] = static_cast<uint8_t>(value / 256);
            buf[n++] = static_cast<uint8_t>(value);
        }
    }
    // The length byte can be set only after the words, as their widths decide n. One single-byte
    // word gives n = 3 and so exactly `baseLength`; each further byte adds one.
    buf[1] = static_cast<uint8_t>(static_cast<uint32_t>(n) - 3u + static_cast<uint32_t>(baseLength));
    return n;
}

int32_t TMacro::NextFrame(uint8_t *buf, int32_t messageId, int32_t baseLength)
{
    if (CurMacro < 0)
        return -1;
    // Past the table: exhausted, and stepping further changes nothing.
    if (CurMacro >= MacroSlots || CurItem < 0 || CurItem >= MacroItems)
        return -1;
    // A skip leaves the current item whatever its count, which is how an endless one can be left,
    // and the request is used up by this one step.
    if (SkipRequested) {
        ++CurItem;
        CurIter = 0;
        SkipRequested = false;
    } else {
        const int32_t n = Items[CurMacro][CurItem].Iters;
        // An endless item left running for days must wrap, not overflow.
        CurIter = static_cast<int32_t>(static_cast<uint32_t>(CurIter) + 1u);
        // With Iters 3 the iterations 0, 1 and 2 are sent, then the next item starts at 0. An
        // empty slot's -1 passes this test too, so repeated calls walk on to the table's end.
        if (n != 0 && CurIter >= n) {
            ++CurItem;
            CurIter = 0;
        }
    }
    // The bound is tested first because a full macro leaves CurItem one past the last slot.
    // CurIter is already 0 after the move, so the first item starts afresh.
    if (Repeats[CurMacro] && (CurItem >= MacroItems || Items[CurMacro][CurItem].Iters < 0))
        CurItem = 0;
    return BuildFrame(buf, messageId, baseLength);
}
