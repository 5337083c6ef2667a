/*
 * Binds each named error to an errno value, the numbering that SetThreadError stores and Text
 * passes to strerror.
 */
#include "SystemError.h"

#include <cerrno>
#include <cstring>

namespace sys {

const int kNotFound = ENOENT;
const int kAccessDenied = EACCES;
const int kInvalidArgument = EINVAL;
const int kBadBuffer = EFAULT;
const int kDeviceGone = EIO;
const int kBusy = EBUSY;

void SetThreadError(int error) { errno = error; }

std::string Text(int error) { return std::strerror(error); }

bool UnderWine() { return false; }

} // namespace sys
