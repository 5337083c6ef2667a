/*
 * Answers one frame at a time as the module would. respond first builds the faultless reply with
 * plainReply, which changes nothing, then draws the next fault set, and only then lets the request
 * take effect and spoils the bytes. The order keeps unanswered requests out of the fault count,
 * and a silenced request leaves the stream and the module's state as they were. The silenced flag,
 * set and cleared by requests, is also passed to the stream source.
 */
#include "responder.h"

#include "engine_model.h"

#include <algorithm>
#include <utility>

namespace ecmsim {

namespace {

constexpr std::uint8_t ModeEcho = 0x00;
constexpr std::uint8_t ModeDataStream = 0x01;
constexpr std::uint8_t ModeBlock = 0x02;
constexpr std::uint8_t ModeAddresses = 0x03;
constexpr std::uint8_t ModeSilence = 0x08;
constexpr std::uint8_t ModeResume = 0x09;
constexpr std::uint8_t ModeClearCodes = 0x0A;

constexpr std::size_t BlockBytes = 64;
constexpr std::size_t MaxAddresses = 6;

}  // namespace

Responder::Responder(ModuleConfig config, MemoryImage image, FaultScheduler faults,
                     std::unique_ptr<StreamSource> stream)
    : config_(config), image_(std::move(image)), faults_(std::move(faults)), stream_(std::move(stream))
{
    // Without a stream given, one is made here, so stream_ can be used unchecked everywhere else.
    if (!stream_)
        stream_ = std::make_unique<EngineStream>(config_.replyIdOrId(), config_.base);
}

Bytes Responder::frameOf(std::uint8_t mode, std::span<const std::uint8_t> data) const
{
    return ecmsim::frameOf(config_.replyIdOrId(), config_.base, mode, data);
}

StreamReply Responder::plainReply(std::span<const std::uint8_t> frame, double seconds) const
{
    // Needs a frame of at least MinFrameBytes, which respond checks first; a shorter one would
    // make the subtraction below wrap round.
    const std::uint8_t mode = frame[2];
    // Everything between the mode byte and the checksum.
    const auto data = frame.subspan(3, frame.size() - MinFrameBytes);
    switch (mode) {
    case ModeEcho:
    case ModeClearCodes:
    case ModeSilence:
    case ModeResume:
        // The request itself, from the reply ID.
        return {frameOf(mode, data), {}};
    case ModeDataStream:
        return stream_->reply(frame, seconds, silenced_).value_or(StreamReply{});
    case ModeBlock: {
        if (data.size() != 2)
            return {};
        // Addresses come high byte first: 0x12, 0x34 is 0x1234.
        const std::uint32_t start = (data[0] << 8) | data[1];
        Bytes block(BlockBytes);
        for (std::size_t i = 0; i < BlockBytes; ++i)
            block[i] = image_.at(start + static_cast<std::uint32_t>(i));
        return {frameOf(mode, block), {}};
    }
    case ModeAddresses: {
        // Takes one to six addresses of two bytes each and answers with one byte per address, so
        // four data bytes bring back two values.
        if (data.empty() || data.size() % 2 != 0 || data.size() / 2 > MaxAddresses)
            return {};
        Bytes values;
        for (std::size_t i = 0; i < data.size(); i += 2)
            values.push_back(image_.at(static_cast<std::uint32_t>((data[i] << 8) | data[i + 1])));
        return {frameOf(mode, values), {}};
    }
    default:
        return {};
    }
}

// The steps build on each other: header faults first, then a fresh checksum, then the checksum
// fault, which resealing would otherwise undo, then the cut.
void Responder::spoilReply(Bytes& reply, const FaultSet& faults, std::uint64_t number) const
{
    bool reseal = false;  // header faults keep the checksum right, so only they show
    if (faults.has(FaultKind::WrongId)) {
        reply[0] = static_cast<std::uint8_t>(reply[0] + 1);
        reseal = true;
    }
    if (faults.has(FaultKind::WrongMode)) {
        reply[2] = static_cast<std::uint8_t>(reply[2] + 1);
        reseal = true;
    }
    if (faults.has(FaultKind::BadLength)) {
        // A length byte is the base plus the number of data bytes, so one below the base fits no
        // frame.
        reply[1] = static_cast<std::uint8_t>(config_.base - 1);
        reseal = true;
    }
    if (reseal) {
        reply.pop_back();
        appendChecksum(reply);
    }
    if (faults.has(FaultKind::BadChecksum))
        reply.back() = static_cast<std::uint8_t>(reply.back() + 1);
    // Keeps the three header bytes and half the data, and loses the checksum: a reply with 64 data
    // bytes shrinks to 35 bytes.
    if (faults.has(FaultKind::Short)) {
        const std::size_t dataBytes = reply.size() - MinFrameBytes;
        reply.resize(3 + dataBytes / 2);
    }
    // Last: the wire spoils what the module sends.
    if (faults.has(FaultKind::Noise))
        addNoise(reply, number);
}

Response Responder::respond(std::span<const std::uint8_t> frame, double seconds)
{
    Response r;
    if (frame.size() < static_cast<std::size_t>(MinFrameBytes))
        return r;
    // The wire echoes frames for other IDs too, so the echo is filled in before they are turned
    // away.
    r.forUs = frame[0] == config_.id;
    if (config_.echo)
        r.echo.assign(frame.begin(), frame.end());
    if (!r.forUs)
        return r;

    StreamReply plain = plainReply(frame, seconds);
    Bytes& reply = plain.frame;
    if (reply.empty())
        return r;

    // Decided before acting: a request lost to silence changes nothing.
    r.served = true;
    // Drawn only for requests that have a reply, so the schedule counts those alone.
    r.faults = faults_.next();
    r.number = faults_.counted();
    // Returns before the stream advances or a mode takes effect, so a repeated request meets the
    // same state.
    if (r.faults.has(FaultKind::Silence)) {
        r.echo.clear();
        return r;
    }
    const std::uint8_t mode = frame[2];
    if (mode == ModeDataStream) {
        r.record = std::move(plain.record);
        // Moves the stream on only now that the reply has been built from its present position.
        stream_->answered(frame);
    }
    if (mode == ModeSilence)
        silenced_ = true;
    else if (mode == ModeResume)
        silenced_ = false;
    else if (mode == ModeClearCodes)
        stream_->clearCodes();

    spoilReply(reply, r.faults, r.number);
    r.reply = std::move(reply);
    // NoEcho wins over EchoDiff. The latter inverts the mode byte, so 0x01 comes back as 0xFE, and
    // does nothing when echo is off.
    if (r.faults.has(FaultKind::NoEcho))
        r.echo.clear();
    else if (r.faults.has(FaultKind::EchoDiff) && !r.echo.empty())
        r.echo[2] = static_cast<std::uint8_t>(~r.echo[2]);
    return r;
}

Response Responder::respond(const Chunk& chunk, double seconds)
{
    if (chunk.kind == Chunk::Kind::Frame)
        return respond(std::span<const std::uint8_t>(chunk.bytes), seconds);
    Response r;
    if (config_.echo)
        r.echo = chunk.bytes;
    return r;
}

Bytes Responder::chatterFrame(double seconds)
{
    const EngineState engine = engineAt(seconds);
    // The counter wraps from 255 to 0, and the other two are capped to fit a byte: 800 rpm gives
    // 32, and 90 °C gives 130.
    const std::uint8_t status[] = {
        chatterCounter_++,
        static_cast<std::uint8_t>(std::min(engine.rpm / 25, 255.0)),
        static_cast<std::uint8_t>(std::min(engine.coolantC + 40, 255.0)),
    };
    return frameOf(ModeEcho, status);
}

}  // namespace ecmsim
