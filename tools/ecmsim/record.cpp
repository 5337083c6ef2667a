/*
 * Builds one text line per reply and pushes it to the file descriptor with no buffer in between,
 * so a line is in the file once write returns.
 */
#include "record.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace ecmsim {

Recorder::Recorder(const std::string& path, const std::string& header, char separator)
    : path_(path), separator_(separator),
      fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644))
{
    if (!fd_)
        throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
    put(header);
}

std::string Recorder::line(double seconds, const std::string& fields, const FaultSet& faults, char separator)
{
    char time[32];
    std::snprintf(time, sizeof time, "%.6f", seconds);
    // The parentheses matter: `time` is a char array, and adding the separator to it directly
    // would move a pointer instead of joining text.
    return time + (separator + fields) + separator + (faults.empty() ? std::string("-") : faults.names()) + '\n';
}

void Recorder::write(double seconds, const std::string& fields, const FaultSet& faults)
{
    put(line(seconds, fields, faults, separator_));
}

void Recorder::put(const std::string& text)
{
    std::size_t done = 0;
    // A write may take only part of the text, so the rest is offered again from `done`. An
    // interrupted call is retried; a result of 0 throws, so the loop cannot spin.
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
