#pragma once
// An input's lines as a text box gives them: split at LF, and a final line
// break adds no empty line.

#include "Common.h"

#include <string_view>

inline Lines SplitLines(std::string_view text)
{
    Lines lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t lf = text.find('\n', start);
        if (lf == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, lf - start));
        start = lf + 1;
    }
    return lines;
}
