#pragma once
// Whether a port's device can be opened by this user, and if not, why and
// what to do, in the one wording the Port tab and brivano-ports both show.

#include <cstdint>
#include <string>
#include <vector>

#ifdef _WIN32
// On Windows the process's own rights decide, and the port tells them itself
// when it is opened (PortAccessWindows.cpp).
struct PortUser {
    static PortUser Current() { return {}; }
};
#else
#include "portpath.h"

#include <sys/types.h>

// The identity that decides whether a device opens.
struct PortUser {
    uid_t Uid = 0;               // effective user
    std::vector<gid_t> Groups;   // effective and supplementary groups of the process
    std::vector<gid_t> Listed;   // the account's groups in the group database now
    // Decide by asking the kernel (access control lists included) instead of
    // by the mode bits; only the running process can be asked about.
    bool AskKernel = false;

    // The running process's user.
    static PortUser Current();
};
#endif

// What stands between `user` and opening the device at `path` (a port map
// entry or a device path), as one line that says what to do:
//   "no such device: plug the adapter in, or map the port with brivano-ports"
//   "no permission: add yourself to the group dialout and log in again"
//   "not followed: /home/al/.config/brivano belongs to bob, not to you"
// and the like.  Empty when nothing does (whether the device is free, and a
// serial device at all, shows only when it is opened).
std::string PortDeviceProblem(const std::string &path, const PortUser &user);

struct SerialApi;

// The line a port choice shows: "Port 2 is /dev/ttyUSB1", followed by ": "
// and PortDeviceProblem's words when something stands in the way.  Empty
// when the number names no device (below 1, or no path from the library).
std::string PortDeviceLine(int32_t port, const SerialApi &api, const PortUser &user);

#ifndef _WIN32
// Why the port map (or an entry of it) is not used, without the verdict:
// "/home/al/.config/brivano/ports is a link, not a folder" and the like.
std::string MapFaultText(const serlink::MapFault &fault);
#endif
