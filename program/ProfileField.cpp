#include "ProfileField.h"

#include "IniFile.h"

std::vector<std::string> ReadProfileFields(std::string_view line)
{
    const auto eq = line.find('=');
    const std::string_view text = eq == std::string_view::npos ? std::string_view() : line.substr(eq + 1);
    // The profile reader cuts longer values: what is left is not what was written.
    if (text.size() > TIniFile::MaxValueLength)
        throw EProfileField("The line is longer than the " + std::to_string(TIniFile::MaxValueLength) +
                            " characters a profile value may hold");
    // An item would be read up to it, a message cut at it.
    if (line.find('\0') != std::string_view::npos)
        throw EProfileField("The line holds a NUL character");
    std::size_t unclosed = std::string_view::npos;
    std::vector<std::string> parts = SplitCommaList(text, &unclosed);
    if (unclosed != std::string_view::npos)
        throw EProfileField("The double quote is not closed", std::string(text.substr(unclosed)));
    return parts;
}

std::string ProfileFieldMessage(const std::string &head, const EProfileField &e)
{
    return head + e.what() + (e.Item ? "\rIn item: " + *e.Item : std::string()) + ".";
}

Lines ReadProfileLines(const TIniFile &profile, std::string_view section)
{
    profile.CheckEncoding();   // a UTF-16 file is no empty profile
    Lines lines;
    ReadSectionIntoLines(profile, section, lines, TIniFile::MaxValueLength + 1);
    return lines;
}
