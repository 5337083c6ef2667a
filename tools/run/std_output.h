// Standard output written straight to its descriptor, in place of
// std::cout's own buffer:
//   - a write interrupted by a signal is written again (a Skip, SIGUSR1,
//     must not end the output of a reader that is merely slow), unless a
//     stop has been asked for meanwhile (the run ends; its output with it);
//   - the reason of a failed write is kept, so that a full disk is told
//     apart from a reader that has gone (a closed pipe ends the run as Stop
//     does; anything else is a failure said on standard error).
#pragma once

#include <ostream>
#include <streambuf>

namespace brivano_run {

class FdOutput : public std::streambuf {
public:
    explicit FdOutput(int fd);
    ~FdOutput() override;
    FdOutput(const FdOutput &) = delete;
    FdOutput &operator=(const FdOutput &) = delete;

    // errno of the write that failed (EINTR: cut short by a stop); 0 while none has.
    int error() const { return error_; }

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    bool drain();
    int fd_;
    int error_ = 0;
    char buffer_[4096];
};

// Why writing `out` failed when it is not the reader's going away nor a
// stop (those end the run as Stop does): its errno, else 0.  0 as well for
// a stream that writes no descriptor.
int outputFailure(const std::ostream &out);

}  // namespace brivano_run
