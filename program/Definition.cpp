/*
 * Picks a reader by the path's extension and gives back a profile. ImportProfile does the reading;
 * TProfileFile goes through it for a definition or a profile that builds on another, and lets its
 * TIniFile read the resulting text from memory instead of the disk.
 */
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

constexpr std::size_t MaxFileSize = 64u << 20;   // far beyond any definition

std::string Extension(std::string_view path)
{
    // A dot before the last slash belongs to a folder: "logs.v2/run" has no extension.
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
    // The last block fills buf only in part and fails the read, so gcount is what saves the tail.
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

bool IsDefinitionFile(std::string_view path)
{
    const std::string ext = Extension(path);
    return ext == ".ADX" || ext == ".ADS";
}

TImported ImportProfile(const std::string &path)
{
    const std::string bytes = ReadBytes(path);
    const std::string ext = Extension(path);
    // Without a slash npos + 1 wraps to 0, and the whole path is the name.
    const std::string name = path.substr(path.find_last_of("/\\") + 1);   // the same wherever the file lies
    if (ext == ".ADX")
        return ImportAdx(bytes, name);
    if (ext == ".ADS")
        return ImportAds(bytes, name);
    try {
        return {ReadWholeProfile(path), {}};
    } catch (const EProfileBase &e) {
        throw EDefinition(e.what());
    }
}

TProfileFile::TProfileFile(const std::string &path)
    : Storage([&]() -> std::unique_ptr<IIniStorage> {
          // Members are built in the order they are declared: NoteList has to exist before this
          // lambda fills it, and Storage before File is built on it. Reordering them in the class
          // breaks both.
          if (!IsDefinitionFile(path) && !BuildsOnAnother(TIniFile(path)))
              return nullptr;
          TImported imported = ImportProfile(path);
          NoteList = std::move(imported.Notes);
          return std::make_unique<TTextStorage>(WriteAld(imported.Profile));
      }()),
      File(path, Storage ? *Storage : DiskIniStorage())
{
}
