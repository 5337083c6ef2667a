// The pseudo-terminal the module sits on. The master side is ours; clients
// open the slave path. We hold one slave descriptor of our own (the keeper)
// for the whole run: it keeps the master from reading EIO between clients,
// and through it we can empty what a departed client left unread and lift
// the exclusive mode it set (TIOCEXCL stays on a pty slave after its close,
// and would refuse the next client's open). Clients are counted by watching
// the slave for opens and closes.
#pragma once

#include "unique_fd.h"

#include <string>

namespace ecmsim {

class PseudoTerminal {
public:
    // Opens the pair with both sides raw. Throws std::runtime_error.
    PseudoTerminal();

    int master() const { return master_.get(); }
    // Readable when clients opened or closed the slave.
    int watch() const { return watch_.get(); }
    const std::string& slavePath() const { return slavePath_; }

    struct Change {
        int opened = 0;
        int closed = 0;
        bool lastLeft = false;  // the count fell to 0 at some point
    };
    // Reads the pending open and close events and updates clients().
    Change readEvents();
    int clients() const { return clients_; }

    // Drops what was written to the slave and not read, and clears exclusive
    // mode: the terminal as a new client should find it.
    void resetForNextClient();
    // Bytes waiting to be read on the slave side.
    int unreadBySlave() const;

private:
    UniqueFd master_;
    UniqueFd keeper_;
    UniqueFd watch_;
    std::string slavePath_;
    int clients_ = 0;
};

}  // namespace ecmsim
