#pragma once
// The initialization-file store: sectioned key=value files read and written
// key by key, with no cached copy, plus the profile's line rules.

#include "Common.h"
#include "TextEncoding.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

// Key and value pairs of one section, in file order.
using IniEntries = std::vector<std::pair<std::string, std::string>>;

// Where the store's files live.  The store reads a file whole and changes it
// whole; a storage other than the disk (files in memory, for a fuzzer) sees
// exactly those steps, by the paths the store names ("/" separators).
class IIniStorage {
public:
    virtual ~IIniStorage() = default;
    enum class TRead { Ok, Missing, Failed };
    // The whole file: Missing when there is none, Failed when there is one
    // that cannot be read (text is then empty).
    virtual TRead Read(const std::string &path, std::string &text) const = 0;
    // One change of a file: `change` gets its contents (empty when it does not
    // exist) and either puts the new contents in `out` and gives true, or
    // gives false to leave the file alone.  False when the file cannot be read
    // or written; it is then as it was.
    using TChange = std::function<bool(std::string_view text, bool exists, std::string &out)>;
    virtual bool Change(const std::string &path, const TChange &change) = 0;
};

// The files on disk, replaced through a temporary file (see IniFileIo).
IIniStorage &DiskIniStorage();

class TIniFile {
public:
    // `path` as the program names it; "\" and "/" both separate folders and a
    // relative path is taken from the working directory.  Touches no disk.
    explicit TIniFile(std::string path, IIniStorage &storage = DiskIniStorage());

    const std::string &FileName() const { return Name; }   // as given
    const std::string &DiskPath() const { return Path; }   // with "/" separators

    // Reads skip a UTF-8 byte-order mark at the start of the file and writes
    // keep it; a UTF-16 file reads as empty and is never written (see
    // CheckEncoding).

    // Throws ETextEncoding "<file> is saved as UTF-16; save it as UTF-8" when
    // the file is UTF-16; a missing file passes.  For readers that must not
    // take such a file for an empty one.
    void CheckEncoding() const;

    // The value of the first `key` in the first `section` (case ignored,
    // blanks around key and value dropped); `def` when the file, section or
    // key is missing.  Either way at most 2047 characters.
    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;

    // Replaces the first occurrence, else appends to the section, else appends
    // the section, else creates the file.  The file is replaced whole and
    // atomically.  False when the file cannot be written (it is left as it was).
    // Also false, with the file untouched, for what the format cannot hold: a
    // line break anywhere, a "]" in the section, an empty key or one holding
    // "=", a key that would read back as a section header.  The value is
    // written as given; blanks around it are dropped again when it is read.
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);

    // WriteString for each pair in order, in one replacement of the file.
    // Stops at the first pair the format cannot hold, still writing the pairs
    // before it, and then gives false.
    bool WriteStrings(std::string_view section, const IniEntries &entries);

    // Erases the first section of that name and writes `entries` into it anew
    // at the end of the file, as EraseSection then WriteStrings would, but in
    // one replacement of the file: a failure leaves the old section in place.
    bool ReplaceSection(std::string_view section, const IniEntries &entries);

    // Removes the first section of that name with its entries; a missing
    // section or file succeeds.  False when the file cannot be written.
    bool EraseSection(std::string_view section);

    // The keys of the first section of that name in file order, each once, as
    // many as fit whole in a 16384-character list (each key takes its length
    // plus one); listing stops at the first key that does not fit.
    std::vector<std::string> ReadSectionKeys(std::string_view section) const;

    // The listed keys (as ReadSectionKeys) each with its value (as ReadString
    // with an empty default), read in one pass.  A reader that must see a cut
    // asks for longer values (at most `maxLength` characters).
    IniEntries ReadSectionValues(std::string_view section, std::size_t maxLength = MaxValueLength) const;

    // The line (counted from 1, a CR, LF or CR LF ending each) of the entry
    // ReadString would read for `key` in `section`; none when there is none.
    // For messages that point a person at the file.
    std::optional<std::size_t> KeyLine(std::string_view section, std::string_view key) const;

    static constexpr std::size_t MaxValueLength = 2047;   // of a value read
    static constexpr std::size_t KeyListBudget = 16384;   // characters of a key list

private:
    // The file's text less a UTF-8 byte-order mark; false when it cannot be read.
    bool Load(std::string &text) const;

    std::string Name;
    std::string Path;
    IIniStorage *Storage;
};

// The system calls of the final steps of a write, so that tests can fail them
// (a full disk, a crash before the rename).  Default: write(2) and rename(2).
struct TIniFileIo {
    ssize_t (*Write)(int fd, const void *data, std::size_t size);
    int (*Rename)(const char *from, const char *to);
};
extern TIniFileIo IniFileIo;

// Merges a section into memo lines: replace by name, append new, remove on an
// empty value; other lines stay.  The lines are not emptied first.  Values
// are cut as ReadSectionValues cuts them.
void ReadSectionIntoLines(const TIniFile &ini, std::string_view section, Lines &lines,
                          std::size_t maxLength = TIniFile::MaxValueLength);

// Writes memo lines into a (just erased) section: one key per name, the first
// occurrence's value, all in one replacement of the file.  A line whose name
// is empty or blank is skipped, as such a key could never be read back.
// False when the file cannot be written or a name cannot be stored (the lines
// before that one are written).
bool WriteLinesToSection(TIniFile &ini, std::string_view section, const Lines &lines);

// Erasing the section and writing the lines back, in one replacement of the
// file (a failure or a crash never leaves the section erased).
bool ReplaceSectionWithLines(TIniFile &ini, std::string_view section, const Lines &lines);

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
