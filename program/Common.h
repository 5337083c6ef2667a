#pragma once
// Helpers every part of the program shares: reading numbers, splitting comma
// lists and looking up name=value lines, all by one rule each.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using Lines = std::vector<std::string>;

// Reads a number text: leading blanks, then decimal with an optional sign, or
// one of the prefixes $ x X 0x 0X with hex digits; nothing may follow.
// Decimal must fit 32 bits signed; hex may carry 32 bits ($80000000 and up
// read negative).  Returns false for anything else and leaves value alone.
bool ParseNumberText(std::string_view text, int32_t &value);

// A number text from lo to hi into value, written without a sign (a place,
// a mode or a code has none: not "-0", "+3"); false (value left alone) otherwise.
bool NumberTextIn(std::string_view text, int lo, int hi, int &value);

// The value of a whole valid number text, otherwise `def`.
int32_t IntOrDefault(std::string_view text, int32_t def);

// Splits a text into items by the comma list rule (commas and codes 1..32
// separate; double-quoted items may hold separators).  An unclosed quote
// keeps the rest of the text less its last character; `unclosedAt`, when
// given, gets where such a quote is in `text` (npos when every quote closes).
std::vector<std::string> SplitCommaList(std::string_view text, std::size_t *unclosedAt = nullptr);

// The name of a name=value line: the text before its first "=", or empty
// when the line has none.  Not trimmed.
std::string LineName(std::string_view line);

// True when the line has an "=" (so a name that can be found).
bool LineHasName(std::string_view line);

// Letter case ignored for A-Z only, as the files and lookups expect.
bool SameText(std::string_view a, std::string_view b);
std::string UpperCase(std::string_view s);

// Looks `name` up in name=value lines: the value (text after the first "=")
// of the first line whose name equals `name` ignoring case; empty when none.
std::string LookupValue(const Lines &lines, std::string_view name);

// The head of the compiler's messages for a faulty line of a profile section
// of definitions: "Line %d - <kind>: <name>\rError: " (kind "Value", "Code");
// a NUL in the name is shown as "\x00", so that the message does not end there.
std::string LineErrorHead(std::string_view kind, std::size_t line, std::string_view name);

// An error box's text: a full stop is added when the message ends in a
// character above "." (so not after ".", "!", "?" or a blank).
std::string ErrorText(std::string_view message);

// A message's line breaks as a box shows them: "\r\n" and a lone "\r" both
// become "\n" (the compiler's messages break lines with "\r").
std::string DisplayText(std::string_view text);

// Characters of a text read as UTF-8: a well-formed sequence is one
// character, and so is each byte that begins none, so that a text from
// elsewhere still counts and is never cut inside a sequence.
// The length in bytes of the character at `at` (0 at the end).
std::size_t CharSize(std::string_view text, std::size_t at);
// The first `count` characters (the whole text when it has fewer).
std::string_view FirstChars(std::string_view text, std::size_t count);
// The text less its last character.
std::string_view WithoutLastChar(std::string_view text);

// printf into a std::string.
#ifdef __MINGW32__
// mingw's C++ printf family is its C99 one, which knows %zu and %lld.
std::string Format(const char *fmt, ...) __attribute__((format(gnu_printf, 1, 2)));
#else
std::string Format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
#endif
