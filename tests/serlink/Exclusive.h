#pragma once
// Whether the port the library holds is kept from other openers, and other
// openers that hold a port first: the tty's exclusive mode and an advisory
// lock on Linux, the serial driver's refusal of a second open on Windows.

#include <cstdint>
#include <functional>
#include <vector>

#include "PtyPort.h"

// False under Wine, which lets a second opener share a serial port.
bool SecondOpenerRefused();
inline constexpr const char *kSharedUnderWine = "Wine lets a second opener share a serial port";

// Every way of keeping others out is in force on port `port` (terminal `pty`).
bool KeptFromOthers(int port, const Pty &pty);
// None is.
bool OpenToOthers(int port, const Pty &pty);

// Another opener's hold on a port, let go when destroyed.
class OtherHold {
public:
    explicit OtherHold(std::intptr_t handle) : handle_(handle) {}
    OtherHold(OtherHold &&other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
    OtherHold &operator=(OtherHold &&) = delete;
    ~OtherHold();
    bool taken() const { return handle_ != -1; }

private:
    std::intptr_t handle_;
};

struct OtherOpener {
    const char *how;
    std::function<OtherHold(int port, const Pty &pty)> take;
};
std::vector<OtherOpener> OtherOpeners();
