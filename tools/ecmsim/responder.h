// What the module answers to one frame: the echo the single wire gives back
// and the module's reply, with any scheduled fault applied.
#pragma once

#include "faults.h"
#include "frame.h"
#include "memory_image.h"
#include "stream_source.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace ecmsim {

struct ModuleConfig {
    std::uint8_t id = 0xF4;
    std::uint8_t base = 0x56;
    bool echo = true;
    // The ID its replies carry, where it is not `id` (GM's $F4/$E4 streams).
    std::optional<std::uint8_t> replyId;
    std::uint8_t replyIdOrId() const { return replyId.value_or(id); }
};

struct Response {
    Bytes echo;           // empty when not echoed
    Bytes reply;          // empty when the module stays quiet
    bool forUs = false;   // carried our message ID
    bool served = false;  // a request the module answers (counted for faults)
    std::uint64_t number = 0;  // served: its number among them, 1, 2, 3, ...
    FaultSet faults;
    // A data stream reply: its fields for the record, as built before any fault.
    std::optional<std::string> record;
};

class Responder {
public:
    // `stream` answers mode $01; none: the built-in engine (EngineStream).
    Responder(ModuleConfig config, MemoryImage image, FaultScheduler faults,
              std::unique_ptr<StreamSource> stream = nullptr);

    // `frame` is a whole frame that checks; `seconds` is the engine's age.
    Response respond(std::span<const std::uint8_t> frame, double seconds);
    // A chunk from the parser: frames as above; dropped bytes are only echoed,
    // the wire carries them all the same.
    Response respond(const Chunk& chunk, double seconds);

    // A small idle frame: id, base+3, mode 0, counter, rpm / 25, coolant + 40, checksum.
    Bytes chatterFrame(double seconds);

    bool chatterSilenced() const { return silenced_; }
    const ModuleConfig& config() const { return config_; }
    const StreamSource& stream() const { return *stream_; }

private:
    // The reply the module would give, before faults; empty when it gives none.
    StreamReply plainReply(std::span<const std::uint8_t> frame, double seconds) const;
    Bytes frameOf(std::uint8_t mode, std::span<const std::uint8_t> data) const;
    void spoilReply(Bytes& reply, const FaultSet& faults, std::uint64_t number) const;

    ModuleConfig config_;
    MemoryImage image_;
    FaultScheduler faults_;
    std::unique_ptr<StreamSource> stream_;
    bool silenced_ = false;
    std::uint8_t chatterCounter_ = 0;
};

}  // namespace ecmsim
