#pragma once
// The link object: the bytes of one ALDL exchange, byte lists as text, the
// exchange itself over the serial library, chatter reads and the traffic log.

#include "Common.h"
#include "Macro.h"
#include "SerialApi.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

// A failed check of one exchange; carries only its message.
class EAldl : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A typed byte list with more items than the buffer holds.  Nothing is stored.
class EByteList : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr int32_t AldlBufSize = 256;

// After a failed exchange the next one first lets the line go quiet, so that
// the rest of a broken reply, or a late one, cannot pass for its own.  A
// module that said nothing may still be answering: it gets the longer gap,
// longer than the time-outs give a reply to start.  Bytes that did come are
// followed by their rest within a few byte times.  A line that never goes
// quiet (another module's chatter) is given up on at the limit: the purge
// before the request clears what waits then.
constexpr int ResyncGapAfterSilenceMs = 300;
constexpr int ResyncGapAfterBytesMs = 50;
constexpr int ResyncLimitMs = 1000;

// GM's 160/8192-baud "hybrid" ECMs (1985-89 TPI) send their 160-baud list,
// one garbled byte every 6.25 ms at 8192, then listen 50 ms for a request
// before sending it again.  Until one of their replies has passed, and after
// every failure, a request waits for a quiet gap longer than the list's
// bytes are apart (and than a USB adapter's 16 ms latency) but short enough
// to leave the request time within the 50 ms; a whole list fits the limit.
constexpr int HybridQuietMs = 20;
constexpr int HybridLimitMs = 2000;

// A message ID or base length field that is no number: a run checks replies
// against the first pair while the sequencer builds frames with the second.
constexpr int32_t CheckMessageIdFallback = 244;
constexpr int32_t CheckBaseLengthFallback = 86;
constexpr int32_t FrameMessageIdFallback = 0;
constexpr int32_t FrameBaseLengthFallback = 0;

// The port settings as the window's controls hold them (texts, unparsed).
struct AldlPortSettings {
    std::string Port;    // cbPort
    std::string Baud;    // cbBaud
    std::string Parity;  // cbParity ("None", "Odd", ...; empty when none chosen)
    std::string Data;    // cbData
    std::string Stop;    // cbStop
    std::string T1, T2, T3;
};

// What the link object needs from the window.  The setup window implements it;
// tests fake it.
class IAldlHost {
public:
    virtual ~IAldlHost() = default;
    virtual std::string MsgIdText() = 0;     // txtMsgID
    virtual std::string BaseLenText() = 0;   // txtLenID
    virtual AldlPortSettings PortSettings() = 0;
    // A plain message box with one OK button.
    virtual void ShowMessage(const std::string &text) = 0;
    // A Yes/No question box; true for Yes.
    virtual bool AskYesNo(const std::string &caption, const std::string &text) = 0;
};

class TAldl {
public:
    explicit TAldl(IAldlHost *host = nullptr, const SerialApi *api = nullptr);
    virtual ~TAldl();   // closes an open log; a failure to close is swallowed here (use CloseLog to see it)
    TAldl(const TAldl &) = delete;
    TAldl &operator=(const TAldl &) = delete;

    void SetHost(IAldlHost *host) { Host = host; }
    void SetSerialApi(const SerialApi *api) { Api = api; }
    const SerialApi *SerialFunctions() const { return Api; }
    // The serial library's text of its last failure.
    std::string SerialErrorText() const;

    // Fields
    int LogFile = -1;          // descriptor of the open log
    uint8_t LogMode = 0;       // 0 .alg, 1 .alb, 2 trace
    std::string LogFileName;   // empty: no log
    std::unique_ptr<TMacro> Macro;
    int32_t Radix = 0;         // 16 hex, else decimal
    uint8_t ReqBuf[AldlBufSize] = {};
    uint8_t EchoBuf[AldlBufSize] = {};
    uint8_t ReplyBuf[AldlBufSize] = {};
    uint8_t HeadBuf[3] = {};
    uint8_t DataBuf[AldlBufSize] = {};
    uint8_t CSumByte = 0;
    int32_t ReqLen = 0;
    int32_t EchoLen = 0;
    int32_t ReplyLen = 0;
    int32_t HeadLen = 0;
    int32_t DataLen = 0;
    int32_t CSumLen = 0;
    // The last exchange or chatter read failed at the port itself (a read or
    // write gave -1), not at a check: the device may be gone.
    bool PortFailed = false;
    // When the last reply's (or chatter packet's) last byte was read.
    std::chrono::steady_clock::time_point ReplyTime{};

    // Byte lists and checksums
    std::string BytesToText(const uint8_t *buf, int32_t count) const;
    // Stores one byte per comma-list item; throws EByteList (storing nothing)
    // when there are more items than `capacity`.
    static int32_t TextToBytes(std::string_view text, uint8_t *buf, int32_t capacity = AldlBufSize);
    static uint8_t Checksum(const uint8_t *buf, int32_t count);
    // buf must hold count + 1 bytes.
    static int32_t AddChecksum(uint8_t *buf, int32_t count);

    std::string SentText() const { return BytesToText(ReqBuf, ReqLen); }
    std::string EchoText() const { return BytesToText(EchoBuf, EchoLen); }
    std::string RecvText() const { return BytesToText(ReplyBuf, ReplyLen); }
    std::string HeadText() const { return BytesToText(HeadBuf, HeadLen); }
    std::string DataText() const { return BytesToText(DataBuf, DataLen); }
    std::string CSumText() const { return BytesToText(&CSumByte, CSumLen); }

    // Sequencer (message ID and base length read from the host each call)
    void SelectMacro(int32_t index);
    void EndMacro();
    int32_t FirstFrame(uint8_t *buf);
    int32_t NextFrame(uint8_t *buf);

    // Exchange
    bool OpenPort();
    // OpenPort without telling the host: false with the box's text in `message`.
    bool OpenPortQuietly(std::string &message);
    bool ClosePort();
    // Sends ReqBuf and checks the echo against it; the reply must carry
    // `replyId` (the request's own message ID unless the module answers
    // from another, as GM's $F4/$E4 streams do) and `baseLength`.
    void Transact(bool echo, int32_t replyId, int32_t baseLength);
    // The module is a hybrid ECM (see HybridQuietMs): set before the run's
    // first exchange.
    bool Hybrid = false;

    // Traffic log
    bool OpenLog(const std::string &name);
    void WriteLog(std::string_view text);
    void LogExchange();
    void LogError(const std::string &message);
    // Closes an open log; throws std::system_error when the close fails.
    void CloseLog();

private:
    IAldlHost *Host;
    const SerialApi *Api;
    // The quiet gap the next exchange waits for first; 0: the line is in step.
    int ResyncGapMs = 0;
    // A reply has passed since the port opened and no exchange has failed
    // since: a hybrid ECM is then locked in at 8192 baud.
    bool InStep = false;
    void Resync();
    void ReadReply(bool echo, int32_t replyId, int32_t baseLength);

    int32_t HostMsgId();
    int32_t HostBaseLen();
    friend void ReadChatter(TAldl &link, int32_t packetSize);
};

// Reads one chatter packet into link.ReplyBuf (at most 256 bytes).
void ReadChatter(TAldl &link, int32_t packetSize);
