#pragma once
// Port numbers to device paths.  "COM<n>:" names port n; the per-user port
// map may point it anywhere, else it falls to the usual Linux serial devices.

#include <string>
#include <sys/types.h>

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

// The port map is another user's way into this user's serial ports (and
// root's, under sudo -E): it is used only when every folder on the way to it
// and each entry followed belong to the user or to root, and the map folder
// and the one holding it (".../brivano/ports") are real folders, not links.
// The same holds past the entry: each link on the way from it to the device,
// and each folder a name is looked up in, must be the user's or root's, so
// that no one else can turn the way elsewhere.  Folders are made only inside
// the user's own folders.
struct MapFault {
    enum Kind {
        None,        // nothing in the way
        Link,        // `Path` is a link where a real folder belongs
        NotFolder,   // `Path` is not a folder
        NotOwned,    // `Path` belongs to `Owner`, neither the user nor root
        CannotLook,  // `Path` could not be looked at or made: errno `Err`
    } What = None;
    std::string Path;
    uid_t Owner = 0;
    int Err = 0;
};

// Opens the map folder `mapDir` (absolute) for the *at calls as user `uid`
// would use it, by the rules above; with `create`, missing folders are made,
// private (0700).  Returns the descriptor (O_PATH; the caller closes it), or
// -1 with errno ENOENT and no fault when the folder is not there and `create`
// is false, else -1 with `fault` saying why and errno EACCES (ENOTDIR for
// NotFolder, the failure's own for CannotLook).  Nothing is made before every
// folder there is has passed.
int OpenMapDir(const std::string &mapDir, uid_t uid, bool create, MapFault &fault);

// Opens the folder holding the map entry `entry` (mapDir/com<n>) by the rules
// above and checks the entry and the way from it to the device, for opening
// it by its name relative to the result.  Returns the descriptor, or -1 with
// errno (EACCES when the map or the way is refused, `fault` set when given;
// the failure's own, with no fault, when a link on the way leads nowhere, so
// that a gap is never followed once someone else has filled it).  A missing
// entry passes: opening it then fails as it would anyway.
int OpenMapEntryDir(const std::string &entry, uid_t uid, MapFault *fault = nullptr);

// What keeps the map entry `entry` from being followed by user `uid`; What
// None when nothing does (or there is no such entry, or its way breaks off).
MapFault MapEntryFault(const std::string &entry, uid_t uid);

// What keeps the absolute path `path` from being followed by user `uid` by
// the rules for the way past a map entry: each folder a name is looked up in
// and each link followed the user's or root's.  What None when nothing does
// (or the way breaks off, or `path` is relative).  A path given to be mapped
// is checked so, since the entry will be.
MapFault PathFault(const std::string &path, uid_t uid);

// Creates `dir` and the folders above it that are missing for the running
// user (see OpenMapDir).  Returns 0, or an errno (ENOTDIR when something else
// is in the way, EACCES when a folder is refused).
int MakeMapDir(const std::string &dir);

// Points the entry of `port` in `mapDir` at `target`: a new link renamed over
// the entry, which is therefore never missing in between.  The folder must
// pass OpenMapDir for the running user.  Returns 0 or an errno.
int LinkMapEntry(const std::string &mapDir, int port, const std::string &target);
int LinkMapEntryAt(int mapDirFd, int port, const std::string &target);

// Port number of a device name "COM<n>:" (letters in any case); 0 when the
// name has another shape.
int ComPortNumber(const char *name);

} // namespace serlink
