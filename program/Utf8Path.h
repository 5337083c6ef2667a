#pragma once
// std::filesystem paths to and from the core's UTF-8 names.  A path made
// from a plain std::string takes it in the system's narrow encoding, which
// on Windows is not UTF-8: "C:\Users\Zoë" would name another folder.

#include <filesystem>
#include <string>
#include <string_view>

inline std::filesystem::path PathOfUtf8(std::string_view utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string Utf8OfPath(const std::filesystem::path &path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}
