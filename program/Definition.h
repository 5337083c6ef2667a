#pragma once
// Profiles from the definition files users already have: the XML ".adx"
// data-stream definitions and the older text ".ads" ones of the common
// Windows logging tool.  Each becomes the same profile a ".ald" is (requests
// and macros, reply lengths, values per message, trouble codes), held as the
// text of a ".ald" so that every reader of profiles reads it unchanged:
//
//   TProfileFile profile = LoadProfileFile(path);   // .ald, .adx or .ads; throws EDefinition
//   for (const std::string &note : profile.Notes())  // what the file holds that was not carried
//       err << path << ": " << note << '\n';
//   values.Compile(ReadValueLines(profile.Ini()));
//
//   std::cout << WriteAld(ImportProfile(path).Profile);   // --convert
//
// The monitor command (after the connect macro, where the file has one)
// becomes the macro "Data_Stream", as in the stream profiles.  What the file
// holds that a profile cannot (an equation that does not read, a value
// outside its packet, a bit mask of more than one bit, the other tool's
// screens) is left out with a note naming its line and element; the rest
// is loaded.  A file that cannot be read at all (encrypted, not XML, not a
// definition) raises EDefinition.

#include "Common.h"
#include "IniFile.h"
#include "ProfileText.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class EDefinition : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};


// A profile read from a file, and what of the file it does not carry
// ("line 57: ADXVALUE \"Coolant\": ..."), in file order, each once.
struct TImported {
    TProfileText Profile;
    std::vector<std::string> Notes;
};

// Whether `path` names a definition file (".adx", ".ads", any letter case)
// rather than a profile.
bool IsDefinitionFile(std::string_view path);

// The readers, from the file's bytes; `name` is what the profile calls its
// source.  Throw EDefinition for a file that is no definition at all.
TImported ImportAdx(std::string_view bytes, std::string_view name);
TImported ImportAds(std::string_view bytes, std::string_view name);

// The file at `path`: a definition by its reader, anything else as a ".ald"
// profile (the sections Brivano reads).  Throws EDefinition when the file
// cannot be read.
TImported ImportProfile(const std::string &path);


// The profile of a file wherever a front end takes one: a ".ald" on the
// disk as it is, a definition converted into a ".ald" kept in memory (read
// only: the file is never written back).  A ".ald" that builds on another
// (ProfileText.h), too, is read whole from memory; ImportProfile (--convert)
// writes it whole, standing alone.
class TProfileFile {
public:
    explicit TProfileFile(const std::string &path);   // throws EDefinition
    const TIniFile &Ini() const { return File; }
    const std::vector<std::string> &Notes() const { return NoteList; }
    bool Converted() const { return Storage != nullptr; }

private:
    std::vector<std::string> NoteList;
    std::unique_ptr<IIniStorage> Storage;   // the converted text; null for a ".ald"
    TIniFile File;
};

inline TProfileFile LoadProfileFile(const std::string &path) { return TProfileFile(path); }
