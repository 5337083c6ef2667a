#include "Streams.h"

#include "Common.h"
#include "IniFile.h"
#include "Platform.h"
#include "Utf8Path.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr const char *InstalledFolder = "share/brivano/streams";

// Whether `path` lies inside `folder` (both made absolute and normal).
bool Inside(const fs::path &path, const fs::path &folder)
{
    const fs::path p = path.lexically_normal();
    const fs::path f = folder.lexically_normal();
    const auto fEnd = std::mismatch(f.begin(), f.end(), p.begin(), p.end()).first;
    return fEnd == f.end() || (std::next(fEnd) == f.end() && fEnd->empty());
}

TStreamProfile ReadProfile(const fs::path &file)
{
    const TIniFile ini(Utf8OfPath(file));
    TStreamProfile p;
    p.Name = ini.ReadString(StreamSection, "Name", "");
    if (p.Name.empty())
        p.Name = Utf8OfPath(file.stem());
    p.Engines = ini.ReadString(StreamSection, "Engines", "");
    p.Years = ini.ReadString(StreamSection, "Years", "");
    p.Path = Utf8OfPath(file);
    return p;
}

std::vector<fs::path> ProfileFiles(const std::string &folder)
{
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(PathOfUtf8(folder), ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path &p = it->path();
        std::error_code fileEc;
        if (SameText(p.extension().string(), ".ald") && it->is_regular_file(fileEc))
            files.push_back(p);
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

std::vector<std::string> StreamFolders(const std::string &exePath)
{
    std::vector<std::string> folders;
    std::error_code ec;
    const fs::path exe = fs::absolute(PathOfUtf8(exePath), ec);
    if (ec)
        return folders;
#ifdef BRIVANO_BUILD_DIR
    // Programs in the build tree use its copy of the source tree's profiles.
    if (Inside(exe, BRIVANO_BUILD_DIR))
        folders.push_back((fs::path(BRIVANO_BUILD_DIR) / InstalledFolder).string());
#endif
    folders.push_back(Utf8OfPath((exe.parent_path().parent_path() / InstalledFolder).lexically_normal()));
    std::erase_if(folders, [](const std::string &f) {
        std::error_code e;
        return !fs::is_directory(PathOfUtf8(f), e);
    });
    return folders;
}

std::vector<std::string> StreamFolders()
{
    const std::string exe = platform::ExecutablePath();
    return exe.empty() ? std::vector<std::string>() : StreamFolders(exe);
}

std::vector<TStreamProfile> ListStreams(const std::vector<std::string> &folders)
{
    std::vector<TStreamProfile> found;
    for (const std::string &folder : folders)
        for (const fs::path &file : ProfileFiles(folder)) {
            TStreamProfile p = ReadProfile(file);
            const bool hidden = std::any_of(found.begin(), found.end(),
                                            [&](const TStreamProfile &q) { return SameText(q.Name, p.Name); });
            if (!hidden)
                found.push_back(std::move(p));
        }
    std::sort(found.begin(), found.end(),
              [](const TStreamProfile &a, const TStreamProfile &b) { return UpperCase(a.Name) < UpperCase(b.Name); });
    return found;
}

std::optional<TStreamProfile> FindStream(std::string_view name, const std::vector<std::string> &folders)
{
    for (const std::string &folder : folders)
        for (const fs::path &file : ProfileFiles(folder)) {
            if (SameText(Utf8OfPath(file.stem()), name))
                return ReadProfile(file);
            TStreamProfile p = ReadProfile(file);
            if (SameText(p.Name, name))
                return p;
        }
    return std::nullopt;
}
