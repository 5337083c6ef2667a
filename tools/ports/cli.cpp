/*
 * Parses the command line and runs one of three commands: listing serial devices with the ports
 * that name them, pointing a port at a device, or removing such a pointer. The listing matches
 * resolved ports against the devices found, then adds map entries that matched none. The two
 * changing commands check first and work through a map folder held open by descriptor, so the
 * entry they examine and the one they change are in the same folder. Errors go to the error stream
 * and come back as an exit status.
 */
#include "cli.h"

#include "Common.h"
#include "PortAccess.h"
#include "SetupValues.h"
#include "devices.h"
#include "portpath.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifndef BRIVANO_VERSION
#define BRIVANO_VERSION "unknown"
#endif

namespace fs = std::filesystem;

namespace ports {

namespace {

// The port numbers there are: those the Port tab and the settings offer.
const int MaxPort = static_cast<int>(PortItems.size());

constexpr const char* Footer = R"(
Port N names the map entry comN in $XDG_CONFIG_HOME/brivano/ports (default
~/.config/brivano/ports) when there is one, else /dev/ttyUSB<N-1>, else
/dev/ttyACM<N-1>, else /dev/ttyS<N-1>.

Each line of the list: the stable name under /dev/serial/by-id ("-" when
none), the device, its driver, USB vendor:product and product text ("-" when
not on USB), "may open" or why this user may not, and the ports that name it
now ("no port" when none).  Map entries that lead elsewhere follow.

Exit status: 0 done, 1 refused or failed, 2 bad command line.)";

std::string orDash(const std::string& s)
{
    return s.empty() ? "-" : s;
}

std::string fromEnv(const char* name, const char* fallback)
{
    // A variable that is set but empty counts as unset, so the fallback is used.
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

int portNumber(const std::string& text)
{
    // The ValidationError is a CLI::ParseError, so run() reports it as a bad command line rather
    // than a failed command. It is thrown before map or unmap starts.
    std::int32_t value = 0;
    if (!ParseNumberText(text, value) || value < 1 || value > MaxPort)
        throw CLI::ValidationError("PORT", "a port number from 1 to " + std::to_string(MaxPort) + ", not \"" + text +
                                              "\"");
    return value;
}

// The map entries of the ports there are: port number -> entry path.
std::map<int, std::string> mapEntries(const std::string& mapDir)
{
    std::map<int, std::string> entries;
    if (mapDir.empty())
        return entries;
    for (int port = 1; port <= MaxPort; ++port) {
        struct stat st {};
        // lstat looks at the entry itself, so a link whose adapter is unplugged still counts as an
        // entry.
        if (const std::string entry = serlink::MapEntryPath(mapDir, port); ::lstat(entry.c_str(), &st) == 0)
            entries[port] = entry;
    }
    return entries;
}

std::string portsText(const std::vector<int>& ports)
{
    if (ports.empty())
        return "no port";
    // {1, 3} gives "ports 1, 3" and {2} gives "port 2".
    std::string text = ports.size() == 1 ? "port " : "ports ";
    for (std::size_t i = 0; i < ports.size(); ++i)
        text += (i ? ", " : "") + std::to_string(ports[i]);
    return text;
}

std::string accessText(const std::string& path, const PortUser& user)
{
    const std::string problem = PortDeviceProblem(path, user);
    return problem.empty() ? "may open" : problem;
}

int list(const Roots& roots, std::ostream& out)
{
    const std::string mapDir = serlink::PortMapDir();
    const std::map<int, std::string> entries = mapEntries(mapDir);
    const PortUser user = PortUser::Current();
    std::vector<std::pair<int, std::string>> resolved;   // port -> path it names
    for (int port = 1; port <= MaxPort; ++port) {
        const std::string path = serlink::ResolvePort(port, mapDir, roots.dev);
        // An entry the library will not follow names no device.
        const bool refused = entries.count(port) &&
                             serlink::MapEntryFault(path, user.Uid).What != serlink::MapFault::None;
        // A refused entry is kept with an empty path rather than skipped, so that port N stays at
        // index N-1, which `shown` relies on below. The empty path matches no device, and the
        // entry is then listed among the leftovers.
        resolved.emplace_back(port, refused ? std::string() : path);
    }

    const std::vector<SerialDevice> devices = findDevices(roots);
    std::vector<bool> shown(resolved.size(), false);
    for (const SerialDevice& d : devices) {
        std::vector<int> ports;
        for (std::size_t i = 0; i < resolved.size(); ++i)
            if (!resolved[i].second.empty() && sameFile(resolved[i].second, d.device)) {
                // There is no break after a match: several ports may name the same device, and
                // each belongs on its line.
                ports.push_back(resolved[i].first);
                shown[i] = true;
            }
        std::string usb = d.usbId.empty() ? "-" : d.usbId + (d.product.empty() ? "" : " \"" + d.product + "\"");
        out << orDash(d.byId) << "  " << d.device << "  " << orDash(d.driver) << "  " << usb << "  "
            << accessText(d.device, user) << "  " << portsText(ports) << "\n";
    }
    // Map entries that lead to none of those: a simulator, or an adapter gone.
    for (const auto& [port, entry] : entries) {
        // Port 3 is at index 2, because the ports were resolved in order from 1.
        if (shown[static_cast<std::size_t>(port - 1)])
            continue;
        // The error_code overloads keep an entry that vanishes meanwhile from ending the listing
        // with an exception. The link's own text is shown, not what it finally resolves to, so a
        // dangling link still tells where it pointed; an entry that is no link is shown as its own
        // path.
        std::error_code ec;
        const std::string target = fs::is_symlink(fs::symlink_status(entry, ec)) ? fs::read_symlink(entry, ec).string()
                                                                                   : entry;
        out << orDash(stableName(roots, entry)) << "  " << target << "  -  -  " << accessText(entry, user) << "  "
            << portsText({port}) << "\n";
    }
    if (devices.empty() && entries.empty())
        out << "no serial devices found\n";
    return ExitOk;
}

// The map folder held open, made if need be with `create`, and refused
// unless it and the way to it are this user's own (or root's).  fd() is -1
// when refused (said on err) or, without `create`, not there (missing()).
class MapFolder {
public:
    // Ends in one of three states: open (fd() is 0 or more), missing (nothing was printed), or
    // refused (the reason is already on `err`). Callers must test fd() before using it, and need
    // not print a refusal again.
    MapFolder(bool create, std::ostream& err) : path_(serlink::PortMapDir())
    {
        // Returns with `missing_` still false, so unmap too treats the lack of a home folder as a
        // failure and not as an empty map.
        if (path_.empty()) {
            err << "brivano-ports: no home folder for the port map (set HOME or XDG_CONFIG_HOME)\n";
            return;
        }
        serlink::MapFault fault;
        fd_ = serlink::OpenMapDir(path_, ::geteuid(), create, fault);
        // No descriptor and no fault together mean that the folder is simply not there.
        missing_ = fd_ < 0 && fault.What == serlink::MapFault::None;
        if (fd_ < 0 && !missing_)
            err << "brivano-ports: cannot use the port map: " << MapFaultText(fault)
                << (fault.What == serlink::MapFault::NotOwned
                        ? "; run brivano-ports as the user whose ports these are"
                        : "")
                << "; nothing changed\n";
    }
    ~MapFolder()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // The object owns its descriptor; a copy would close the same number a second time.
    MapFolder(const MapFolder&) = delete;
    MapFolder& operator=(const MapFolder&) = delete;
    int fd() const { return fd_; }
    bool missing() const { return missing_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
    bool missing_ = false;
};

std::string linkTarget(int dirFd, const std::string& name)
{
    char target[4096];
    // readlinkat writes no terminating zero, so the string is built from the length it returns. A
    // failure gives an empty string.
    const ssize_t n = ::readlinkat(dirFd, name.c_str(), target, sizeof target);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

// What an entry leads to now: its link's target, "a device node", or empty
// when there is no entry.  False (said on err) for anything else: map and
// unmap replace or remove only what the map may hold.
bool entryNow(const MapFolder& dir, int port, std::string& was, std::ostream& err)
{
    const std::string name = "com" + std::to_string(port);
    struct stat st {};
    was.clear();
    // Without AT_SYMLINK_NOFOLLOW this would examine the device behind the link instead of the
    // entry itself.
    if (::fstatat(dir.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return true;
    if (!S_ISLNK(st.st_mode) && !S_ISCHR(st.st_mode)) {
        err << "brivano-ports: " << serlink::MapEntryPath(dir.path(), port)
            << " is neither a link nor a device; left alone\n";
        return false;
    }
    was = S_ISLNK(st.st_mode) ? linkTarget(dir.fd(), name) : std::string("a device node");
    return true;
}

// Points a port at a device. The device is checked before the map folder is opened, so an
// unsuitable one is turned down without creating the folder or touching an entry.
int map(const Roots& roots, int port, std::string device, std::ostream& out, std::ostream& err)
{
    // A bare name is taken from the device folder: "ttyUSB0" becomes "/dev/ttyUSB0" with the
    // default root.
    if (device.find('/') == std::string::npos)
        device = roots.dev + "/" + device;
    // The entry is read from the map folder: a relative target would lead nowhere.
    device = fs::absolute(device).lexically_normal().string();
    // The entry would not be followed through someone else's link or folder:
    // they could turn it to any device later.  Said now rather than at the open.
    if (const serlink::MapFault fault = serlink::PathFault(device, ::geteuid());
        fault.What != serlink::MapFault::None) {
        err << "brivano-ports: not followed: " << MapFaultText(fault) << "; nothing changed\n";
        return ExitFailed;
    }
    struct stat st {};
    // stat follows links, so a by-id name is judged by the device it leads to.
    if (::stat(device.c_str(), &st) != 0) {
        err << "brivano-ports: " << device << ": " << std::strerror(errno) << "; nothing changed\n";
        return ExitFailed;
    }
    if (!S_ISCHR(st.st_mode)) {
        err << "brivano-ports: " << device << " is not a character device; nothing changed\n";
        return ExitFailed;
    }
    // Being a character device is not enough: /dev/null is one too. The test uses the device
    // number, not the name.
    if (!isTerminal(st.st_rdev)) {
        err << "brivano-ports: " << device << " is not a terminal (no serial port); nothing changed\n";
        return ExitFailed;
    }
    // The stable name survives re-plugging and a second adapter; the device
    // name may change with either.
    const std::string byIdDir = roots.dev + "/serial/by-id/";
    // rfind with position 0 is a prefix test. A by-id path is kept as given; for another path the
    // stable name is looked up, and the device path itself serves when there is none.
    std::string target = device.rfind(byIdDir, 0) == 0 ? device : stableName(roots, device);
    if (target.empty())
        target = device;

    const MapFolder dir(true, err);
    if (dir.fd() < 0)
        return ExitFailed;
    const std::string entry = serlink::MapEntryPath(dir.path(), port);
    // The old target has to be read before the link is replaced, as the message below reports it.
    std::string was;
    if (!entryNow(dir, port, was, err))
        return ExitFailed;
    // The result is an error number, 0 for success, which is why strerror gets it directly and
    // errno is not read.
    if (const int e = serlink::LinkMapEntryAt(dir.fd(), port, target); e != 0) {
        err << "brivano-ports: cannot write " << entry << ": " << std::strerror(e) << "\n";
        return ExitFailed;
    }
    out << "port " << port << " is now " << target;
    if (target != device)
        out << " (" << device << ")";
    // Mapping a port again to the same target does not mention a former one.
    if (!was.empty() && was != target)
        out << "; it was " << was;
    out << "\n";
    // The entry stands even when this user may not open the device yet; the problem is only
    // reported, and the status is still success.
    if (const std::string problem = PortDeviceProblem(entry, PortUser::Current()); !problem.empty())
        out << "port " << port << ": " << problem << "\n";
    return ExitOk;
}

int unmap(const Roots& roots, int port, std::ostream& out, std::ostream& err)
{
    // Opened without `create`: removing an entry should not bring a folder into being.
    const MapFolder dir(false, err);
    if (dir.fd() < 0 && !dir.missing())
        return ExitFailed;
    std::string was;
    if (dir.fd() >= 0 && !entryNow(dir, port, was, err))
        return ExitFailed;
    // This also covers a missing folder: entryNow is not called then and `was` stays empty. Having
    // nothing to remove counts as success.
    if (was.empty()) {
        out << "port " << port << " had no map entry; nothing removed\n";
        return ExitOk;
    }
    const std::string entry = serlink::MapEntryPath(dir.path(), port);
    // Removes the entry itself, never the device it leads to, and does so through the same
    // descriptor entryNow used.
    if (::unlinkat(dir.fd(), ("com" + std::to_string(port)).c_str(), 0) != 0) {
        err << "brivano-ports: cannot remove " << entry << ": " << std::strerror(errno) << "\n";
        return ExitFailed;
    }
    // The port is resolved again after the removal, so the message shows the device it falls back
    // to.
    out << "port " << port << " no longer leads to " << was << "; it is now "
        << serlink::ResolvePort(port, dir.path(), roots.dev) << "\n";
    return ExitOk;
}

}  // namespace

int run(std::span<const char* const> args, std::ostream& out, std::ostream& err)
{
    CLI::App app{"Lists the serial devices a Brivano port number can name, and points port numbers at them."};
    app.name("brivano-ports");
    app.footer(Footer);
    app.set_version_flag("--version", std::string("brivano-ports ") + BRIVANO_VERSION);
    // The environment sets the starting values and parsing overwrites them, so --sys and --dev win
    // over the variables.
    Roots roots{fromEnv("BRIVANO_SYS_ROOT", "/sys"), fromEnv("BRIVANO_DEV_ROOT", "/dev")};
    app.add_option("--sys", roots.sys, "root of sysfs (default $BRIVANO_SYS_ROOT, else /sys)");
    app.add_option("--dev", roots.dev, "root of the device folder (default $BRIVANO_DEV_ROOT, else /dev)");
    // At most one command; with none, the listing at the end of the try block runs.
    app.require_subcommand(0, 1);

    app.add_subcommand("list", "list the serial devices (the default)");
    CLI::App* mapCmd = app.add_subcommand("map", "point port N at DEVICE (through its /dev/serial/by-id name when it has one)");
    // Port numbers are taken as text so that portNumber decides what is valid and words the error.
    std::string mapPort, device;
    mapCmd->add_option("N", mapPort, "port number, 1 to " + std::to_string(MaxPort))->required();
    mapCmd->add_option("DEVICE", device, "a serial device: /dev/ttyUSB0, ttyUSB0 or a /dev/serial/by-id name")
        ->required();
    CLI::App* unmapCmd = app.add_subcommand("unmap", "remove port N's map entry");
    std::string unmapPort;
    unmapCmd->add_option("N", unmapPort, "port number, 1 to " + std::to_string(MaxPort))->required();

    // CLI11 wants argv[0] and the rest reversed.
    std::vector<std::string> argv(args.begin(), args.end());
    std::reverse(argv.begin(), argv.end());
    try {
        app.parse(argv);
        // Absolute, so that the targets written into the map are.
        for (std::string* root : {&roots.sys, &roots.dev}) {
            *root = fs::absolute(*root).lexically_normal().string();
            // Normalising keeps a trailing slash. Left in, "/tmp/dev/" would make the by-id prefix
            // in map "/tmp/dev//serial/by-id/", which no normalised device path starts with. A
            // lone "/" is kept.
            while (root->size() > 1 && root->back() == '/')
                root->pop_back();
        }
        if (mapCmd->parsed())
            return map(roots, portNumber(mapPort), device, out, err);
        if (unmapCmd->parsed())
            return unmap(roots, portNumber(unmapPort), out, err);
        return list(roots, out);
    } catch (const CLI::ParseError& e) {
        // CLI11 also throws for --help and --version; exit() prints their text and returns 0, so
        // they end as success. Its other codes are folded into the single usage status. This
        // handler must come before the one for std::exception, from which ParseError derives.
        const int code = app.exit(e, out, err);
        return code == 0 ? ExitOk : ExitUsage;
    } catch (const std::exception& e) {
        err << "brivano-ports: " << e.what() << "\n";
        return ExitFailed;
    }
}

}  // namespace ports
