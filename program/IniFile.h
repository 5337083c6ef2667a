#pragma once
// The initialization-file store: sectioned key=value files read and written
// key by key, with no cached copy, plus the profile's line rules.

#include "Common.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class TIniFile {
public:
    // `path` as the program names it; "\" and "/" both separate folders and a
    // relative path is taken from the working directory.  Touches no disk.
    explicit TIniFile(std::string path);

    const std::string &FileName() const { return Name; }   // as given
    const std::string &DiskPath() const { return Path; }   // with "/" separators

    // The value of the first `key` in the first `section` (case ignored,
    // blanks around key and value dropped), at most 2047 characters; `def`
    // when the file, section or key is missing.
    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;

    // Replaces the first occurrence, else appends to the section, else appends
    // the section, else creates the file.  The file is replaced whole and
    // atomically.  False when the file cannot be written (it is left as it was).
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);

    // Removes the first section of that name with its entries; a missing
    // section or file succeeds.  False when the file cannot be written.
    bool EraseSection(std::string_view section);

    // The keys of the first section of that name in file order, as many as fit
    // whole in a 16384-character list (each key takes its length plus one).
    std::vector<std::string> ReadSectionKeys(std::string_view section) const;

private:
    std::string Name;
    std::string Path;
};

// Merges a section into memo lines: replace by name, append new, remove on an
// empty value; other lines stay.  The lines are not emptied first.
void ReadSectionIntoLines(const TIniFile &ini, std::string_view section, Lines &lines);

// Writes memo lines into a (just erased) section: one key per name, the first
// occurrence's value.  False at the first failed write.
bool WriteLinesToSection(TIniFile &ini, std::string_view section, const Lines &lines);

// Removes every line that holds no "=", last to first.
void RemoveLinesWithoutEquals(Lines &lines);

// A placement value by the number text rule.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// Throws EConvertError "'%s' is not a valid integer value" for a bad text.
int32_t StrToIntStrict(std::string_view text);

// Index of the first item equal to `text` ignoring case, or -1.
int ChooseItemIndex(const std::vector<std::string> &items, std::string_view text);
