/*
 * Builds reply frames and the built-in engine's answers, each paired with its text for the record.
 * Making a reply leaves the counter alone; answered() advances it, so it must be called once per
 * reply that went out. The header and the record lines walk the same field list, which keeps their
 * columns in step.
 */
#include "stream_source.h"

#include <charconv>

namespace ecmsim {

namespace {

constexpr std::uint8_t ModeDataStream = 0x01;

}  // namespace

std::string exactText(double v)
{
    char buf[64];
    // to_chars adds no terminating zero, so the string is cut at `end`; on an error it is empty.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, ec == std::errc() ? end : buf);
}

Bytes frameOf(std::uint8_t id, std::uint8_t base, std::uint8_t mode, std::span<const std::uint8_t> data)
{
    Bytes frame;
    frame.reserve(data.size() + MinFrameBytes);
    frame.push_back(id);
    // Kept to one byte: base 82 with 63 data bytes gives 145, and a sum past 255 wraps.
    frame.push_back(static_cast<std::uint8_t>(base + data.size()));
    frame.push_back(mode);
    frame.insert(frame.end(), data.begin(), data.end());
    appendChecksum(frame);
    return frame;
}

std::optional<StreamReply> EngineStream::reply(std::span<const std::uint8_t> request, double seconds,
                                               bool chatterSilenced) const
{
    // An optional message number byte; there is one stream.
    if (request.size() > MinFrameBytes + 1)
        return std::nullopt;
    const auto stream = dataStream(engineAt(seconds), counter_, chatterSilenced);
    return StreamReply{frameOf(id_, base_, ModeDataStream, stream), recordFields(stream)};
}

std::string EngineStream::header()
{
    std::string s = "# seconds";
    for (const StreamField& f : streamFields())
        s += ' ' + std::string(f.name);
    return s + " faults\n";
}

std::string EngineStream::recordFields(std::span<const std::uint8_t, DataStreamBytes> stream)
{
    std::string s;
    for (const StreamField& f : streamFields()) {
        if (!s.empty())
            s += ' ';
        s += exactText(f.value(stream));
    }
    return s;
}

}  // namespace ecmsim
