/*
 * Fills the 64 KiB address space from a rule or a file and writes it back out. Both file paths
 * loop over plain system calls, since one call may move fewer bytes than asked, and repeat a call
 * that a signal interrupted. Failures leave as exceptions, with UniqueFd closing the descriptor.
 */
#include "memory_image.h"

#include "unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace ecmsim {

namespace {

// Reads errno, so call it directly after the failed call, before anything else can change it.
std::runtime_error fileError(const std::string& what, const std::string& path)
{
    return std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

}  // namespace

MemoryImage MemoryImage::pattern()
{
    MemoryImage image;
    // Address $1234 holds $34 ^ $12 = $26.
    for (std::size_t a = 0; a < Size; ++a)
        image.bytes_[a] = static_cast<std::uint8_t>((a ^ (a >> 8)) & 0xFF);
    return image;
}

MemoryImage MemoryImage::fromFile(const std::string& path)
{
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        throw fileError("cannot open image", path);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        throw fileError("cannot read image", path);
    // Checked on the open descriptor, so it is the same file that is read below.
    if (!S_ISREG(st.st_mode))
        throw std::runtime_error("image " + path + " is not a regular file");

    MemoryImage image;
    // Filled first, so that whatever a short file does not reach stays $FF.
    image.bytes_.fill(0xFF);
    std::size_t filled = 0;
    for (;;) {
        std::uint8_t* dest = image.bytes_.data() + filled;
        std::uint8_t spare;
        // One byte past the space tells a file that is too long.
        const ssize_t got = filled < Size ? ::read(fd.get(), dest, Size - filled) : ::read(fd.get(), &spare, 1);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw fileError("cannot read image", path);
        }
        if (got == 0)
            break;
        // A file of exactly 64 KiB gets end of file from the one-byte read and leaves the loop
        // above; a byte arriving here is number 65537.
        if (filled == Size)
            throw std::runtime_error("image " + path + " is larger than 64 KiB");
        filled += static_cast<std::size_t>(got);
    }
    return image;
}

void MemoryImage::save(const std::string& path) const
{
    // An existing file is emptied at once, so a failed save leaves it incomplete.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd)
        throw fileError("cannot create", path);
    std::size_t done = 0;
    while (done < Size) {
        const ssize_t put = ::write(fd.get(), bytes_.data() + done, Size - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            throw fileError("cannot write", path);
        }
        done += static_cast<std::size_t>(put);
    }
    // close reports delayed write errors; the descriptor is gone either way.
    if (::close(fd.release()) != 0)
        throw fileError("cannot write", path);
}

}  // namespace ecmsim
