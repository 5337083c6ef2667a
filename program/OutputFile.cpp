#include "OutputFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

[[noreturn]] void throwErrno(const std::string &what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

// Closes the descriptor and removes the temporary unless released.
class TempFile {
public:
    explicit TempFile(std::string pattern) : path_(std::move(pattern))
    {
        fd_ = ::mkstemp(path_.data());
        if (fd_ < 0)
            throwErrno("cannot create a temporary file beside the output (" + path_ + ")");
    }
    ~TempFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!released_)
            ::unlink(path_.c_str());
    }
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;

    int fd() const { return fd_; }
    const std::string &path() const { return path_; }
    void close()
    {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0)
            throwErrno("cannot write " + path_);
    }
    void release() { released_ = true; }

private:
    std::string path_;
    int fd_ = -1;
    bool released_ = false;
};

std::string folderOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void writeAll(int fd, std::span<const std::uint8_t> bytes, const std::string &path)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throwErrno("cannot write " + path);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
}

mode_t defaultMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

void WriteWholeFile(const std::string &path, std::span<const std::uint8_t> bytes, bool replace,
                    const std::string &keep)
{
    if (path.empty() || path.back() == '/')
        throw EOutputRefused("\"" + path + "\" names no file");

    mode_t mode = defaultMode();
    struct stat existing {};
    const bool exists = ::lstat(path.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT)
        throwErrno("cannot check " + path);
    if (exists) {
        if (!S_ISREG(existing.st_mode))
            throw EOutputRefused(path + " exists and is not a regular file; it is left alone");
        struct stat kept {};
        if (!keep.empty() && ::stat(keep.c_str(), &kept) == 0 && sameFile(existing, kept))
            throw EOutputRefused(path + " is the log itself; choose another output file");
        if (!replace)
            throw EOutputRefused(path + " exists (--force replaces it)");
        mode = existing.st_mode & 07777;
    }

    TempFile temp(folderOf(path) + "/." + nameOf(path) + ".XXXXXX");
    writeAll(temp.fd(), bytes, temp.path());
    if (::fchmod(temp.fd(), mode) != 0)
        throwErrno("cannot set the mode of " + temp.path());
    if (::fsync(temp.fd()) != 0)
        throwErrno("cannot write " + temp.path());
    temp.close();

    if (replace) {
        if (::rename(temp.path().c_str(), path.c_str()) != 0)
            throwErrno("cannot rename " + temp.path() + " to " + path);
    } else {
        // Someone may have made the file since the check: never overwrite it.
        if (::renameat2(AT_FDCWD, temp.path().c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST)
                throw EOutputRefused(path + " exists (--force replaces it)");
            if (errno != EINVAL && errno != ENOSYS)
                throwErrno("cannot rename " + temp.path() + " to " + path);
            // A file system without the flag: link() fails on an existing name too.
            if (::link(temp.path().c_str(), path.c_str()) != 0) {
                if (errno == EEXIST)
                    throw EOutputRefused(path + " exists (--force replaces it)");
                throwErrno("cannot create " + path);
            }
            ::unlink(temp.path().c_str());
        }
    }
    temp.release();
}

std::vector<std::uint8_t> ReadWholeFile(const std::string &path)
{
    const bool standardInput = path == "-";
    const int fd = standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throwErrno("cannot open " + path);
    const std::string name = standardInput ? "standard input" : path;
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int e = errno;
            if (!standardInput)
                ::close(fd);
            throw std::system_error(e, std::generic_category(), "cannot read " + name);
        }
        if (n == 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    if (!standardInput)
        ::close(fd);
    return bytes;
}


namespace {

// `path` made absolute, its links followed as far as they lead (a link to a
// file not there yet names that file), "." and ".." resolved.
std::filesystem::path Resolved(const std::string &path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    if (ec)
        return fs::path(path).lexically_normal();
    for (int hops = 0; hops < 40; ++hops) {   // the kernel's own limit on a chain of links
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        const fs::path target = fs::read_symlink(p, ec);
        if (ec)
            break;
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    const fs::path resolved = fs::weakly_canonical(p, ec);
    return ec ? p.lexically_normal() : resolved.lexically_normal();
}

// Whether this process may write (and, for a folder, enter) `path`, by its
// effective identity; false with errno.
bool MayWrite(const std::string &path, bool folder)
{
    return ::faccessat(AT_FDCWD, path.c_str(), folder ? W_OK | X_OK : W_OK, AT_EACCESS) == 0;
}

TOutputCheck Problem(TOutputProblem problem, int err = 0) { return {problem, err}; }

}  // namespace

bool SameFile(const std::string &a, const std::string &b)
{
    if (a.empty() || b.empty())
        return false;
    struct stat sa {};
    struct stat sb {};
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
        return sameFile(sa, sb);
    return Resolved(a) == Resolved(b);
}

std::optional<std::pair<std::size_t, std::size_t>> FirstSameFile(std::span<const TRunFile> files)
{
    for (std::size_t i = 0; i < files.size(); ++i)
        for (std::size_t j = i + 1; j < files.size(); ++j)
            if ((files[i].Output || files[j].Output) && SameFile(files[i].Path, files[j].Path))
                return std::make_pair(i, j);
    return std::nullopt;
}

TOutputCheck CheckOutputPath(const std::string &path, bool replace, TOutputKind kind)
{
    if (path.empty() || path.back() == '/')
        return Problem(TOutputProblem::NotAFile);
    struct stat st {};
    // A stream's open follows a link; a whole file replaces the name itself.
    const bool there = (kind == TOutputKind::Stream ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) == 0;
    if (!there && errno != ENOENT)
        return Problem(TOutputProblem::CannotWrite, errno);
    if (there) {
        if (S_ISDIR(st.st_mode) || (kind == TOutputKind::WholeFile && !S_ISREG(st.st_mode)))
            return Problem(TOutputProblem::NotAFile);
        if (!replace)
            return Problem(TOutputProblem::Exists);
        if (kind == TOutputKind::Stream)
            return MayWrite(path, false) ? TOutputCheck{} : Problem(TOutputProblem::CannotWrite, errno);
    }
    // A new file, or a whole file's temporary and rename: the folder is written.
    const std::string folder = folderOf(path);
    struct stat f {};
    if (::stat(folder.c_str(), &f) != 0)
        return Problem(TOutputProblem::CannotWrite, errno);
    if (!S_ISDIR(f.st_mode))
        return Problem(TOutputProblem::CannotWrite, ENOTDIR);
    return MayWrite(folder, true) ? TOutputCheck{} : Problem(TOutputProblem::CannotWrite, errno);
}
