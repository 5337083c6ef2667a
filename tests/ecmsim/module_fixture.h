// The parser and the responder together: request bytes in, the bytes the
// module puts back on the wire out, as the simulator's loop joins them.
#pragma once

#include "frame.h"
#include "memory_image.h"
#include "responder.h"

#include <gtest/gtest.h>

#include <vector>

namespace ecmsim::testing {

inline Bytes withChecksum(Bytes b)
{
    appendChecksum(b);
    return b;
}

// The generated image at `address`, computed here from its formula.
inline std::uint8_t patternAt(std::uint32_t address)
{
    address &= 0xFFFF;
    return static_cast<std::uint8_t>((address ^ (address >> 8)) & 0xFF);
}

struct Wire {
    Bytes echo;
    Bytes reply;
    std::vector<Response> responses;
};

class Module {
public:
    explicit Module(ModuleConfig config = {}, std::vector<FaultRule> faults = {},
                    MemoryImage image = MemoryImage::pattern())
        : parser_(config.base), responder_(config, std::move(image), FaultScheduler(std::move(faults)))
    {
    }

    // Sends `request` and lets the line go idle.
    Wire exchange(const Bytes& request, double seconds = 1.0)
    {
        std::vector<Chunk> chunks;
        parser_.feed(request, chunks);
        parser_.expire(chunks);
        Wire wire;
        for (const Chunk& chunk : chunks) {
            Response r = responder_.respond(chunk, seconds);
            wire.echo.insert(wire.echo.end(), r.echo.begin(), r.echo.end());
            wire.reply.insert(wire.reply.end(), r.reply.begin(), r.reply.end());
            wire.responses.push_back(std::move(r));
        }
        return wire;
    }

    Responder& responder() { return responder_; }

private:
    FrameParser parser_;
    Responder responder_;
};

// One request and what must come back on the wire for it.
struct ExchangeCase {
    const char* name;
    Bytes request;
    Bytes echo;
    Bytes reply;
    ModuleConfig config = {};
    std::vector<FaultRule> faults = {};
};

class ExchangeCases : public ::testing::TestWithParam<ExchangeCase> {
protected:
    void check()
    {
        const ExchangeCase& c = GetParam();
        Module module(c.config, c.faults);
        const Wire wire = module.exchange(c.request);
        EXPECT_EQ(byteList(wire.echo), byteList(c.echo));
        EXPECT_EQ(byteList(wire.reply), byteList(c.reply));
    }
};

inline std::string caseName(const ::testing::TestParamInfo<ExchangeCase>& info)
{
    return info.param.name;
}

}  // namespace ecmsim::testing
