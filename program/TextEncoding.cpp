#include "TextEncoding.h"

namespace {

constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";

} // namespace

std::size_t Utf8MarkSize(std::string_view text) { return text.starts_with(Utf8Mark) ? Utf8Mark.size() : 0; }

TTextForm TextFormOf(std::string_view head)
{
    if (head.starts_with(Utf8Mark))
        return TTextForm::Utf8Mark;
    if (head.starts_with("\xFF\xFE"))
        return TTextForm::Utf16Le;
    if (head.starts_with("\xFE\xFF"))
        return TTextForm::Utf16Be;
    // Without a mark: these files are ASCII nearly throughout, so UTF-16
    // shows as a NUL in one byte of most pairs and rarely in the other.
    // UTF-8 text holds no NUL at all.
    head = head.substr(0, TextHeadSize & ~std::size_t{1});
    const std::size_t pairs = head.size() / 2;
    std::size_t nulFirst = 0, nulSecond = 0;
    for (std::size_t i = 0; i + 1 < head.size(); i += 2) {
        const bool first = head[i] == '\0', second = head[i + 1] == '\0';
        if (first != second)
            ++(first ? nulFirst : nulSecond);
    }
    if (pairs == 0)
        return TTextForm::Utf8;
    if (nulSecond * 2 >= pairs && nulFirst * 4 <= nulSecond)
        return TTextForm::Utf16Le;
    if (nulFirst * 2 >= pairs && nulSecond * 4 <= nulFirst)
        return TTextForm::Utf16Be;
    return TTextForm::Utf8;
}

std::string Utf16Refusal(std::string_view name)
{
    return std::string(name) + " is saved as UTF-16; save it as UTF-8";
}

void RefuseUtf16(std::string_view head, std::string_view name)
{
    if (IsUtf16(TextFormOf(head)))
        throw ETextEncoding(Utf16Refusal(name));
}
