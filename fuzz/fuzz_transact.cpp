// One ALDL exchange against a serial double that plays back the input.
//
// The input chooses the request (length, bytes), the echo flag, the message
// ID and base length, whether the write or one read fails, and a stream of
// reply bytes cut into chunks; a read never crosses a chunk's end, as if the
// time-out struck there.  Whatever arrives, the counts must match the outcome
// the message names, and a success must hold a whole, checked reply.  A
// chatter read of a random size follows on what is left.

#include "Aldl.h"
#include "FuzzCheck.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

struct Double {
    std::deque<std::vector<uint8_t>> chunks;
    bool failWrite = false;
    int failRead = 0;   // the n-th read (1-based) fails; 0 never
    int reads = 0;
    std::vector<uint8_t> written;
    char text[64] = "Can't write to COM port.";
};
Double dbl;

int Init(int, const char *) { return 0; }
int Done() { return 0; }
int TimeOut(int, int, int) { return 0; }
int ErrCode() { return 20002; }
char *ErrText() { return dbl.text; }

int Write(const unsigned char *buf, int count)
{
    FUZZ_CHECK(count >= 0 && count <= AldlBufSize, "write of %d bytes", count);
    if (dbl.failWrite)
        return -1;
    dbl.written.assign(buf, buf + count);
    return count;
}

const TAldl *current = nullptr;

// The buffers lie inside one object, where ASan cannot see a read that runs
// from one into the next: the room of the buffer read into is checked here.
int Room(const unsigned char *buf)
{
    const TAldl &l = *current;
    struct Field { const uint8_t *at; int size; };
    const Field fields[] = {{l.EchoBuf, sizeof l.EchoBuf}, {l.ReplyBuf, sizeof l.ReplyBuf},
                            {l.HeadBuf, sizeof l.HeadBuf}, {l.DataBuf, sizeof l.DataBuf},
                            {&l.CSumByte, 1}};
    for (const Field &f : fields)
        if (buf == f.at)
            return f.size;
    FUZZ_CHECK(false, "read into a place that is no reply buffer");
    return 0;
}

int Read(unsigned char *buf, int count)
{
    FUZZ_CHECK(count >= 0 && count <= Room(buf), "read of %d bytes into %d", count, Room(buf));
    if (++dbl.reads == dbl.failRead)
        return -1;
    while (!dbl.chunks.empty() && dbl.chunks.front().empty())
        dbl.chunks.pop_front();
    if (dbl.chunks.empty())
        return 0;
    std::vector<uint8_t> &chunk = dbl.chunks.front();
    const int n = std::min<int>(count, static_cast<int>(chunk.size()));
    std::memcpy(buf, chunk.data(), static_cast<std::size_t>(n));   // ASan checks the caller's room
    chunk.erase(chunk.begin(), chunk.begin() + n);
    return n;
}

// No port path (no window here), and no purge or drain: the chunks stand for
// what each read brings, not for a queue that a purge would empty.
const SerialApi api{Init, Done, TimeOut, Read, Write, ErrCode, ErrText, nullptr, nullptr, nullptr};

bool StartsWith(const std::string &s, const char *prefix) { return s.rfind(prefix, 0) == 0; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    dbl = Double{};

    // One link for the whole run, as in the program; every run starts it afresh.
    static TAldl *const link = new TAldl(nullptr, &api);
    current = link;
    for (uint8_t *buf : {link->ReqBuf, link->EchoBuf, link->ReplyBuf, link->DataBuf})
        std::memset(buf, 0, AldlBufSize);
    std::memset(link->HeadBuf, 0, sizeof link->HeadBuf);
    link->CSumByte = 0;
    link->ReqLen = link->EchoLen = link->ReplyLen = link->HeadLen = link->DataLen = link->CSumLen = 0;
    const bool echo = in.ConsumeBool();
    dbl.failWrite = in.ConsumeIntegralInRange<int>(0, 31) == 0;
    dbl.failRead = in.ConsumeIntegralInRange<int>(0, 12);
    if (dbl.failRead > 5)
        dbl.failRead = 0;
    // Mostly the usual framing, sometimes anything (a base below 3 asks for too much).
    const int32_t id = in.ConsumeBool() ? 0xF4 : in.ConsumeIntegral<int32_t>();
    const uint8_t kind = in.ConsumeIntegral<uint8_t>();
    const int32_t base = kind < 160 ? 0x56 : kind < 224 ? in.ConsumeIntegralInRange<int32_t>(-4, 300)
                                                        : in.ConsumeIntegral<int32_t>();
    const int32_t reqLen = in.ConsumeIntegralInRange<int32_t>(0, AldlBufSize);
    const std::vector<uint8_t> req = in.ConsumeBytes<uint8_t>(static_cast<std::size_t>(reqLen));
    std::copy(req.begin(), req.end(), link->ReqBuf);
    link->ReqLen = reqLen;
    const int32_t packetSize = in.ConsumeIntegralInRange<int32_t>(-2, 300);
    // The rest arrives in chunks; an echo of the request first, sometimes.
    if (echo && in.ConsumeBool())
        dbl.chunks.emplace_back(link->ReqBuf, link->ReqBuf + reqLen);
    while (in.remaining_bytes() > 0) {
        const std::size_t len = in.ConsumeIntegralInRange<std::size_t>(0, 300);
        dbl.chunks.push_back(in.ConsumeBytes<uint8_t>(len));
    }

    uint8_t reqCopy[AldlBufSize];
    std::memcpy(reqCopy, link->ReqBuf, sizeof reqCopy);

    std::string error;
    bool ok = true;
    try {
        link->Transact(echo, id, base);
    } catch (const EAldl &e) {
        ok = false;
        error = e.what();
    }
    const TAldl &l = *link;

    // Bounds of every count, whatever happened.
    FUZZ_CHECK(std::memcmp(reqCopy, l.ReqBuf, sizeof reqCopy) == 0 && l.ReqLen == reqLen, "request changed");
    FUZZ_CHECK(echo ? (l.EchoLen >= -1 && l.EchoLen <= reqLen) : l.EchoLen == 0, "EchoLen %d", l.EchoLen);
    FUZZ_CHECK(l.HeadLen >= -1 && l.HeadLen <= 3, "HeadLen %d", l.HeadLen);
    FUZZ_CHECK(l.CSumLen >= -1 && l.CSumLen <= 1, "CSumLen %d", l.CSumLen);
    FUZZ_CHECK(l.DataLen >= -1 && l.DataLen <= 252, "DataLen %d", l.DataLen);
    FUZZ_CHECK(!dbl.failWrite ? dbl.written.size() == static_cast<std::size_t>(reqLen) : true, "wrote %zu of %d",
               dbl.written.size(), reqLen);

    const int64_t n = l.HeadLen == 3 ? int64_t{l.HeadBuf[1]} - base : 0;
    const bool replyEmpty = l.ReplyLen == 0;
    FUZZ_CHECK(replyEmpty || l.ReplyLen == 3 + n || l.ReplyLen == 4 + n, "ReplyLen %d with n %lld", l.ReplyLen, static_cast<long long>(n));

    if (ok) {
        FUZZ_CHECK(!dbl.failWrite, "a failed write passed");
        if (echo) {
            FUZZ_CHECK(l.EchoLen > 0, "an exchange without echo passed");
            if (l.EchoLen == reqLen)
                FUZZ_CHECK(std::memcmp(l.EchoBuf, l.ReqBuf, static_cast<std::size_t>(reqLen)) == 0,
                           "a different echo passed");
        }
        FUZZ_CHECK(l.HeadLen == 3 && l.CSumLen == 1, "success with HeadLen %d CSumLen %d", l.HeadLen, l.CSumLen);
        FUZZ_CHECK(n >= 0 && l.DataLen == n && l.ReplyLen == 4 + n, "success: n %lld DataLen %d ReplyLen %d", static_cast<long long>(n),
                   l.DataLen, l.ReplyLen);
        FUZZ_CHECK(l.ReplyBuf[0] == static_cast<uint8_t>(id), "reply ID");
        FUZZ_CHECK(l.ReplyBuf[2] == l.ReqBuf[2], "reply mode");
        FUZZ_CHECK(TAldl::Checksum(l.ReplyBuf, l.ReplyLen) == 0, "reply with a wrong checksum passed");
        FUZZ_CHECK(l.ReplyBuf[l.ReplyLen - 1] == l.CSumByte, "last reply byte is not the checksum");
        FUZZ_CHECK(std::memcmp(l.ReplyBuf, l.HeadBuf, 3) == 0 &&
                       std::memcmp(l.ReplyBuf + 3, l.DataBuf, static_cast<std::size_t>(n)) == 0,
                   "reply is not header and data");
    } else if (dbl.failWrite) {
        FUZZ_CHECK(error == dbl.text, "write failure reported as '%s'", error.c_str());
        FUZZ_CHECK(l.EchoLen == 0 && l.HeadLen == 0 && l.DataLen == 0 && l.CSumLen == 0 && replyEmpty,
                   "counts after a failed write");
    } else if (error == "Echoed request is different from actual request" || error == "Request was not echoed") {
        FUZZ_CHECK(echo, "echo fault without echo");
        FUZZ_CHECK(error[0] == 'R' ? l.EchoLen <= 0 : l.EchoLen == reqLen, "EchoLen %d for '%s'", l.EchoLen,
                   error.c_str());
        FUZZ_CHECK(l.HeadLen == 0 && l.DataLen == 0 && l.CSumLen == 0 && replyEmpty, "counts after an echo fault");
    } else if (error == "ALDL Header not found") {
        FUZZ_CHECK(l.HeadLen < 3 && l.DataLen == 0 && l.CSumLen == 0 && replyEmpty, "counts, header not found");
    } else if (StartsWith(error, "Invalid message ID received: $") || StartsWith(error, "Reply mode: $") ||
               StartsWith(error, "Reply length: $")) {
        FUZZ_CHECK(l.HeadLen == 3 && l.DataLen == 0 && l.CSumLen == 0 && replyEmpty, "counts after '%s'",
                   error.c_str());
        if (error[0] == 'I') {
            FUZZ_CHECK(l.HeadBuf[0] != static_cast<uint8_t>(id), "ID %u refused for %d", l.HeadBuf[0], id);
            FUZZ_CHECK(error == Format("Invalid message ID received: $%02X", l.HeadBuf[0]), "%s", error.c_str());
        } else if (StartsWith(error, "Reply mode")) {
            FUZZ_CHECK(l.HeadBuf[0] == static_cast<uint8_t>(id), "mode checked before the ID");
            FUZZ_CHECK(l.HeadBuf[2] != l.ReqBuf[2], "mode refused although equal");
            FUZZ_CHECK(error == Format("Reply mode: $%02X is different to request mode: $%02X", l.HeadBuf[2],
                                       l.ReqBuf[2]),
                       "%s", error.c_str());
        } else {
            FUZZ_CHECK(l.HeadBuf[0] == static_cast<uint8_t>(id) && l.HeadBuf[2] == l.ReqBuf[2],
                       "length checked before ID and mode");
            FUZZ_CHECK(n < 0 || 3 + n + 1 > AldlBufSize, "length %lld refused", static_cast<long long>(n));
            // Both placeholders show n, as a 32-bit number ($FFFFFFFA(-6) for -6).
            const int32_t shown = static_cast<int32_t>(n);
            if (n < 0 || n > 255)
                FUZZ_CHECK(error == Format("Reply length: $%02X(%d) is invalid", static_cast<uint32_t>(shown), shown),
                           "%s", error.c_str());
        }
    } else if (StartsWith(error, "Reply message is short by: ")) {
        FUZZ_CHECK(l.HeadLen == 3 && l.DataLen < n && l.CSumLen == 0 && replyEmpty, "counts, reply short");
        FUZZ_CHECK(error == "Reply message is short by: " + std::to_string(n - l.DataLen) + " bytes",
                   "'%s' for n %lld DataLen %d", error.c_str(), static_cast<long long>(n), l.DataLen);
    } else if (error == "Checksum byte is missing") {
        FUZZ_CHECK(l.HeadLen == 3 && l.DataLen == std::max<int64_t>(n, 0) && l.CSumLen < 1 && replyEmpty,
                   "counts, checksum missing");
    } else if (error == "Invalid Checksum") {
        FUZZ_CHECK(l.HeadLen == 3 && l.DataLen == n && l.CSumLen == 1 && l.ReplyLen == 3 + n,
                   "counts, invalid checksum");
        FUZZ_CHECK(TAldl::Checksum(l.ReplyBuf, l.ReplyLen) != l.CSumByte, "a right checksum refused");
    } else {
        FUZZ_CHECK(false, "unknown exchange failure '%s'", error.c_str());
    }

    // A chatter read on what is left never stores past the reply buffer.
    ReadChatter(*link, packetSize);
    FUZZ_CHECK(link->ReplyLen >= -1 && link->ReplyLen <= std::clamp(packetSize, 0, AldlBufSize),
               "chatter ReplyLen %d for size %d", link->ReplyLen, packetSize);
    FUZZ_CHECK(link->EchoLen == 0 && link->HeadLen == 0 && link->DataLen == 0 && link->CSumLen == 0,
               "chatter leaves exchange counts");
    return 0;
}
