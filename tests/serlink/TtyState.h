#pragma once
// The tty's settings as the kernel holds them (termios2), seen from the test
// side without the library's help.  Flag values are those of <termios.h>.

struct TtyState {
    unsigned iflag = 0, oflag = 0, cflag = 0, lflag = 0;
    unsigned ispeed = 0, ospeed = 0;
};

TtyState GetTty(int fd);
// Sets the flags and a rate in bits per second (any rate).
void SetTty(int fd, const TtyState &state);
