#include "port_map.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace ecmsim {

namespace {

std::runtime_error systemError(const std::string& what)
{
    return std::runtime_error(what + ": " + std::strerror(errno));
}

std::optional<std::string> linkTarget(const std::string& path)
{
    std::string buffer(4096, '\0');
    const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0 || static_cast<std::size_t>(n) >= buffer.size())
        return std::nullopt;
    buffer.resize(static_cast<std::size_t>(n));
    return buffer;
}

bool namesPtyTerminal(const std::string& target)
{
    constexpr std::string_view prefix = "/dev/pts/";
    if (!target.starts_with(prefix) || target.size() == prefix.size())
        return false;
    for (std::size_t i = prefix.size(); i < target.size(); ++i)
        if (target[i] < '0' || target[i] > '9')
            return false;
    return true;
}

// mkdir -p; new folders are private, as configuration folders should be.
void makeFolders(const std::string& folder)
{
    for (std::size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/')
            continue;
        const std::string part = folder.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            throw systemError("cannot create folder " + part);
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw std::runtime_error("port map folder " + folder + " is not a folder");
}

}  // namespace

std::string portMapFolder()
{
    std::string config;
    // The base-directory rules ignore a relative XDG_CONFIG_HOME.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
        config = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] == '\0') {
            const passwd* pw = ::getpwuid(::getuid());
            home = pw ? pw->pw_dir : nullptr;
        }
        if (!home || home[0] == '\0')
            throw std::runtime_error("no home folder for the port map (set HOME or XDG_CONFIG_HOME)");
        config = std::string(home) + "/.config";
    }
    while (config.size() > 1 && config.back() == '/')
        config.pop_back();
    return config + "/brivano/ports";
}

PortMapEntry::PortMapEntry(const std::string& folder, int port, std::string target, bool force)
    : path_(folder + "/com" + std::to_string(port)), target_(std::move(target))
{
    makeFolders(folder);

    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0) {
        const auto existing = S_ISLNK(st.st_mode) ? linkTarget(path_) : std::nullopt;
        if (S_ISDIR(st.st_mode))
            throw std::runtime_error("port map entry " + path_ + " is a folder");
        if (!(existing && namesPtyTerminal(*existing)) && !force)
            throw std::runtime_error("port map entry " + path_ + " exists and is not a link to a pseudo-terminal" +
                                     (existing ? " (it links to " + *existing + ")" : std::string()) +
                                     "; use --force to replace it");
        replaced_ = existing ? *existing : std::string("a file that is no link");
    } else if (errno != ENOENT) {
        throw systemError("cannot inspect " + path_);
    }

    // A new link renamed over the old entry: it is never missing in between.
    const std::string temporary = folder + "/.com" + std::to_string(port) + ".new." + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    if (::symlink(target_.c_str(), temporary.c_str()) != 0)
        throw systemError("cannot create link " + temporary);
    if (::rename(temporary.c_str(), path_.c_str()) != 0) {
        const int saved = errno;
        ::unlink(temporary.c_str());
        errno = saved;
        throw systemError("cannot install " + path_);
    }
}

PortMapEntry::~PortMapEntry()
{
    // Someone may have pointed the entry elsewhere meanwhile; that is theirs.
    struct stat st {};
    if (::lstat(path_.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return;
    if (linkTarget(path_) == target_)
        ::unlink(path_.c_str());
}

}  // namespace ecmsim
