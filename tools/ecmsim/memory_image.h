// The module's 64 KiB address space, as read by modes 2 and 3.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace ecmsim {

class MemoryImage {
public:
    static constexpr std::size_t Size = 0x10000;

    // The generated image: the byte at address a is (a ^ (a >> 8)) & 0xFF, so
    // every 256-byte page differs and any address can be checked by hand.
    static MemoryImage pattern();
    // The file's bytes from address 0 (at most 64 KiB); addresses beyond the
    // file read $FF, like unprogrammed EPROM. Throws std::runtime_error.
    static MemoryImage fromFile(const std::string& path);

    // Addresses wrap at the end of the 64 KiB space.
    std::uint8_t at(std::uint32_t address) const { return bytes_[address & 0xFFFF]; }
    // Writes all 64 KiB. Throws std::runtime_error.
    void save(const std::string& path) const;

private:
    MemoryImage() = default;
    std::array<std::uint8_t, Size> bytes_{};
};

}  // namespace ecmsim
