#include "IniFile.h"

#include "Platform.h"
#include "TextEncoding.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unordered_map>
#include <type_traits>
#include <unordered_set>

TIniFileIo IniFileIo = {[](int fd, const void *data, std::size_t size) -> ssize_t {
                            return platform::Write(fd, data, size);
                        },
                        platform::Rename};

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

std::string CutValue(std::string_view v, std::size_t maxLength = TIniFile::MaxValueLength)
{
    return std::string(v.substr(0, maxLength));
}

// ---- Lines -------------------------------------------------------------

// One line of a file: its text is [Begin, End), its line end [End, Next).
struct TLine {
    std::size_t Begin, End, Next;
};

// Splits text into lines ending at CR, LF or CR LF.  Keeps the position of
// the next CR and the next LF so that a file with only one kind stays linear.
class TLineScanner {
public:
    explicit TLineScanner(std::string_view text)
        : Text(text), NextCr(text.find('\r')), NextLf(text.find('\n')) {}

    bool Next(TLine &line)
    {
        if (Pos >= Text.size())
            return false;
        if (NextCr != npos && NextCr < Pos)
            NextCr = Text.find('\r', Pos);
        if (NextLf != npos && NextLf < Pos)
            NextLf = Text.find('\n', Pos);
        std::size_t end = std::min(NextCr, NextLf);
        if (end == npos) {
            line = {Pos, Text.size(), Text.size()};
        } else {
            std::size_t next = end + 1;
            if (Text[end] == '\r' && next < Text.size() && Text[next] == '\n')
                ++next;
            line = {Pos, end, next};
        }
        Pos = line.Next;
        return true;
    }

private:
    std::string_view Text;
    std::size_t Pos = 0;
    std::size_t NextCr;   // npos when none is left
    std::size_t NextLf;
};

enum class TKind { Other, Header, Entry };

struct TLineInfo {
    TKind Kind = TKind::Other;
    std::string_view Name;    // section name or key, blanks dropped
    std::string_view Value;   // entry value, blanks dropped
};

// A header is "[" name "]" after optional blanks; text after the "]" is
// ignored.  An entry is a line with "=" and a key that is not blank.  All
// other lines (blank ones, comments, text without "=") carry nothing.
TLineInfo Classify(std::string_view line)
{
    TLineInfo info;
    std::size_t p = 0;
    while (p < line.size() && IsBlank(line[p]))
        ++p;
    if (p < line.size() && line[p] == '[') {
        std::size_t close = line.find(']', p + 1);
        if (close != npos) {
            info.Kind = TKind::Header;
            info.Name = Trim(line.substr(p + 1, close - p - 1));
            return info;
        }
    }
    std::size_t eq = line.find('=');
    if (eq == npos)
        return info;
    std::string_view key = Trim(line.substr(0, eq));
    if (key.empty())
        return info;
    info.Kind = TKind::Entry;
    info.Name = key;
    info.Value = Trim(line.substr(eq + 1));
    return info;
}

// Calls `entry(key, value)` (or `entry(key, value, line)`, the line
// counted from 1) for each entry of the first section called `section`, in
// file order, until it returns false.
template <typename F>
void ForEachEntry(std::string_view text, std::string_view section, F entry)
{
    TLineScanner scan(text);
    TLine line;
    bool inside = false;
    std::size_t number = 0;
    while (scan.Next(line)) {
        ++number;
        TLineInfo info = Classify(text.substr(line.Begin, line.End - line.Begin));
        if (info.Kind == TKind::Header) {
            if (inside)
                return;   // only the first section of that name counts
            inside = SameText(info.Name, section);
        } else if (inside && info.Kind == TKind::Entry) {
            bool more;
            if constexpr (std::is_invocable_v<F, std::string_view, std::string_view, std::size_t>)
                more = entry(info.Name, info.Value, number);
            else
                more = entry(info.Name, info.Value);
            if (!more)
                return;
        }
    }
}

// ---- Files -------------------------------------------------------------

// Closes a descriptor when it goes out of scope.
class TFd {
public:
    explicit TFd(int fd = -1) : Fd(fd) {}
    ~TFd() { Close(); }
    TFd(const TFd &) = delete;
    TFd &operator=(const TFd &) = delete;
    int Get() const { return Fd; }
    bool Close()
    {
        int fd = Fd;
        Fd = -1;
        return fd < 0 || platform::Close(fd) == 0;
    }

private:
    int Fd;
};

using TLoad = IIniStorage::TRead;

// Reads a whole regular file.  Missing when there is no file at that path;
// Failed when there is one that cannot be read or is not a regular file.
TLoad LoadFile(const std::string &path, std::string &out)
{
    out.clear();
    if (path.empty())
        return TLoad::Missing;
    // A FIFO in the file's place must not hang the reader.
    TFd fd(platform::OpenToRead(path));
    if (fd.Get() < 0)
        return (errno == ENOENT || errno == ENOTDIR) ? TLoad::Missing : TLoad::Failed;
    platform::FileInfo st;
    if (!platform::FdStat(fd.Get(), st) || st.Kind != platform::FileKind::Regular)
        return TLoad::Failed;
    if (st.Size > 0)
        out.reserve(static_cast<std::size_t>(st.Size));
    char buf[65536];
    for (;;) {
        long n = platform::Read(fd.Get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            out.clear();
            return TLoad::Failed;
        }
        if (n == 0)
            break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return TLoad::Ok;
}

std::string DirName(const std::string &path)
{
    std::size_t slash = path.find_last_of(platform::kSeparators);
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string BaseName(const std::string &path)
{
    std::size_t slash = path.find_last_of(platform::kSeparators);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links to the file a write must replace, so that a link
// keeps pointing at the (new) file instead of being replaced by one.
bool ResolveLinks(std::string path, std::string &target)
{
    for (int hops = 0; hops < 40; ++hops) {
        platform::FileInfo st;
        if (!platform::LinkStat(path, st)) {
            if (errno != ENOENT)
                return false;
            target = path;
            return true;
        }
        if (st.Kind != platform::FileKind::Link) {
            target = path;
            return true;
        }
        std::string link;
        if (!platform::ReadLink(path, link) || link.empty())
            return false;
        path = link[0] == '/' ? link : DirName(path) + "/" + link;
    }
    return false;   // a loop of links
}

bool WriteAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        ssize_t n = IniFileIo.Write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Puts `data` in place of `target` through a temporary file in the same
// folder: written, flushed to disk, given the old file's mode and owner, then
// renamed over the old one.  On any failure the old file stays as it was and
// the temporary file is removed.
bool ReplaceFile(const std::string &target, const platform::FileInfo *old, std::string_view data)
{
    std::string base = BaseName(target);
    if (base.empty())
        return false;
    std::string dir = DirName(target);
    std::string temp = dir + "/." + base.substr(0, 200) + ".XXXXXX";
    TFd fd(platform::MakeTemp(temp));
    if (fd.Get() < 0)
        return false;

    bool ok = WriteAll(fd.Get(), data) && platform::Sync(fd.Get()) == 0;
    if (ok) {
        const unsigned mode = old ? old->Mode : platform::NewFileMode();
        if (old)
            platform::KeepOwner(fd.Get(), *old);
        ok = platform::SetMode(fd.Get(), mode);
    }
    ok = fd.Close() && ok;
    if (ok)
        ok = IniFileIo.Rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        platform::Remove(temp);
        return false;
    }
    platform::SyncFolder(dir);   // the rename itself reaches the disk
    return true;
}

enum class TEdit { Unchanged, Changed, Refused, ChangedThenRefused };

// A file split into lines, with what an edit needs to know about them.
struct TDoc {
    std::string_view Text;
    std::vector<TLine> Lines;
    std::string Eol;   // the line end new lines get

    explicit TDoc(std::string_view text) : Text(text)
    {
        TLineScanner scan(text);
        TLine line;
        while (scan.Next(line))
            Lines.push_back(line);
        // New lines follow the file's own line ends; a new file gets CR LF.
        Eol = "\r\n";
        for (const TLine &l : Lines) {
            if (l.Next > l.End) {
                Eol.assign(text.substr(l.End, l.Next - l.End));
                break;
            }
        }
    }

    std::string_view LineText(std::size_t i) const
    {
        return Text.substr(Lines[i].Begin, Lines[i].End - Lines[i].Begin);
    }
    std::string_view WholeLine(std::size_t i) const
    {
        return Text.substr(Lines[i].Begin, Lines[i].Next - Lines[i].Begin);
    }

    // The first section called `section`: its header line and the line after
    // its last line (the next header or the end).  False when there is none.
    bool FindSection(std::string_view section, std::size_t &header, std::size_t &end) const
    {
        bool found = false;
        for (std::size_t i = 0; i < Lines.size(); ++i) {
            TLineInfo info = Classify(LineText(i));
            if (info.Kind != TKind::Header)
                continue;
            if (found) {
                end = i;
                return true;
            }
            if (SameText(info.Name, section)) {
                found = true;
                header = i;
            }
        }
        end = Lines.size();
        return found;
    }
};

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != npos; }

// A section name the header line can carry and that reads back the same.
bool StorableSection(std::string_view section)
{
    return !HasLineBreak(section) && section.find(']') == npos;
}

// A key and value whose line reads back as that entry (not as a header,
// another key or more than one line).
bool StorableEntry(std::string_view key, std::string_view value)
{
    if (key.empty() || key.find('=') != npos || HasLineBreak(key) || HasLineBreak(value))
        return false;
    if (key[0] == '[' && (key.find(']') != npos || value.find(']') != npos))
        return false;
    return true;
}

std::string EntryLine(std::string_view key, std::string_view value)
{
    std::string s;
    s.reserve(key.size() + 1 + value.size());
    s.append(key);
    s += '=';
    s.append(value);
    return s;
}

// Applies writes of key=value pairs to the first section called `section`.
TEdit ApplyWrites(std::string_view text, std::string_view section, const IniEntries &entries, std::string &out)
{
    if (!StorableSection(section))
        return TEdit::Refused;
    TDoc doc(text);
    std::size_t header = 0, end = 0;
    bool exists = doc.FindSection(section, header, end);

    // Where each key of the section is: a line index, or Lines.size() + k for
    // the k-th line added.
    std::unordered_map<std::string, std::size_t> where;
    std::size_t lastEntry = header;
    if (exists) {
        for (std::size_t i = header + 1; i < end; ++i) {
            TLineInfo info = Classify(doc.LineText(i));
            if (info.Kind != TKind::Entry)
                continue;
            lastEntry = i;
            where.try_emplace(UpperCase(info.Name), i);
        }
    }

    std::unordered_map<std::size_t, std::string> replaced;
    std::vector<std::pair<std::string_view, std::string_view>> added;
    bool refused = false;
    for (const auto &[rawKey, value] : entries) {
        std::string_view key = Trim(rawKey);
        if (!StorableEntry(key, value)) {
            refused = true;
            break;
        }
        auto [it, isNew] = where.try_emplace(UpperCase(key), doc.Lines.size() + added.size());
        // A key keeps its first spelling; only the value changes.
        if (isNew) {
            added.emplace_back(key, value);
        } else if (it->second >= doc.Lines.size()) {
            added[it->second - doc.Lines.size()].second = value;
        } else {
            TLineInfo old = Classify(doc.LineText(it->second));
            if (old.Value == Trim(value))
                replaced.erase(it->second);   // reads the same already: leave the line as it is
            else
                replaced[it->second] = EntryLine(old.Name, value);
        }
    }
    if (replaced.empty() && added.empty())
        return refused ? TEdit::Refused : TEdit::Unchanged;

    out.clear();
    out.reserve(text.size() + 64 + added.size() * 32);
    // Added lines take the line end of the line they follow, so that they
    // never join a following LF into a CR LF; after a last line that has no
    // line end, the file's own kind.
    auto emitAdded = [&](std::string_view after) {
        std::string_view eol = after.empty() ? std::string_view(doc.Eol) : after;
        if (after.empty())
            out += eol;
        for (const auto &[key, value] : added) {
            out.append(key);
            out += '=';
            out.append(value);
            out += eol;
        }
    };
    for (std::size_t i = 0; i < doc.Lines.size(); ++i) {
        auto r = replaced.find(i);
        if (r == replaced.end()) {
            out.append(doc.WholeLine(i));
        } else {
            out += r->second;
            out.append(text.substr(doc.Lines[i].End, doc.Lines[i].Next - doc.Lines[i].End));
        }
        if (exists && i == lastEntry && !added.empty())
            emitAdded(text.substr(doc.Lines[i].End, doc.Lines[i].Next - doc.Lines[i].End));
    }
    if (!exists) {
        std::string_view eol = doc.Eol;
        if (!text.empty()) {
            const TLine &last = doc.Lines.back();
            if (last.Next == last.End)
                out += eol;   // the file did not end its last line
            else
                eol = text.substr(last.End, last.Next - last.End);
            if (!Trim(doc.LineText(doc.Lines.size() - 1)).empty())
                out += eol;   // a blank line before the new section
        }
        out += '[';
        out.append(section);
        out += ']';
        out += eol;
        emitAdded(eol);
    }
    return refused ? TEdit::ChangedThenRefused : TEdit::Changed;
}

TEdit ApplyErase(std::string_view text, std::string_view section, std::string &out)
{
    TDoc doc(text);
    std::size_t header = 0, end = 0;
    if (!doc.FindSection(section, header, end))
        return TEdit::Unchanged;
    out.clear();
    out.append(text.substr(0, doc.Lines[header].Begin));
    if (end < doc.Lines.size())
        out.append(text.substr(doc.Lines[end].Begin));
    return TEdit::Changed;
}

// The files on disk.
class TDiskStorage : public IIniStorage {
public:
    TRead Read(const std::string &path, std::string &text) const override { return LoadFile(path, text); }

    bool Change(const std::string &path, const TChange &change) override
    {
        std::string target;
        if (!ResolveLinks(path, target))
            return false;
        platform::FileInfo st;
        bool exists = platform::Stat(target, st);
        if (!exists && errno != ENOENT)
            return false;
        if (exists && st.Kind != platform::FileKind::Regular)
            return false;

        std::string text;
        TLoad load = LoadFile(target, text);
        if (load == TLoad::Failed || (exists && load != TLoad::Ok))
            return false;
        std::string out;
        if (!change(text, exists, out))
            return true;
        if (exists) {
            // A file without any write permission bit is read-only by the user's
            // choice, even for a user whom the system would let write it.
            if ((st.Mode & 0222) == 0 || !platform::MayWrite(target, false))
                return false;
        }
        return ReplaceFile(target, exists ? &st : nullptr, out);
    }
};

// Lets `edit` make the new contents of the file and puts them in place.
// A UTF-8 byte-order mark stays where it was, so that a file saved without
// edits keeps its bytes; a file marked as UTF-16 is never written into (it
// would become a mix of two encodings).  Without a mark nothing is guessed:
// a file this store wrote, NUL bytes in its values included, stays writable.
template <typename F>
bool ModifyFile(IIniStorage &storage, const std::string &path, F edit)
{
    TEdit result = TEdit::Unchanged;
    const bool done = storage.Change(path, [&](std::string_view text, bool exists, std::string &out) {
        if (HasUtf16Mark(text)) {
            result = TEdit::Refused;
            return false;
        }
        const std::size_t mark = Utf8MarkSize(text);
        result = edit(text.substr(mark), out);
        if (mark > 0 && (result == TEdit::Changed || result == TEdit::ChangedThenRefused))
            out.insert(0, text.substr(0, mark));
        if (result == TEdit::Changed && exists && out == text)
            result = TEdit::Unchanged;
        if (result == TEdit::ChangedThenRefused && exists && out == text)
            result = TEdit::Refused;
        return result == TEdit::Changed || result == TEdit::ChangedThenRefused;
    });
    return done && (result == TEdit::Unchanged || result == TEdit::Changed);
}

} // namespace

// ---- TIniFile ----------------------------------------------------------

IIniStorage &DiskIniStorage()
{
    static TDiskStorage disk;
    return disk;
}

TIniFile::TIniFile(std::string path, IIniStorage &storage) : Name(std::move(path)), Path(Name), Storage(&storage)
{
    std::replace(Path.begin(), Path.end(), '\\', '/');
}

bool TIniFile::Load(std::string &text) const
{
    if (Storage->Read(Path, text) != TLoad::Ok)
        return false;
    text.erase(0, Utf8MarkSize(text));
    return true;
}

void TIniFile::CheckEncoding() const
{
    std::string text;
    if (Storage->Read(Path, text) == TLoad::Ok)
        RefuseUtf16(text, Name);
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const
{
    std::string text;
    if (!Load(text))
        return CutValue(def);
    std::string_view wantKey = Trim(key);
    std::string result = CutValue(def);
    ForEachEntry(text, Trim(section), [&](std::string_view k, std::string_view v) {
        if (!SameText(k, wantKey))
            return true;
        result = CutValue(v);
        return false;
    });
    return result;
}

IniEntries TIniFile::ReadSectionValues(std::string_view section, std::size_t maxLength) const
{
    IniEntries entries;
    std::string text;
    if (!Load(text))
        return entries;
    std::unordered_set<std::string> seen;
    std::size_t used = 0;
    ForEachEntry(text, Trim(section), [&](std::string_view k, std::string_view v) {
        if (!seen.insert(UpperCase(k)).second)
            return true;   // a later occurrence of a key already listed
        if (k.size() + 1 > KeyListBudget - used)
            return false;
        used += k.size() + 1;
        entries.emplace_back(std::string(k), CutValue(v, maxLength));
        return true;
    });
    return entries;
}

std::optional<std::size_t> TIniFile::KeyLine(std::string_view section, std::string_view key) const
{
    std::string text;
    if (!Load(text))
        return std::nullopt;
    std::optional<std::size_t> found;
    const std::string_view wantKey = Trim(key);
    ForEachEntry(text, Trim(section), [&](std::string_view k, std::string_view, std::size_t line) {
        if (!SameText(k, wantKey))
            return true;
        found = line;
        return false;
    });
    return found;
}

std::vector<std::string> TIniFile::ReadSectionKeys(std::string_view section) const
{
    std::vector<std::string> keys;
    for (auto &entry : ReadSectionValues(section))
        keys.push_back(std::move(entry.first));
    return keys;
}

bool TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    return WriteStrings(section, IniEntries{{std::string(key), std::string(value)}});
}

bool TIniFile::WriteStrings(std::string_view section, const IniEntries &entries)
{
    std::string_view sec = Trim(section);
    return ModifyFile(*Storage, Path, [&](std::string_view text, std::string &out) {
        return ApplyWrites(text, sec, entries, out);
    });
}

bool TIniFile::EraseSection(std::string_view section)
{
    std::string_view sec = Trim(section);
    return ModifyFile(*Storage, Path, [&](std::string_view text, std::string &out) {
        return ApplyErase(text, sec, out);
    });
}

bool TIniFile::ReplaceSection(std::string_view section, const IniEntries &entries)
{
    std::string_view sec = Trim(section);
    return ModifyFile(*Storage, Path, [&](std::string_view text, std::string &out) {
        std::string erased;
        const bool wasThere = ApplyErase(text, sec, erased) == TEdit::Changed;
        const std::string_view base = wasThere ? std::string_view(erased) : text;
        const TEdit written = entries.empty() ? TEdit::Unchanged : ApplyWrites(base, sec, entries, out);
        if (written == TEdit::Refused || written == TEdit::ChangedThenRefused)
            return TEdit::Refused;   // all or nothing: the old section stays
        if (written == TEdit::Unchanged) {
            if (!wasThere)
                return TEdit::Unchanged;
            out = std::move(erased);
        }
        return TEdit::Changed;
    });
}

// ---- Line rules --------------------------------------------------------

void ReadSectionIntoLines(const TIniFile &ini, std::string_view section, Lines &lines, std::size_t maxLength)
{
    // The first line of each name (upper-cased), so that each key finds its
    // line without a search through all of them.  The listed keys are all
    // different, so no name is looked up twice.
    std::unordered_map<std::string, std::size_t> firstLine;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (LineHasName(lines[i]))
            firstLine.try_emplace(UpperCase(LineName(lines[i])), i);
    std::vector<bool> removed(lines.size(), false);

    for (const auto &[key, value] : ini.ReadSectionValues(section, maxLength)) {
        auto found = firstLine.find(UpperCase(key));
        if (!value.empty()) {
            std::string line = key + "=" + value;
            if (found != firstLine.end())
                lines[found->second] = std::move(line);
            else
                lines.push_back(std::move(line));
        } else if (found != firstLine.end()) {
            removed[found->second] = true;
        }
    }
    removed.resize(lines.size(), false);

    std::size_t keep = 0;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (!removed[i]) {
            if (keep != i)
                lines[keep] = std::move(lines[i]);
            ++keep;
        }
    lines.resize(keep);
}

namespace {

// One entry per name (equal ignoring case), in line order, with the value of
// the name's first line; lines whose name is empty are skipped.
IniEntries SectionEntries(const Lines &lines)
{
    // The value of each name's first line (names equal ignoring case).
    std::unordered_map<std::string, std::string_view> first;
    for (const std::string &line : lines) {
        std::size_t eq = line.find('=');
        if (eq != std::string::npos)
            first.try_emplace(UpperCase(std::string_view(line).substr(0, eq)),
                              std::string_view(line).substr(eq + 1));
    }
    IniEntries entries;
    for (const std::string &line : lines) {
        std::string name = LineName(line);
        if (Trim(name).empty())
            continue;
        entries.emplace_back(name, std::string(first.at(UpperCase(name))));
    }
    return entries;
}

} // namespace

bool WriteLinesToSection(TIniFile &ini, std::string_view section, const Lines &lines)
{
    const IniEntries entries = SectionEntries(lines);
    return entries.empty() || ini.WriteStrings(section, entries);
}

bool ReplaceSectionWithLines(TIniFile &ini, std::string_view section, const Lines &lines)
{
    return ini.ReplaceSection(section, SectionEntries(lines));
}

void RemoveLinesWithoutEquals(Lines &lines)
{
    std::erase_if(lines, [](const std::string &line) { return !LineHasName(line); });
}

int32_t StrToIntStrict(std::string_view text)
{
    int32_t value;
    if (!ParseNumberText(text, value))
        // The message is a C string in the end: name the text up to a NUL.
        throw EConvertError("'" + std::string(text.substr(0, text.find('\0'))) + "' is not a valid integer value");
    return value;
}

int ChooseItemIndex(const std::vector<std::string> &items, std::string_view text)
{
    for (std::size_t i = 0; i < items.size(); ++i)
        if (SameText(items[i], text))
            return static_cast<int>(i);
    return -1;
}
