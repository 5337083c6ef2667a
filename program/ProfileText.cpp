#include "ProfileText.h"

#include "Codes.h"
#include "ReplyLengths.h"
#include "Streams.h"
#include "Utf8Path.h"
#include "Values.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <limits>

namespace {

// The sections a profile's readers use, in the order a ".ald" writes them.
const char *const SectionOrder[] = {"ALDL", "STREAM", "DEFINITION", LengthsSection, "WORDS",
                                    "MACROS", ValuesSection, CodesSection};

// A chain longer than this is taken for a mistake rather than followed.
constexpr int MaxBaseDepth = 8;

// The file a profile's Base names: "<name>.ald" beside the profile first (a
// user's own family of profiles, the shipped streams among themselves), then
// the stream profiles by name.
std::string BaseFile(const std::string &name, const std::string &path)
{
    if (name.find_first_of("/\\:") != std::string::npos || name == "." || name == "..")
        throw EProfileBase("its Base \"" + name + "\" is not the name of a profile (a name, without folders)");
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path folder = PathOfUtf8(path).parent_path();
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path &p = it->path();
        std::error_code fileEc;
        if (SameText(p.extension().string(), ".ald") && SameText(Utf8OfPath(p.stem()), name) &&
            it->is_regular_file(fileEc))
            return Utf8OfPath(p);
    }
    if (const auto stream = FindStream(name))
        return stream->Path;
    throw EProfileBase("its Base \"" + name + "\" is neither a profile beside it nor a stream profile");
}

// The profile at `path` whole: its base's sections with its own entries
// merged in as the window merges a section into lines (replace by name,
// append new, remove on an empty value).  [STREAM] says what the file itself
// is for, so it is never taken from the base.
TProfileText ReadBased(const std::string &path, std::vector<std::string> &chain)
{
    const TIniFile own(path);
    const std::string base = own.ReadString(StreamSection, "Base", "");
    if (base.empty())
        return ReadProfileText(own);
    if (static_cast<int>(chain.size()) > MaxBaseDepth)
        throw EProfileBase("builds on more than " + std::to_string(MaxBaseDepth) + " profiles in a row");
    const std::string basePath = BaseFile(base, path);
    std::error_code ec;
    const std::string seen = Utf8OfPath(std::filesystem::weakly_canonical(PathOfUtf8(basePath), ec));
    if (std::find(chain.begin(), chain.end(), seen) != chain.end())
        throw EProfileBase("its Base \"" + base + "\" builds on itself again");
    chain.push_back(seen);
    TProfileText merged;
    try {
        merged = ReadBased(basePath, chain);
    } catch (const EProfileBase &e) {
        throw EProfileBase("its Base \"" + base + "\" (" + basePath + ") " + e.what());
    }
    TProfileText text;
    for (const char *section : SectionOrder) {
        Lines lines;
        if (!SameText(section, StreamSection))
            if (const IniEntries *entries = merged.Find(section))
                for (const auto &[key, value] : *entries)
                    lines.push_back(key + "=" + value);
        ReadSectionIntoLines(own, section, lines, std::numeric_limits<std::size_t>::max());
        IniEntries entries;
        for (const std::string &line : lines) {
            const auto eq = line.find('=');
            // Written out whole (--convert), the profile stands alone.
            if (SameText(section, StreamSection) && SameText(LineName(line), "Base"))
                continue;
            entries.emplace_back(line.substr(0, eq), eq == std::string::npos ? "" : line.substr(eq + 1));
        }
        if (!entries.empty())
            text.Sections.emplace_back(section, std::move(entries));
    }
    return text;
}

bool HasBase(const std::string &path) { return BuildsOnAnother(TIniFile(path)); }


// Reads as the disk does; a profile that builds on another reads whole, and
// a change of it is made to the whole text and written so, standing alone.
class TWholeStorage : public IIniStorage {
public:
    TRead Read(const std::string &path, std::string &text) const override
    {
        const TRead r = DiskIniStorage().Read(path, text);
        if (r == TRead::Ok && HasBase(path)) {
            try {
                text = WriteAld(ReadWholeProfile(path));
            } catch (const EProfileBase &) {
                text.clear();
                return TRead::Failed;
            }
        }
        return r;
    }
    bool Change(const std::string &path, const TChange &change) override
    {
        if (!HasBase(path))
            return DiskIniStorage().Change(path, change);
        std::string whole;
        try {
            whole = WriteAld(ReadWholeProfile(path));
        } catch (const EProfileBase &) {
            return false;
        }
        return DiskIniStorage().Change(
            path, [&](std::string_view, bool exists, std::string &out) { return change(whole, exists, out); });
    }
};

} // namespace

const IniEntries *TProfileText::Find(std::string_view section) const
{
    for (const auto &[name, entries] : Sections)
        if (SameText(name, section))
            return &entries;
    return nullptr;
}

TProfileText ReadProfileText(const TIniFile &profile)
{
    TProfileText text;
    for (const char *section : SectionOrder) {
        // Whole values: a line too long for a profile stays too long, and is refused where it is read.
        IniEntries entries = profile.ReadSectionValues(section, std::numeric_limits<std::size_t>::max());
        if (!entries.empty())
            text.Sections.emplace_back(section, std::move(entries));
    }
    return text;
}

std::string WriteAld(const TProfileText &profile)
{
    std::string out;
    for (const auto &[section, entries] : profile.Sections) {
        out += "[" + section + "]\n";
        for (const auto &[key, value] : entries)
            out += key + "=" + value + "\n";
    }
    return out;
}


bool BuildsOnAnother(const TIniFile &profile) { return !profile.ReadString(StreamSection, "Base", "").empty(); }

TProfileText ReadWholeProfile(const std::string &path)
{
    std::error_code ec;
    std::vector<std::string> chain{Utf8OfPath(std::filesystem::weakly_canonical(PathOfUtf8(path), ec))};
    return ReadBased(path, chain);
}

IIniStorage &WholeProfileStorage()
{
    static TWholeStorage storage;
    return storage;
}
