#pragma once
// The system errors the contract names, as the platform numbers them (errno
// on Linux, GetLastError on Windows), and the system's text for each.

#include <string>

namespace sys {

extern const int kNotFound;         // no such device
extern const int kAccessDenied;
extern const int kInvalidArgument;  // a value the library refuses
extern const int kBadBuffer;        // a null buffer
extern const int kDeviceGone;       // the other end hung up
extern const int kBusy;             // held by another opener

// Sets the calling thread's last error, as a failed system call would.
void SetThreadError(int error);
// The system's own text for `error`, as the library appends it.
std::string Text(int error);
// Whether the test runs under Wine, whose serial layer has known limits.
bool UnderWine();

} // namespace sys
