// SIGINT and SIGTERM during a run: the first asks the run to stop after its
// current step; the second ends the process at once, closing the port and
// giving the terminal back first.
#pragma once

#include "SerialApi.h"

#include <termios.h>

namespace brivano_run::signals {

// The real serial entry points, with the port's open state noted so that the
// second signal knows whether there is a port to close.
const SerialApi &trackedSerialApi();

// Handlers for SIGINT and SIGTERM for the life of the object; the old ones
// come back after it.
class Guard {
public:
    Guard();
    ~Guard();
    Guard(const Guard &) = delete;
    Guard &operator=(const Guard &) = delete;
};

// Signals seen since the Guard was made.
int count();

// While a full-screen view holds the terminal: the modes to put back and the
// text that leaves the screen, for a second signal to restore.  Clear with
// nullptrs.  `leave` must stay valid while it is set.
void setTerminalRestore(const termios *saved, const char *leave);

}  // namespace brivano_run::signals
