// What answers the data stream requests (mode $01): the built-in engine's
// 63-byte layout, a stream profile's messages, or the replies of a trace.
#pragma once

#include "engine_model.h"
#include "frame.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace ecmsim {

struct StreamReply {
    Bytes frame;         // the whole reply, checksum included
    std::string record;  // its line in the record less the time and the faults; empty: none
};

class StreamSource {
public:
    virtual ~StreamSource() = default;

    // The reply to a mode $01 request (a whole frame that checks, our ID),
    // or none when the module gives none. Changes nothing: a request lost to
    // a fault must leave the stream where it was.
    virtual std::optional<StreamReply> reply(std::span<const std::uint8_t> request, double seconds,
                                             bool chatterSilenced) const = 0;
    // The reply `reply` gave to this request went out.
    virtual void answered(std::span<const std::uint8_t> request) { (void)request; }
    // Mode $0A (clear malfunction codes) was answered.
    virtual void clearCodes() {}

    // The record's first line, naming its fields, and what separates them.
    virtual std::string recordHeader() const = 0;
    virtual char recordSeparator() const { return ' '; }
};

// The shortest text that reads back as exactly `v` ("13.8", "782").
std::string exactText(double v);

// id, base + data bytes, mode, data..., checksum.
Bytes frameOf(std::uint8_t id, std::uint8_t base, std::uint8_t mode, std::span<const std::uint8_t> data);

// The built-in layout (engine_model.h), with a counter of the replies sent.
class EngineStream : public StreamSource {
public:
    EngineStream(std::uint8_t id, std::uint8_t base) : id_(id), base_(base) {}

    std::optional<StreamReply> reply(std::span<const std::uint8_t> request, double seconds,
                                     bool chatterSilenced) const override;
    void answered(std::span<const std::uint8_t>) override { ++counter_; }
    std::string recordHeader() const override { return header(); }

    // "# seconds Counter EngineSpeed ... ChatterOff faults"
    static std::string header();
    // Each field of streamFields() as the shortest text that reads back exactly.
    static std::string recordFields(std::span<const std::uint8_t, DataStreamBytes> stream);

private:
    std::uint8_t id_;
    std::uint8_t base_;
    std::uint8_t counter_ = 0;
};

}  // namespace ecmsim
