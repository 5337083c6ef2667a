// Number texts, comma lists and name=value lookups on arbitrary text.
//
// Number texts are checked against a plain reference reading and by printing a
// value back in every form the reader accepts.  Comma lists are checked
// against a token model when the text holds no double quote, and by quoting
// the items found and splitting the result again.

#include "Common.h"
#include "FuzzCheck.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

bool IsSeparator(char c)
{
    auto u = static_cast<unsigned char>(c);
    return c == ',' || (u >= 1 && u <= 32);
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool AllOf(std::string_view s, bool (*pred)(char))
{
    for (char c : s)
        if (!pred(c))
            return false;
    return true;
}

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view DropLeadingZeros(std::string_view s)
{
    while (s.size() > 1 && s.front() == '0')
        s.remove_prefix(1);
    return s;
}

// The number text rule read the simple way: whole forms first, range last.
std::optional<int32_t> ReferenceNumber(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    std::string_view digits;
    bool hex = false;
    if (!text.empty() && (text[0] == '$' || text[0] == 'x' || text[0] == 'X')) {
        hex = true;
        digits = text.substr(1);
    } else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        hex = true;
        digits = text.substr(2);
    }
    if (hex) {
        if (digits.empty() || !AllOf(digits, IsHexDigit))
            return std::nullopt;
        digits = DropLeadingZeros(digits);
        if (digits.size() > 8)
            return std::nullopt;
        uint32_t v = 0;
        std::from_chars(digits.data(), digits.data() + digits.size(), v, 16);
        return static_cast<int32_t>(v);
    }
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || !AllOf(text, IsDecimalDigit))
        return std::nullopt;
    text = DropLeadingZeros(text);
    if (text.size() > 10)
        return std::nullopt;
    int64_t v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    if (negative)
        v = -v;
    if (v < INT32_MIN || v > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(v);
}

void CheckNumber(std::string_view text)
{
    int32_t value = 12345;
    const bool ok = ParseNumberText(text, value);
    const std::optional<int32_t> expected = ReferenceNumber(text);
    FUZZ_CHECK(ok == expected.has_value(), "number text accepted/refused unlike the rule: '%.*s'",
               static_cast<int>(text.size()), text.data());
    FUZZ_CHECK(IntOrDefault(text, -7) == (ok ? value : -7), "IntOrDefault disagrees with ParseNumberText");
    if (!ok) {
        FUZZ_CHECK(value == 12345, "a refused number text changed the value");
        return;
    }
    FUZZ_CHECK(value == *expected, "number text read as %d, rule gives %d", value, *expected);

    // Every form the value can be written in reads back as the same value.
    const uint32_t bits = static_cast<uint32_t>(value);
    const std::string forms[] = {
        std::to_string(value),
        Format("$%X", bits), Format("$%08x", bits), Format("x%X", bits), Format("X%x", bits),
        Format("0x%X", bits), Format("0X%x", bits), Format("   %d", value),
        value >= 0 ? Format("+%d", value) : Format("%d", value),
        Format("%011d", value),
    };
    for (const std::string &form : forms) {
        int32_t again = 0;
        FUZZ_CHECK(ParseNumberText(form, again) && again == value, "'%s' does not read back as %d",
                   form.c_str(), value);
        FUZZ_CHECK(!ParseNumberText(form + " ", again), "'%s ' (trailing blank) was accepted", form.c_str());
    }
    int32_t again = 0;
    FUZZ_CHECK(ParseNumberText(std::string("  ") + std::string(text), again) && again == value,
               "leading blanks changed the value");
    FUZZ_CHECK(!ParseNumberText(std::string(text) + "\t", again), "a trailing tab was accepted");
    FUZZ_CHECK(!ParseNumberText(std::string("\t") + std::string(text), again), "a leading tab was skipped");
}

// Comma lists without double quotes: words are maximal runs of non-separators;
// an empty item stands wherever an item would begin at a comma.
std::vector<std::string> ModelSplitWithoutQuotes(std::string_view text)
{
    struct Token { bool comma; std::string word; };
    std::vector<Token> tokens;
    std::size_t p = 0;
    while (p < text.size()) {
        if (text[p] == ',') {
            tokens.push_back({true, {}});
            ++p;
        } else if (IsSeparator(text[p])) {
            ++p;
        } else {
            std::size_t start = p;
            while (p < text.size() && !IsSeparator(text[p]))
                ++p;
            tokens.push_back({false, std::string(text.substr(start, p - start))});
        }
    }
    std::vector<std::string> items;
    for (std::size_t t = 0; t < tokens.size();) {
        if (tokens[t].comma) {
            items.emplace_back();   // the comma ends this empty item
            ++t;
        } else {
            items.push_back(tokens[t].word);
            ++t;
            if (t < tokens.size() && tokens[t].comma)
                ++t;
        }
    }
    return items;
}

std::string Quote(std::string_view item)
{
    std::string q = "\"";
    for (char c : item) {
        q += c;
        if (c == '"')
            q += '"';
    }
    q += '"';
    return q;
}

void CheckCommaList(std::string_view text)
{
    const std::vector<std::string> items = SplitCommaList(text);
    const bool quoted = text.find('"') != std::string_view::npos;

    if (!quoted) {
        FUZZ_CHECK(items == ModelSplitWithoutQuotes(text), "comma list without quotes split unlike the rule");
    }
    for (const std::string &item : items) {
        bool holdsSeparator = false;
        for (char c : item)
            holdsSeparator = holdsSeparator || IsSeparator(c);
        FUZZ_CHECK(!holdsSeparator || quoted, "an unquoted item holds a separator");
        FUZZ_CHECK(item.size() <= text.size(), "an item is longer than the text");
    }

    // A single double quote opening the list: the item is the rest less its
    // last character (a UTF-8 sequence, or one byte that begins none).
    std::size_t first = 0;
    while (first < text.size() && text[first] != ',' && IsSeparator(text[first]))
        ++first;
    if (first < text.size() && text[first] == '"' && text.find('"', first + 1) == std::string_view::npos) {
        const std::string_view rest = text.substr(first + 1);
        FUZZ_CHECK(items.size() == 1 && items[0] == WithoutLastChar(rest),
                   "an unclosed quoted item is not the rest of the text less its last character");
    }

    // Quoted items come back exactly, whatever they hold, joined by commas and blanks.
    std::string joined;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            joined += (i % 3 == 0) ? " , " : (i % 3 == 1 ? "," : "\t");
        joined += Quote(items[i]);
    }
    FUZZ_CHECK(SplitCommaList(joined) == items, "quoted items did not split back to themselves");
}

// Lines from the text, split at LF; the first line's name is looked up.
void CheckLookup(std::string_view text)
{
    Lines lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t lf = text.find('\n', start);
        lines.emplace_back(text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start));
        if (lf == std::string_view::npos)
            break;
        start = lf + 1;
    }
    for (const std::string &line : lines) {
        FUZZ_CHECK(LineHasName(line) == (line.find('=') != std::string::npos), "LineHasName");
        const std::string name = LineName(line);
        if (!LineHasName(line)) {
            FUZZ_CHECK(name.empty(), "a line without '=' has a name");
            continue;
        }
        const std::string value = LookupValue(lines, name);
        // The first line whose name matches, ignoring case, gives the value.
        std::string expected;
        for (const std::string &other : lines) {
            if (LineHasName(other) && SameText(LineName(other), name)) {
                expected = other.substr(other.find('=') + 1);
                break;
            }
        }
        FUZZ_CHECK(value == expected, "LookupValue took another line than the first match");
        FUZZ_CHECK(LookupValue(lines, UpperCase(name)) == value, "LookupValue depends on letter case");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    CheckNumber(text);
    CheckCommaList(text);
    CheckLookup(text);
    return 0;
}
