#pragma once
// A profile's compile error pointed at the file: the compilers count lines
// within their section, as the window's editors show them ("Line 10 -
// Value: MAP"); a person with the file open looks for its line in the file
// ("A274.ald line 52 - Value: MAP").

#include "IniFile.h"

#include <string>

// `message` as the values', codes' or lengths' compiler gave it, with
// "Line N - " replaced by the file's name and the line where that entry
// stands in `profile` ("FILE line L - "); by the name alone where the line
// cannot be told (a definition converted in memory: `converted`).  Any
// other message gets "FILE: " in front.
std::string WithFileLine(const std::string &message, const TIniFile &profile, const std::string &fileName,
                         bool converted);
