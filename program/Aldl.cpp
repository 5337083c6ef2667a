/*
 * Converts bytes to comma-separated text and back, computes the checksum that closes a frame, and
 * has the macro object build frames. FirstFrame and NextFrame pass it the host's current message
 * ID and base length, or the frame fallbacks when there is no host. Radix affects only the text
 * going out; parsing ignores it.
 */
#include "Aldl.h"

#include <stdexcept>

TAldl::TAldl(IAldlHost *host, const SerialApi *api)
    : Macro(std::make_unique<TMacro>()), Host(host), Api(api)
{
}

TAldl::~TAldl()
{
    // An exception leaving a destructor would end the program.
    try {
        CloseLog();
    } catch (...) {
        // The owner closes the log itself when it wants to see the failure.
    }
}

std::string TAldl::BytesToText(const uint8_t *buf, int32_t count) const
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    if (count <= 0)
        return out;
    // Four characters is the longest item with its comma: "$FF," or "255,".
    out.reserve(static_cast<std::size_t>(count) * 4);
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0)
            out += ',';
        const uint8_t b = buf[i];
        if (Radix == 16) {
            out += '$';
            out += hex[b >> 4];
            out += hex[b & 0x0F];
        } else {
            if (b >= 100)
                out += static_cast<char>('0' + b / 100);
            if (b >= 10)
                out += static_cast<char>('0' + (b / 10) % 10);
            out += static_cast<char>('0' + b % 10);
        }
    }
    return out;
}

int32_t TAldl::TextToBytes(std::string_view text, uint8_t *buf, int32_t capacity)
{
    const std::vector<std::string> items = SplitCommaList(text);
    // Checked before the first store, so a list that is too long leaves buf untouched; a negative
    // capacity counts as 0.
    if (items.size() > static_cast<std::size_t>(capacity < 0 ? 0 : capacity))
        throw EByteList("The byte list has " + std::to_string(items.size()) + " bytes; at most " +
                        std::to_string(capacity) + " fit.");
    int32_t n = 0;
    for (const std::string &item : items) {
        int32_t v = 0;
        // An item that does not parse still takes its place as 0, so later bytes keep their
        // positions; larger values keep their low byte (257 gives 1).
        buf[n++] = ParseNumberText(item, v) ? static_cast<uint8_t>(v) : 0;
    }
    return n;
}

uint8_t TAldl::Checksum(const uint8_t *buf, int32_t count)
{
    unsigned sum = 0;
    for (int32_t i = 0; i < count; ++i)
        sum += buf[i];
    // Bytes plus checksum sum to 0 modulo 256: 244, 87, 1 sum to 332, remainder 76, giving 180.
    // The outer remainder turns 256 into 0.
    return static_cast<uint8_t>((256 - (sum % 256)) % 256);
}

int32_t TAldl::AddChecksum(uint8_t *buf, int32_t count)
{
    // The checksum lands at buf[count], so 255 is the largest count accepted.
    if (count < 0 || count >= AldlBufSize)
        throw std::out_of_range("AddChecksum: no room for the checksum of " + std::to_string(count) + " bytes");
    buf[count] = Checksum(buf, count);
    return count + 1;
}

int32_t TAldl::HostMsgId() { return Host ? IntOrDefault(Host->MsgIdText(), FrameMessageIdFallback) : FrameMessageIdFallback; }

int32_t TAldl::HostBaseLen() { return Host ? IntOrDefault(Host->BaseLenText(), FrameBaseLengthFallback) : FrameBaseLengthFallback; }

void TAldl::SelectMacro(int32_t index) { Macro->Select(index); }

void TAldl::EndMacro() { Macro->Deselect(); }

int32_t TAldl::FirstFrame(uint8_t *buf)
{
    const int32_t id = HostMsgId();
    const int32_t base = HostBaseLen();
    return Macro->BuildFrame(buf, id, base);
}

int32_t TAldl::NextFrame(uint8_t *buf)
{
    // Read afresh, so a host field edited between frames affects the next one.
    const int32_t id = HostMsgId();
    const int32_t base = HostBaseLen();
    return Macro->NextFrame(buf, id, base);
}
