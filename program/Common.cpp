/*
 * Reads numbers, comma lists and name=value lines, and shapes text for messages. ParseNumberText
 * decides what a number is for NumberTextIn and IntOrDefault as well, so a change there reaches
 * both. CharSize is likewise the one place that knows UTF-8: FirstChars and WithoutLastChar step
 * through a text by it, and SplitCommaList uses the latter. No function here keeps state between
 * calls.
 */
#include "Common.h"

#include <cstdarg>
#include <cstdio>
#include <limits>

namespace {

// Code 0 is left out, so a NUL does not separate items but stays inside one.
bool IsBlankOrControl(char c)
{
    auto u = static_cast<unsigned char>(c);
    return u >= 1 && u <= 32;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

bool ParseNumberText(std::string_view text, int32_t &value)
{
    // Only spaces are skipped, and only in front: a leading tab or a trailing space makes the text
    // no number.
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    std::string_view rest = text.substr(i);
    if (rest.empty())
        return false;

    std::size_t digitsAt = 0;
    bool hex = false;
    if (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X') {
        hex = true;
        digitsAt = 1;
    } else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        hex = true;
        digitsAt = 2;
    }

    if (hex) {
        if (digitsAt >= rest.size())
            return false;
        uint64_t v = 0;
        for (std::size_t k = digitsAt; k < rest.size(); ++k) {
            int d = HexDigit(rest[k]);
            if (d < 0)
                return false;
            // The test after each digit keeps v within 32 bits before the next step, so the 64-bit
            // product cannot overflow however long the text is.
            v = v * 16 + static_cast<uint64_t>(d);
            if (v > 0xFFFFFFFFull)
                return false;   // more than 32 bits of value
        }
        // The bits are kept as they are, so "$FFFFFFFF" reads as -1.
        value = static_cast<int32_t>(static_cast<uint32_t>(v));
        return true;
    }

    bool negative = false;
    std::size_t k = 0;
    if (rest[0] == '+' || rest[0] == '-') {
        negative = rest[0] == '-';
        k = 1;
    }
    // A sign alone is no number.
    if (k >= rest.size())
        return false;
    int64_t v = 0;
    // The negative side reaches one further, which lets -2147483648 through.
    const int64_t limit = negative ? 2147483648LL : 2147483647LL;
    for (; k < rest.size(); ++k) {
        char c = rest[k];
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
        if (v > limit)
            return false;
    }
    value = static_cast<int32_t>(negative ? -v : v);
    return true;
}

int32_t IntOrDefault(std::string_view text, int32_t def)
{
    int32_t v;
    return ParseNumberText(text, v) ? v : def;
}

std::vector<std::string> SplitCommaList(std::string_view text, std::size_t *unclosedAt)
{
    if (unclosedAt)
        *unclosedAt = std::string_view::npos;
    std::vector<std::string> items;
    const std::size_t n = text.size();
    std::size_t p = 0;
    while (p < n && IsBlankOrControl(text[p]))
        ++p;
    // Each round moves on: an unquoted item is empty only when it stands at a comma, and that
    // comma is then passed. So "a,,b" gives "a", "" and "b", while "a," gives just "a", as nothing
    // follows its comma. Blanks separate too, and "a b" is two items.
    while (p < n) {
        std::string item;
        if (text[p] == '"') {
            const std::size_t quote = p++;
            bool closed = false;
            while (p < n) {
                if (text[p] == '"') {
                    // A doubled quote inside quotes stands for one quote and does not close the
                    // item.
                    if (p + 1 < n && text[p + 1] == '"') {
                        item += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    closed = true;
                    break;
                }
                item += text[p++];
            }
            // An unclosed quote keeps the rest of the text less its last character.
            if (!closed) {
                // The text "abc with no closing quote gives ab. The cut is by whole character, so
                // no part of a UTF-8 sequence is left over.
                item.resize(WithoutLastChar(item).size());
                if (unclosedAt)
                    *unclosedAt = quote;
            }
        } else {
            std::size_t start = p;
            while (p < n && !IsBlankOrControl(text[p]) && text[p] != ',')
                ++p;
            item.assign(text.substr(start, p - start));
        }
        items.push_back(std::move(item));
        while (p < n && IsBlankOrControl(text[p]))
            ++p;
        if (p < n && text[p] == ',') {
            ++p;
            while (p < n && IsBlankOrControl(text[p]))
                ++p;
        }
    }
    return items;
}

std::string LineName(std::string_view line)
{
    auto eq = line.find('=');
    return eq == std::string_view::npos ? std::string() : std::string(line.substr(0, eq));
}

bool LineHasName(std::string_view line) { return line.find('=') != std::string_view::npos; }

bool SameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

std::string UpperCase(std::string_view s)
{
    std::string r(s);
    for (char &c : r)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return r;
}

std::string LookupValue(const Lines &lines, std::string_view name)
{
    for (const std::string &line : lines) {
        auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        // The first match wins, even when its value is empty, so a caller cannot tell an empty
        // value from a missing name.
        if (SameText(std::string_view(line).substr(0, eq), name))
            return line.substr(eq + 1);
    }
    return {};
}

bool NumberTextIn(std::string_view text, int lo, int hi, int &value)
{
    int32_t v;
    // Signs are looked for first because "-0" would otherwise pass as 0. The lower bound also
    // stops large hex: "$FFFFFFFF" is -1 and fails where lo is 0.
    if (text.find_first_of("+-") != std::string_view::npos || !ParseNumberText(text, v) || v < lo || v > hi)
        return false;
    value = v;
    return true;
}

std::string LineErrorHead(std::string_view kind, std::size_t line, std::string_view name)
{
    std::string head = "Line " + std::to_string(line) + " - " + std::string(kind) + ": ";
    for (char c : name)
        head += c == '\0' ? std::string("\\x00") : std::string(1, c);
    return head + "\rError: ";
}

std::string ErrorText(std::string_view message)
{
    std::string text(message);
    // Read as unsigned so that the last byte of a non-ASCII letter counts as above "." where char
    // is signed.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return text;
}

std::string DisplayText(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            shown += text[i];
        } else {
            shown += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        }
    }
    return shown;
}

std::size_t CharSize(std::string_view text, std::size_t at)
{
    if (at >= text.size())
        return 0;
    // Past the end this gives 0, which is below every allowed range, so a sequence cut short by
    // the end fails the tests below and its lead byte counts alone.
    const auto byte = [&](std::size_t k) { return at + k < text.size() ? static_cast<unsigned char>(text[at + k]) : 0u; };
    const unsigned lead = byte(0);
    // The second byte's range depends on the lead (no overlong forms, no
    // surrogates, nothing above U+10FFFF); the others are 80..BF.
    std::size_t size = 1;
    unsigned lo = 0x80, hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        size = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        size = 3;
        lo = lead == 0xE0 ? 0xA0 : 0x80;
        hi = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        size = 4;
        lo = lead == 0xF0 ? 0x90 : 0x80;
        hi = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        // ASCII, a stray continuation byte and a lead that cannot begin a sequence each count as
        // one. The size is therefore never 0 before the end, which the loops stepping by it rely
        // on.
        return 1;
    }
    if (byte(1) < lo || byte(1) > hi)
        return 1;
    for (std::size_t k = 2; k < size; ++k)
        if (byte(k) < 0x80 || byte(k) > 0xBF)
            return 1;
    return size;
}

std::string_view FirstChars(std::string_view text, std::size_t count)
{
    std::size_t end = 0;
    for (; count > 0 && end < text.size(); --count)
        end += CharSize(text, end);
    return text.substr(0, end);
}

std::string_view WithoutLastChar(std::string_view text)
{
    // Ends as the start of the last character, so that is where the text is cut; an empty text
    // stays empty.
    std::size_t last = 0;
    for (std::size_t at = 0; at < text.size(); at += CharSize(text, at))
        last = at;
    return text.substr(0, last);
}

std::string Format(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    // The measuring pass uses up ap, so the writing pass needs a copy of its own.
    va_list ap2;
    va_copy(ap2, ap);
    int len = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    std::string out;
    if (len > 0) {
        out.resize(static_cast<std::size_t>(len));
        // The extra 1 is for the terminating NUL, which falls on the string's own terminator.
        std::vsnprintf(out.data(), out.size() + 1, fmt, ap2);
    }
    va_end(ap2);
    return out;
}
