#include "OutputFile.h"

#include "Platform.h"
#include "Utf8Path.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <thread>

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
        fd_ = platform::MakeTemp(path_);
        if (fd_ < 0)
            throwErrno("cannot create a temporary file beside the output (" + path_ + ")");
    }
    ~TempFile()
    {
        if (fd_ >= 0)
            platform::Close(fd_);
        if (!released_)
            platform::Remove(path_);
    }
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;

    int fd() const { return fd_; }
    const std::string &path() const { return path_; }
    void close()
    {
        const int fd = fd_;
        fd_ = -1;
        if (platform::Close(fd) != 0)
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
    const auto slash = path.find_last_of(platform::kSeparators);
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string &path)
{
    const auto slash = path.find_last_of(platform::kSeparators);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool sameFile(const platform::FileInfo &a, const platform::FileInfo &b)
{
    return a.Device == b.Device && a.Inode == b.Inode;
}

void writeAll(int fd, std::span<const std::uint8_t> bytes, const std::string &path)
{
    while (!bytes.empty()) {
        const long n = platform::Write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throwErrno("cannot write " + path);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
}

// Renames the finished temporary to "NAME (2).EXT" beside `path`, or the first
// such number not taken; the temporary's own name when none can be had.
std::string keepBeside(const std::string &temp, const std::string &path)
{
    const auto slash = path.find_last_of(platform::kSeparators);
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = nameOf(path);
    const auto dot = name.rfind('.');
    const bool hasExt = dot != std::string::npos && dot > 0;
    const std::string stem = hasExt ? name.substr(0, dot) : name;
    const std::string ext = hasExt ? name.substr(dot) : std::string();
    for (int n = 2; n < 100; ++n) {
        const std::string other = folder + stem + " (" + std::to_string(n) + ")" + ext;
        if (platform::RenameNoReplace(temp, other) == 0)
            return other;
        if (errno != EEXIST)
            break;
    }
    return temp;
}

}  // namespace

void WriteWholeFile(const std::string &path, std::span<const std::uint8_t> bytes, bool replace,
                    const std::string &keep)
{
    if (path.empty() || std::strchr(platform::kSeparators, path.back()))
        throw EOutputRefused("\"" + path + "\" names no file");

    unsigned mode = platform::NewFileMode();
    platform::FileInfo existing;
    const bool exists = platform::LinkStat(path, existing);
    if (!exists && errno != ENOENT)
        throwErrno("cannot check " + path);
    if (exists) {
        if (existing.Kind != platform::FileKind::Regular)
            throw EOutputRefused(path + " exists and is not a regular file; it is left alone");
        platform::FileInfo kept;
        if (!keep.empty() && platform::Stat(keep, kept) && sameFile(existing, kept))
            throw EOutputRefused(path + " is the log itself; choose another output file");
        if (!replace)
            throw EOutputRefused(path + " exists (--force replaces it)");
        mode = existing.Mode;
    }

    TempFile temp(folderOf(path) + "/." + nameOf(path) + ".XXXXXX");
    writeAll(temp.fd(), bytes, temp.path());
    // The old file's owner and group as far as the process may give them
    // (a group that may read a 0640 image), then its mode: a change of
    // owner can clear mode bits.
    if (exists)
        platform::KeepOwner(temp.fd(), existing);
    if (!platform::SetMode(temp.fd(), mode))
        throwErrno("cannot set the mode of " + temp.path());
    if (platform::Sync(temp.fd()) != 0)
        throwErrno("cannot write " + temp.path());
    temp.close();

    if (replace) {
        // A file another program holds open (a viewer, a virus scanner)
        // cannot be replaced: wait a little for it to let go, then keep the
        // bytes under a name of their own rather than lose them.
        for (int tries = 0; platform::Rename(temp.path().c_str(), path.c_str()) != 0; ++tries) {
            if (errno != EBUSY)
                throwErrno("cannot rename " + temp.path() + " to " + path);
            if (tries == 20) {
                const std::string kept = keepBeside(temp.path(), path);
                temp.release();
                throw EOutputElsewhere(path + " is in use by another program; written to " + kept + " instead", kept);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    } else if (platform::RenameNoReplace(temp.path(), path) != 0) {
        // Someone may have made the file since the check: never overwrite it.
        if (errno == EEXIST)
            throw EOutputRefused(path + " exists (--force replaces it)");
        throwErrno("cannot create " + path);
    }
    temp.release();
}

std::vector<std::uint8_t> ReadWholeFile(const std::string &path)
{
    const bool standardInput = path == "-";
    const int fd = standardInput ? 0 : platform::Open(path, O_RDONLY);
    if (fd < 0)
        throwErrno("cannot open " + path);
    const std::string name = standardInput ? "standard input" : path;
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    for (;;) {
        const long n = platform::Read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int e = errno;
            if (!standardInput)
                platform::Close(fd);
            throw std::system_error(e, std::generic_category(), "cannot read " + name);
        }
        if (n == 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    if (!standardInput)
        platform::Close(fd);
    return bytes;
}


namespace {

// `path` made absolute, its links followed as far as they lead (a link to a
// file not there yet names that file), "." and ".." resolved.
std::filesystem::path Resolved(const std::string &path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path p = fs::absolute(PathOfUtf8(path), ec);
    if (ec)
        return PathOfUtf8(path).lexically_normal();
    for (int hops = 0; hops < 40; ++hops) {   // the kernel's own limit on a chain of links
        platform::FileInfo st;
        if (!platform::LinkStat(Utf8OfPath(p), st) || st.Kind != platform::FileKind::Link)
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
bool MayWrite(const std::string &path, bool folder) { return platform::MayWrite(path, folder); }

TOutputCheck Problem(TOutputProblem problem, int err = 0) { return {problem, err}; }

}  // namespace

bool SameFile(const std::string &a, const std::string &b)
{
    if (a.empty() || b.empty())
        return false;
    platform::FileInfo sa;
    platform::FileInfo sb;
    if (platform::Stat(a, sa) && platform::Stat(b, sb))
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
    if (path.empty() || std::strchr(platform::kSeparators, path.back()))
        return Problem(TOutputProblem::NotAFile);
    platform::FileInfo st;
    // A stream's open follows a link; a whole file replaces the name itself.
    const bool there = kind == TOutputKind::Stream ? platform::Stat(path, st) : platform::LinkStat(path, st);
    if (!there && errno != ENOENT)
        return Problem(TOutputProblem::CannotWrite, errno);
    if (there) {
        if (st.Kind == platform::FileKind::Folder ||
            (kind == TOutputKind::WholeFile && st.Kind != platform::FileKind::Regular))
            return Problem(TOutputProblem::NotAFile);
        if (!replace)
            return Problem(TOutputProblem::Exists);
        if (kind == TOutputKind::Stream)
            return MayWrite(path, false) ? TOutputCheck{} : Problem(TOutputProblem::CannotWrite, errno);
    }
    // A new file, or a whole file's temporary and rename: the folder is written.
    const std::string folder = folderOf(path);
    platform::FileInfo f;
    if (!platform::Stat(folder, f))
        return Problem(TOutputProblem::CannotWrite, errno);
    if (f.Kind != platform::FileKind::Folder)
        return Problem(TOutputProblem::CannotWrite, ENOTDIR);
    return MayWrite(folder, true) ? TOutputCheck{} : Problem(TOutputProblem::CannotWrite, errno);
}
