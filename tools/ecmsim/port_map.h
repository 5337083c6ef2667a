// The simulator's entry in the per-user port map: a symlink comN in
// $XDG_CONFIG_HOME/brivano/ports (default ~/.config/brivano/ports) to the
// terminal, there while the simulator runs.
#pragma once

#include <string>

namespace ecmsim {

// The port-map folder for the current environment.
std::string portMapFolder();

class PortMapEntry {
public:
    // Creates the folders and the link `folder`/comN -> `target`. An existing
    // entry is replaced when it is a link to a /dev/pts terminal (left behind
    // by a run that did not end cleanly), or with `force` anything but a
    // folder. Throws std::runtime_error.
    PortMapEntry(const std::string& folder, int port, std::string target, bool force);
    // Removes the entry if it is still our link.
    ~PortMapEntry();
    PortMapEntry(const PortMapEntry&) = delete;
    PortMapEntry& operator=(const PortMapEntry&) = delete;

    const std::string& path() const { return path_; }
    // What replacing found there before, for the log; empty when nothing was.
    const std::string& replaced() const { return replaced_; }

private:
    std::string path_;
    std::string target_;
    std::string replaced_;
};

}  // namespace ecmsim
