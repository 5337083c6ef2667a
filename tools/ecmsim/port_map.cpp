/*
 * Installs a symlink for a port number on construction and takes it away on destruction, so the
 * link lives as long as the object. The constructor makes the folder, judges what already stands
 * at the path, and only then links. The destructor compares the link with the stored target before
 * unlinking.
 */
#include "port_map.h"

#include "portpath.h"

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
    // readlink() adds no terminator and cuts silently, so a result that fills the buffer may be
    // incomplete and counts as no target.
    if (n < 0 || static_cast<std::size_t>(n) >= buffer.size())
        return std::nullopt;
    buffer.resize(static_cast<std::size_t>(n));
    return buffer;
}

bool namesPtyTerminal(const std::string& target)
{
    constexpr std::string_view prefix = "/dev/pts/";
    // "/dev/pts/7" passes; the bare prefix and "/dev/pts/ptmx" do not.
    if (!target.starts_with(prefix) || target.size() == prefix.size())
        return false;
    for (std::size_t i = prefix.size(); i < target.size(); ++i)
        if (target[i] < '0' || target[i] > '9')
            return false;
    return true;
}

}  // namespace

std::string portMapFolder()
{
    std::string folder = serlink::PortMapDir();
    if (folder.empty())
        throw std::runtime_error("no home folder for the port map (set HOME or XDG_CONFIG_HOME)");
    return folder;
}

PortMapEntry::PortMapEntry(const std::string& folder, int port, std::string target, bool force)
    : path_(serlink::MapEntryPath(folder, port)), target_(std::move(target))
{
    // The helper returns the error number, so the cause is read from err and not from errno.
    if (const int err = serlink::MakeMapDir(folder); err == ENOTDIR)
        throw std::runtime_error("port map folder " + folder + " is not a folder");
    else if (err != 0)
        throw std::runtime_error("cannot create folder " + folder + ": " + std::strerror(err));

    struct stat st {};
    // lstat() looks at the entry itself, so a link whose terminal is gone is still found; stat()
    // would report ENOENT for it.
    if (::lstat(path_.c_str(), &st) == 0) {
        const auto existing = S_ISLNK(st.st_mode) ? linkTarget(path_) : std::nullopt;
        // Tested without regard to `force`, so a folder is refused either way.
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

    if (const int err = serlink::LinkMapEntry(folder, port, target_); err != 0)
        throw std::runtime_error("cannot install " + path_ + ": " + std::strerror(err));
}

PortMapEntry::~PortMapEntry()
{
    // Someone may have pointed the entry elsewhere meanwhile; that is theirs.
    struct stat st {};
    if (::lstat(path_.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return;
    // A failed read gives nullopt, which equals no string, so a link that cannot be read stays in
    // place.
    if (linkTarget(path_) == target_)
        ::unlink(path_.c_str());
}

}  // namespace ecmsim
