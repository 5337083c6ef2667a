#pragma once
// Port numbers to device paths.  "COM<n>:" names port n; the per-user port
// map may point it anywhere, else it falls to the usual Linux serial devices.

#include <string>

namespace serlink {

// The port-map folder: $XDG_CONFIG_HOME/brivano/ports when that variable is
// an absolute path, else ~/.config/brivano/ports (trailing slashes of either
// dropped).  Empty when neither is known.
std::string PortMapDir();

// The device for port `port`: mapDir/com<port> when that entry exists (even as
// a dangling link: the user meant it), else devDir/ttyUSB<port-1> when that
// exists, else devDir/ttyACM<port-1> when that exists, else devDir/ttyS<port-1>.
// Empty for port numbers below 1.
std::string ResolvePort(int port, const std::string &mapDir, const std::string &devDir = "/dev");

// The entry of port `port` in the map folder `mapDir`: mapDir/com<port>.
std::string MapEntryPath(const std::string &mapDir, int port);

// Creates `dir` and the folders above it that are missing, new ones private
// (0700).  Returns 0, or an errno (ENOTDIR when something else is in the way).
int MakeMapDir(const std::string &dir);

// Points the entry of `port` in `mapDir` at `target`: a new link renamed over
// the entry, which is therefore never missing in between.  Returns 0 or an errno.
int LinkMapEntry(const std::string &mapDir, int port, const std::string &target);

// Port number of a device name "COM<n>:" (letters in any case); 0 when the
// name has another shape.
int ComPortNumber(const char *name);

} // namespace serlink
