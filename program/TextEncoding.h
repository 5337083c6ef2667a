#pragma once
// What the first bytes of a text file say of its encoding.  Profiles,
// settings and traces are UTF-8; an editor may put a byte-order mark before
// the text (Notepad's "UTF-8 with BOM"), which readers skip, or save the
// file as UTF-16, which no reader can take: it is refused by name.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

enum class TTextForm { Utf8, Utf8Mark, Utf16Le, Utf16Be };

// Bytes of a file's start that are enough to tell its form.
inline constexpr std::size_t TextHeadSize = 256;

// The form of the text that begins with `head`: a byte-order mark (EF BB BF,
// FF FE, FE FF), else UTF-16 when NUL bytes fall as ASCII in UTF-16 puts
// them, else UTF-8.
TTextForm TextFormOf(std::string_view head);

inline bool IsUtf16(TTextForm form) { return form == TTextForm::Utf16Le || form == TTextForm::Utf16Be; }
// A UTF-16 byte-order mark at the start: no guess, unlike TextFormOf without one.
inline bool HasUtf16Mark(std::string_view head)
{
    return head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF");
}

// The text less a UTF-8 byte-order mark at its start (the mark's bytes are
// the first MarkSize).
std::size_t Utf8MarkSize(std::string_view text);
inline std::string_view WithoutUtf8Mark(std::string_view text) { return text.substr(Utf8MarkSize(text)); }

// A file that is no UTF-8 text.
class ETextEncoding : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "vs.ald is saved as UTF-16; save it as UTF-8".
std::string Utf16Refusal(std::string_view name);

// Throws ETextEncoding when `head`, the start of the file `name`, is UTF-16.
void RefuseUtf16(std::string_view head, std::string_view name);
