// Builds .alb logs: replies back to back, each with a right checksum unless spoilt.
#pragma once

#include <cstdint>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

inline Bytes reply(std::uint8_t mode, const Bytes& data, std::uint8_t id = 0xF4, std::uint8_t base = 0x56)
{
    Bytes r{id, static_cast<std::uint8_t>(base + data.size()), mode};
    r.insert(r.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (auto b : r)
        sum += b;
    r.push_back(static_cast<std::uint8_t>(-sum));
    return r;
}

// 64 data bytes that differ from block to block.
inline Bytes blockData(unsigned block)
{
    Bytes d(64);
    for (unsigned i = 0; i < d.size(); ++i)
        d[i] = static_cast<std::uint8_t>(block * 71 + i * 13 + 5);
    return d;
}

inline Bytes readReply(unsigned block, std::uint8_t id = 0xF4, std::uint8_t base = 0x56)
{
    return reply(0x02, blockData(block), id, base);
}

inline Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The reply to GetBus ($F4,$56,$00,$B6), as a read macro's first step logs it.
inline Bytes getBusReply()
{
    return reply(0x00, {});
}

inline Bytes blocks(unsigned first, unsigned count)
{
    Bytes d;
    for (unsigned b = first; b < first + count; ++b)
        d = d + blockData(b);
    return d;
}
