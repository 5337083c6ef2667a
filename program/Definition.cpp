#include "Definition.h"

#include "Codes.h"
#include "ReplyLengths.h"
#include "Streams.h"
#include "Utf8Path.h"
#include "Values.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

namespace {

// The sections a profile's readers use, in the order a ".ald" writes them.
const char *const SectionOrder[] = {"ALDL", "STREAM", "DEFINITION", LengthsSection, "WORDS",
                                    "MACROS", ValuesSection, CodesSection};

constexpr std::size_t MaxFileSize = 64u << 20;   // far beyond any definition

std::string Extension(std::string_view path)
{
    const auto slash = path.find_last_of("/\\");
    const auto dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    return UpperCase(path.substr(dot));
}

std::string ReadBytes(const std::string &path)
{
    std::ifstream in(PathOfUtf8(path), std::ios::binary);
    if (!in)
        throw EDefinition(std::string("cannot be read: ") + std::strerror(errno));
    std::string bytes;
    char buf[65536];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        bytes.append(buf, static_cast<std::size_t>(in.gcount()));
        if (bytes.size() > MaxFileSize)
            throw EDefinition("is larger than " + std::to_string(MaxFileSize >> 20) + " MB: no definition is");
    }
    if (in.bad())
        throw EDefinition(std::string("cannot be read: ") + std::strerror(errno));
    return bytes;
}

// The converted text, read like a file and never written.
class TTextStorage : public IIniStorage {
public:
    explicit TTextStorage(std::string text) : Text(std::move(text)) {}
    TRead Read(const std::string &, std::string &text) const override
    {
        text = Text;
        return TRead::Ok;
    }
    bool Change(const std::string &, const TChange &) override { return false; }

private:
    std::string Text;
};

// A chain longer than this is taken for a mistake rather than followed.
constexpr int MaxBaseDepth = 8;

// The file a profile's Base names: "<name>.ald" beside the profile first (a
// user's own family of profiles, the shipped streams among themselves), then
// the stream profiles by name.
std::string BaseFile(const std::string &name, const std::string &path)
{
    if (name.find_first_of("/\\:") != std::string::npos || name == "." || name == "..")
        throw EDefinition("its Base \"" + name + "\" is not the name of a profile (a name, without folders)");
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
    throw EDefinition("its Base \"" + name + "\" is neither a profile beside it nor a stream profile");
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
        throw EDefinition("builds on more than " + std::to_string(MaxBaseDepth) + " profiles in a row");
    const std::string basePath = BaseFile(base, path);
    std::error_code ec;
    const std::string seen = Utf8OfPath(std::filesystem::weakly_canonical(PathOfUtf8(basePath), ec));
    if (std::find(chain.begin(), chain.end(), seen) != chain.end())
        throw EDefinition("its Base \"" + base + "\" builds on itself again");
    chain.push_back(seen);
    TProfileText merged;
    try {
        merged = ReadBased(basePath, chain);
    } catch (const EDefinition &e) {
        throw EDefinition("its Base \"" + base + "\" (" + basePath + ") " + e.what());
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

bool HasBase(const std::string &path)
{
    return !IsDefinitionFile(path) && !TIniFile(path).ReadString(StreamSection, "Base", "").empty();
}

} // namespace

const IniEntries *TProfileText::Find(std::string_view section) const
{
    for (const auto &[name, entries] : Sections)
        if (SameText(name, section))
            return &entries;
    return nullptr;
}

bool IsDefinitionFile(std::string_view path)
{
    const std::string ext = Extension(path);
    return ext == ".ADX" || ext == ".ADS";
}

TImported ImportProfile(const std::string &path)
{
    const std::string bytes = ReadBytes(path);
    const std::string ext = Extension(path);
    const std::string name = path.substr(path.find_last_of("/\\") + 1);   // the same wherever the file lies
    if (ext == ".ADX")
        return ImportAdx(bytes, name);
    if (ext == ".ADS")
        return ImportAds(bytes, name);
    std::error_code ec;
    std::vector<std::string> chain{Utf8OfPath(std::filesystem::weakly_canonical(PathOfUtf8(path), ec))};
    return {ReadBased(path, chain), {}};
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

TProfileFile::TProfileFile(const std::string &path)
    : Storage([&]() -> std::unique_ptr<IIniStorage> {
          if (!IsDefinitionFile(path) && !HasBase(path))
              return nullptr;
          TImported imported = ImportProfile(path);
          NoteList = std::move(imported.Notes);
          return std::make_unique<TTextStorage>(WriteAld(imported.Profile));
      }()),
      File(path, Storage ? *Storage : DiskIniStorage())
{
}
