#pragma once
// A profile as the text of its sections, and profiles that build on another:
//
//   [STREAM]
//   Base=A217          ; "A217.ald" beside it, else the stream profile A217
//
// Such a profile holds every entry of its base with its own merged in: a key
// the base has is replaced in place, a new one added, one with an empty value
// removed.  [STREAM] is the file's own.  Written out whole, it stands alone
// (no Base).  Readers of values and codes take it through LoadProfileFile
// (Definition.h); the window reads its profile through WholeProfileStorage.

#include "Common.h"
#include "IniFile.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class EProfileBase : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A profile as the text of its sections, in the order a ".ald" writes them.
struct TProfileText {
    std::vector<std::pair<std::string, IniEntries>> Sections;

    // The section's entries, or null when there is none.
    const IniEntries *Find(std::string_view section) const;
};

// The sections Brivano reads from a ".ald" profile, as the store reads them.
TProfileText ReadProfileText(const TIniFile &profile);

// The text of a ".ald" holding `profile`; written again from the file it
// makes, it gives the same text.
std::string WriteAld(const TProfileText &profile);

// Whether the profile names a Base.
bool BuildsOnAnother(const TIniFile &profile);

// The ".ald" at `path` whole, its bases followed (at most eight in a row).
// Throws EProfileBase for a base that is missing, names folders or loops.
TProfileText ReadWholeProfile(const std::string &path);

// The disk, but a profile that builds on another reads whole, and a change
// of it writes it whole (standing alone from then on).  A base that cannot
// be followed reads as a file that cannot be read.
IIniStorage &WholeProfileStorage();
