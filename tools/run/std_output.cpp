#include "std_output.h"

#include "signals.h"

#include "Platform.h"

#include <cerrno>

namespace brivano_run {

FdOutput::FdOutput(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }

FdOutput::~FdOutput() { drain(); }

bool FdOutput::drain()
{
    const char *at = pbase();
    while (at < pptr() && error_ == 0) {
        const long n = platform::Write(fd_, at, static_cast<std::size_t>(pptr() - at));
        if (n > 0) {
            at += n;
        } else if (n < 0 && errno == EINTR && !signals::stopRequested()) {
            continue;   // a Skip, or any other signal that asks for no stop
        } else {
            error_ = n < 0 ? errno : EIO;
        }
    }
    // What cannot be written is dropped: a failed stream writes no more.
    setp(buffer_, buffer_ + sizeof buffer_);
    return error_ == 0;
}

FdOutput::int_type FdOutput::overflow(int_type c)
{
    if (!drain())
        return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int FdOutput::sync() { return drain() ? 0 : -1; }

int outputFailure(const std::ostream &out)
{
    const auto *fd = dynamic_cast<const FdOutput *>(out.rdbuf());
    if (!fd)
        return 0;
    const int e = fd->error();
    return e == EPIPE || e == EINTR ? 0 : e;
}

}  // namespace brivano_run
