// One ALDL exchange (request, echo, reply, checks) and chatter reads, over the
// serial library.
#include "Aldl.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

const SerialApi &Need(const SerialApi *api)
{
    if (!api)
        throw std::logic_error("No serial library is bound");
    return *api;
}

// A read never reports more than it was asked for, whatever the library says.
int32_t Clamp(int32_t got, int32_t asked) { return got > asked ? asked : got; }

std::string LibraryError(const SerialApi &api)
{
    const char *text = api.scErrText();
    return "Error: " + std::to_string(api.scErrCode()) + " " + (text ? text : "");
}

} // namespace

std::string TAldl::SerialErrorText() const
{
    const char *text = Need(Api).scErrText();
    return text ? text : "";
}

bool TAldl::OpenPort()
{
    std::string message;
    if (OpenPortQuietly(message))
        return true;
    if (Host)
        Host->ShowMessage(message);
    return false;
}

bool TAldl::OpenPortQuietly(std::string &message)
{
    const SerialApi &api = Need(Api);
    const AldlPortSettings s = Host ? Host->PortSettings() : AldlPortSettings{};

    const std::string mode = "Baud=" + s.Baud + " Parity=" + s.Parity.substr(0, s.Parity.empty() ? 0 : 1) +
                             " Data=" + s.Data + " Stop=" + s.Stop;
    const int32_t port = IntOrDefault(s.Port, 1);

    if (api.scInit(port, mode.c_str()) < 0) {
        message = LibraryError(api);
        return false;
    }

    const int32_t t1 = IntOrDefault(s.T1, 20);
    const int32_t t2 = IntOrDefault(s.T2, 10);
    const int32_t t3 = IntOrDefault(s.T3, 50);
    if (api.scTimeOut(t1, t2, t3) < 0) {
        message = LibraryError(api);
        api.scDone();
        return false;
    }
    // A new port starts in step; a hybrid ECM's waits for its list's end.
    ResyncGapMs = 0;
    InStep = false;
    PortFailed = false;
    return true;
}

bool TAldl::ClosePort()
{
    Need(Api).scDone();
    return true;
}

// Brings the line back in step before a request: the quiet gap a failure
// asked for, then whatever still waits is thrown away.  A double without an
// input queue has neither call.  A hybrid ECM not yet (or no longer) in
// step may be sending its 160-baud list: the request goes in the quiet
// after it, within the 50 ms the ECM listens.
void TAldl::Resync()
{
    const SerialApi &api = Need(Api);
    const bool waitForList = Hybrid && !InStep;
    const int gap = waitForList ? HybridQuietMs : ResyncGapMs;
    if (gap > 0 && api.scDrain)
        api.scDrain(gap, waitForList ? HybridLimitMs : ResyncLimitMs);
    ResyncGapMs = 0;
    if (api.scPurge)
        api.scPurge();
}

void TAldl::Transact(bool echo, int32_t replyId, int32_t baseLength)
{
    EchoLen = 0;
    ReplyLen = 0;
    HeadLen = 0;
    DataLen = 0;
    CSumLen = 0;
    PortFailed = false;
    Resync();
    try {
        ReadReply(echo, replyId, baseLength);
        ReplyTime = std::chrono::steady_clock::now();
        InStep = true;
    } catch (const EAldl &) {
        InStep = false;
        if (!PortFailed) {
            const bool heardNothing = (echo && EchoLen <= 0) || HeadLen <= 0;
            ResyncGapMs = heardNothing ? ResyncGapAfterSilenceMs : ResyncGapAfterBytesMs;
        }
        throw;
    }
}

void TAldl::ReadReply(bool echo, int32_t replyId, int32_t baseLength)
{
    const SerialApi &api = Need(Api);
    // A read or write that fails marks the port, whatever the check says after.
    const auto read = [&](uint8_t *buf, int32_t count) {
        const int32_t got = api.scRead(buf, count);
        PortFailed = PortFailed || got < 0;
        return Clamp(got, count);
    };

    const int32_t reqLen = std::clamp(ReqLen, 0, AldlBufSize);
    if (api.scWrite(ReqBuf, reqLen) < 0) {
        PortFailed = true;
        const char *text = api.scErrText();
        throw EAldl(text ? text : "");
    }

    if (echo) {
        EchoLen = read(EchoBuf, reqLen);
        if (EchoLen == reqLen && std::memcmp(EchoBuf, ReqBuf, static_cast<std::size_t>(reqLen)) != 0)
            throw EAldl("Echoed request is different from actual request");
        if (EchoLen <= 0)
            throw EAldl("Request was not echoed");
    }

    HeadLen = read(HeadBuf, 3);
    if (HeadLen < 3)
        throw EAldl("ALDL Header not found");

    if (HeadBuf[0] != static_cast<uint8_t>(replyId))
        throw EAldl(Format("Invalid message ID received: $%2.2X", HeadBuf[0]));

    if (HeadBuf[2] != ReqBuf[2])
        throw EAldl(Format("Reply mode: $%2.2X is different to request mode: $%2.2X", HeadBuf[2], ReqBuf[2]));

    const int64_t wide = static_cast<int64_t>(HeadBuf[1]) - baseLength;
    const int32_t n = static_cast<int32_t>(wide);
    if (wide < 0 || wide > 255)
        throw EAldl(Format("Reply length: $%2.2X(%d) is invalid", static_cast<unsigned>(n), n));
    // Header, data and checksum must fit the reply buffer (only a base length below 3 can break it).
    if (3 + n + 1 > AldlBufSize)
        throw EAldl(Format("Reply length: $%2.2X(%d) is too long for the reply buffer", static_cast<unsigned>(n), n));

    if (n > 0) {
        DataLen = read(DataBuf, n);
        if (DataLen < n)
            throw EAldl(Format("Reply message is short by: %d bytes", n - DataLen));
    }

    CSumLen = read(&CSumByte, 1);
    if (CSumLen < 1)
        throw EAldl("Checksum byte is missing");

    std::memcpy(ReplyBuf, HeadBuf, 3);
    if (DataLen > 0)
        std::memcpy(ReplyBuf + 3, DataBuf, static_cast<std::size_t>(DataLen));
    ReplyLen = 3 + DataLen;

    if (Checksum(ReplyBuf, ReplyLen) != CSumByte)
        throw EAldl("Invalid Checksum");

    ReplyBuf[ReplyLen++] = CSumByte;
}

void ReadChatter(TAldl &link, int32_t packetSize)
{
    link.EchoLen = 0;
    link.ReplyLen = 0;
    link.HeadLen = 0;
    link.DataLen = 0;
    link.CSumLen = 0;
    link.PortFailed = false;
    // The reply buffer holds 256 bytes; a size of 0 or less asks for nothing.
    const int32_t size = std::min(packetSize, AldlBufSize);
    if (size <= 0)
        return;
    link.ReplyLen = Clamp(Need(link.Api).scRead(link.ReplyBuf, size), size);
    link.PortFailed = link.ReplyLen < 0;
    if (link.ReplyLen > 0)
        link.ReplyTime = std::chrono::steady_clock::now();
}
