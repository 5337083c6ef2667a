#include "record.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace ecmsim {

namespace {

std::string exact(double v)
{
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, ec == std::errc() ? end : buf);
}

}  // namespace

Recorder::Recorder(const std::string& path)
    : path_(path), fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644))
{
    if (!fd_)
        throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
    put(header());
}

std::string Recorder::header()
{
    std::string s = "# seconds";
    for (const StreamField& f : streamFields())
        s += ' ' + std::string(f.name);
    return s + " faults\n";
}

std::string Recorder::line(double seconds, std::span<const std::uint8_t, DataStreamBytes> stream,
                           const FaultSet& faults)
{
    char time[32];
    std::snprintf(time, sizeof time, "%.6f", seconds);
    std::string s = time;
    for (const StreamField& f : streamFields())
        s += ' ' + exact(f.value(stream));
    return s + ' ' + (faults.empty() ? std::string("-") : faults.names()) + '\n';
}

void Recorder::write(double seconds, std::span<const std::uint8_t, DataStreamBytes> stream, const FaultSet& faults)
{
    put(line(seconds, stream, faults));
}

void Recorder::put(const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd_.get(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error("cannot write " + path_ + ": " + std::strerror(errno));
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace ecmsim
