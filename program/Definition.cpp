#include "Definition.h"

#include "Codes.h"
#include "ReplyLengths.h"
#include "Utf8Path.h"
#include "Values.h"

#include <cerrno>
#include <cstring>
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
    return {ReadProfileText(TIniFile(path)), {}};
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
          if (!IsDefinitionFile(path))
              return nullptr;
          TImported imported = ImportProfile(path);
          NoteList = std::move(imported.Notes);
          return std::make_unique<TTextStorage>(WriteAld(imported.Profile));
      }()),
      File(path, Storage ? *Storage : DiskIniStorage())
{
}
