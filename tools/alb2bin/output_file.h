// Writing a whole file so that it either appears complete or not at all.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace alb2bin {

// The output file exists and may not be replaced; no system error behind it.
class OutputRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes bytes to a temporary file beside `path` and renames it into place,
// so a failure leaves no partial image and no temporary behind.  An existing
// `path` is replaced only when `replace` is set, and never when it is not a
// regular file (a device, a folder, a link) or is the file `keep` names.
// Throws OutputRefused, or std::system_error for a failed system call.
void writeWholeFile(const std::string& path, std::span<const std::uint8_t> bytes, bool replace,
                    const std::string& keep = {});

// The whole contents of a file ("-": standard input); throws std::system_error.
std::vector<std::uint8_t> readWholeFile(const std::string& path);

}  // namespace alb2bin
