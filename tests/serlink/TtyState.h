#pragma once
// A terminal's settings as the Linux kernel holds them (termios2), with the
// flag values of Linux's <termios.h>: the device is a Linux pseudo-terminal
// on both platforms, so the test names its flags the same way on both.

struct TtyState {
    unsigned iflag = 0, oflag = 0, cflag = 0, lflag = 0;
    unsigned ispeed = 0, ospeed = 0;
};

namespace tty {
// c_iflag
constexpr unsigned kICRNL = 0000400, kIXON = 0002000, kIXANY = 0004000, kIXOFF = 0010000;
// c_oflag
constexpr unsigned kOPOST = 0000001;
// c_cflag
constexpr unsigned kCSTOPB = 0000100, kCREAD = 0000200, kPARODD = 0001000, kHUPCL = 0002000, kCLOCAL = 0004000,
                   kCMSPAR = 010000000000, kCRTSCTS = 020000000000;
// c_lflag
constexpr unsigned kISIG = 0000001, kICANON = 0000002, kECHO = 0000010;
} // namespace tty
