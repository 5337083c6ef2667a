/*
 * Finds out which stream profiles fit the module on the line by asking it and comparing its reply
 * with what each profile states. PlanDetection draws from each profile what to send and expect,
 * and GroupAsks merges streams that share a request. Detect sends the asks one after another over
 * one port and records what was heard and what fits; Why words a result without fits. Asks and
 * results name streams and asks by index, so Detect and Why need the same, unchanged plan. The
 * link's buffers keep the last exchange, which is judged before the next one.
 */
#include "Detect.h"

#include "Common.h"
#include "Definition.h"
#include "IniFile.h"
#include "Macro.h"
#include "ReadOnlyRequests.h"
#include "ReplyLengths.h"
#include "SetupValues.h"

#include <algorithm>
#include <stdexcept>
#include <tuple>

namespace {

constexpr const char *StreamMacro = "Data_Stream";
constexpr uint8_t DataStreamMode = 0x01;
// A hybrid ECM is asked this often when its list spoils the exchange: each
// attempt waits for the list's next quiet (TAldl::Hybrid).
constexpr int HybridAttempts = 3;

// A byte from a profile's [ALDL] number text; none when it is no byte.
std::optional<uint8_t> ByteOf(const std::string &text)
{
    // The range is tested before the cast, which would turn 256 into 0.
    int32_t value = 0;
    if (!ParseNumberText(text, value) || value < 0 || value > 255)
        return std::nullopt;
    return static_cast<uint8_t>(value);
}

// The frames of the profile's Data_Stream, one per item (its first
// iteration), up to its restart mark; empty when it has none or it does not
// compile (`why` then says so).
std::vector<std::vector<uint8_t>> StreamFrames(const TIniFile &profile, uint8_t id, uint8_t base, std::string &why)
{
    Lines words, macros;
    ReadSectionIntoLines(profile, "WORDS", words);
    ReadSectionIntoLines(profile, "MACROS", macros);
    const auto line = std::find_if(macros.begin(), macros.end(),
                                   [](const std::string &l) { return SameText(LineName(l), StreamMacro); });
    std::vector<std::vector<uint8_t>> frames;
    if (line == macros.end()) {
        why = "it has no Data_Stream macro to say how its module is asked";
        return frames;
    }
    TMacro macro;
    try {
        // Only this one line is compiled, so a mistake in another macro does not count against the
        // profile.
        macro.Compile({*line}, words);
    } catch (const EMacro &e) {
        why = "its Data_Stream does not compile: " + DisplayText(e.what());
        return frames;
    }
    uint8_t buf[AldlBufSize];
    for (int item = 0; item < MacroItems && !macro.Items[0][item].IsClear(); ++item) {
        macro.Select(0);
        macro.CurItem = item;
        macro.CurIter = 0;
        const int32_t n = macro.BuildFrame(buf, id, base);
        // Shorter frames are dropped, so the callers can read the mode at f[2] without a test.
        if (n >= 3)
            frames.emplace_back(buf, buf + n);
    }
    macro.Deselect();
    if (frames.empty())
        why = "its Data_Stream sends nothing";
    return frames;
}

std::string Hex(uint8_t byte) { return Format("$%02X", byte); }

std::string Names(const TDetectPlan &plan, const std::vector<std::size_t> &streams)
{
    std::string names;
    for (const std::size_t i : streams)
        names += (names.empty() ? "" : ", ") + plan.Streams[i].Stream.Name;
    return names;
}

// The link object's window: only the port settings.
class DetectHost : public IAldlHost {
public:
    // Apart from the port settings the answers are fixed: empty texts, messages dropped, questions
    // answered no. So nothing here waits for a user.
    explicit DetectHost(const AldlPortSettings &port) : Port(port) {}
    std::string MsgIdText() override { return {}; }
    std::string BaseLenText() override { return {}; }
    AldlPortSettings PortSettings() override { return Port; }
    void ShowMessage(const std::string &) override {}
    bool AskYesNo(const std::string &, const std::string &) override { return false; }

private:
    AldlPortSettings Port;
};

// Closes the port on every way out of Detect, a thrown exception included. Errors are swallowed
// because an exception leaving a destructor ends the program.
struct PortClose {
    TAldl &Link;
    ~PortClose()
    {
        try {
            Link.ClosePort();
        } catch (...) {
        }
    }
};

// One exchange of `frame` (a checksum added).  True when a whole reply
// with `replyId` passed; `error` otherwise.
bool Exchange(TAldl &link, const std::vector<uint8_t> &frame, bool echo, uint8_t replyId, uint8_t base,
              std::string &error)
{
    // A plan made by hand is held to the same promise as one read from profiles.
    if (frame.size() < 3 || !ReadOnlyMode(frame[2]))
        throw std::logic_error("a detection sends only read-only requests");
    // Garbled compares the echo with this ReqBuf and ReqLen, so both must stay as sent until the
    // exchange has been judged.
    std::copy(frame.begin(), frame.end(), link.ReqBuf);
    link.ReqLen = TAldl::AddChecksum(link.ReqBuf, static_cast<int32_t>(frame.size()));
    // Only EAldl becomes a false result; other exceptions pass on to Detect's caller. After a
    // failure the link still holds the echo and header for Detect to look at.
    try {
        link.Transact(echo, replyId, base);
        return true;
    } catch (const EAldl &e) {
        error = e.what();
        return false;
    }
}

// Bytes came that were neither a silent line nor a passed reply: an echo
// unlike the request, or a header.
bool Garbled(const TAldl &link)
{
    // The lengths are compared first, so the bytes are compared only for an echo as long as the
    // request. With neither echo nor header the result is false: silence is not garbling.
    const bool echoDiffers = link.EchoLen > 0 && (link.EchoLen != link.ReqLen ||
                                                  !std::equal(link.EchoBuf, link.EchoBuf + link.EchoLen, link.ReqBuf));
    return link.HeadLen > 0 || echoDiffers;
}

// Nothing at all came back, not even the echo the line gives every request.
bool NothingEchoed(const TAldl &link, bool echo) { return echo && link.EchoLen <= 0 && !link.PortFailed; }

} // namespace

// Gives none, with the reason in `why`, as soon as something needed for asking or judging is
// absent.
std::optional<TDetectStream> DetectStreamOf(const TStreamProfile &stream, const TIniFile &profile, std::string &why)
{
    TDetectStream d;
    d.Stream = stream;
    const std::string idText = profile.ReadString("ALDL", SetupKeys::MsgId.Key, SetupKeys::MsgId.Default);
    const std::string baseText = profile.ReadString("ALDL", SetupKeys::BaseLen.Key, SetupKeys::BaseLen.Default);
    const std::string replyText = profile.ReadString("ALDL", SetupKeys::ReplyId.Key, SetupKeys::ReplyId.Default);
    const std::optional<uint8_t> id = ByteOf(idText), base = ByteOf(baseText);
    // An empty ReplyID means the module answers under the request's own ID. A text that is no byte
    // is refused, not replaced.
    const std::optional<uint8_t> replyId = replyText.empty() ? id : ByteOf(replyText);
    if (!id || !base || !replyId) {
        why = "its [ALDL] MessageID, ReplyID or BaseLength is no byte";
        return std::nullopt;
    }
    d.RequestId = *id;
    d.ReplyId = *replyId;
    d.BaseLength = *base;
    d.Hybrid = SetupYes(profile.ReadString("ALDL", SetupKeys::Hybrid.Key, SetupKeys::Hybrid.Default));

    const std::vector<std::vector<uint8_t>> frames = StreamFrames(profile, *id, *base, why);
    const auto first = std::find_if(frames.begin(), frames.end(),
                                    [](const std::vector<uint8_t> &f) { return f[2] == DataStreamMode; });
    // Tested before the search result, so that the reason StreamFrames gave is not overwritten by
    // the one below.
    if (frames.empty())
        return std::nullopt;
    if (first == frames.end()) {
        why = "its Data_Stream asks for no mode-1 message";
        return std::nullopt;
    }
    // The frames before the first mode-1 request are sent too, so one that is not read-only rules
    // the profile out. Later frames are not sent and not checked.
    for (auto f = frames.begin(); f != first; ++f) {
        if (!ReadOnlyMode((*f)[2])) {
            why = "its Data_Stream sends " + ModeText((*f)[2]) + " first, which a detection never sends";
            return std::nullopt;
        }
        d.Before.push_back(*f);
    }
    // Message 0 where the stream asks for it, else the first it asks for.
    if (first->size() > 3) {
        // Messages 2 and then 0 give 0; messages 2 and then 1 give 2. A first frame of three bytes
        // has no message number, and Message stays empty.
        d.Message = (*first)[3];
        for (const auto &f : frames)
            if (f[2] == DataStreamMode && f.size() > 3 && f[3] == 0)
                d.Message = 0;
    }

    TReplyLengths lengths;
    try {
        lengths = ReadReplyLengths(profile);
    } catch (const ELength &e) {
        why = "its [LENGTHS] cannot be read: " + DisplayText(e.what());
        return std::nullopt;
    }
    const TReplyLength *stated = lengths.Find(DataStreamMode, d.Message);
    if (!stated) {
        why = "its [LENGTHS] states no reply length for " +
              (d.Message ? Format("mode 1 message %d", *d.Message) : std::string("mode 1"));
        return std::nullopt;
    }
    // Detect compares this with the second byte of the reply's header.
    d.Length = stated->Length;
    return d;
}

// Builds Asks anew from Streams, so it must run again when Streams changes. Reply ID and length
// are not part of the key: streams that differ only there send the same request, and one reply
// tells them apart.
void GroupAsks(TDetectPlan &plan)
{
    plan.Asks.clear();
    for (std::size_t i = 0; i < plan.Streams.size(); ++i) {
        const TDetectStream &s = plan.Streams[i];
        auto ask = std::find_if(plan.Asks.begin(), plan.Asks.end(), [&](const TDetectAsk &a) {
            return a.Id == s.RequestId && a.BaseLength == s.BaseLength && a.Message == s.Message &&
                   a.Hybrid == s.Hybrid;
        });
        if (ask == plan.Asks.end()) {
            plan.Asks.push_back({s.RequestId, s.BaseLength, s.Hybrid, s.Message, {}, {}});
            // push_back may move the elements, so the iterator is taken afresh.
            ask = plan.Asks.end() - 1;
        }
        ask->Streams.push_back(i);
        // Each different frame is kept once, in the order first met. An ask may thus send a frame
        // that only some of its streams ask for.
        for (const auto &frame : s.Before)
            if (std::find(ask->Before.begin(), ask->Before.end(), frame) == ask->Before.end())
                ask->Before.push_back(frame);
    }
    // has_value keeps an ask without a message apart from message 0 and puts it first. The tuple
    // holds the whole grouping key, so no two asks tie.
    std::stable_sort(plan.Asks.begin(), plan.Asks.end(), [](const TDetectAsk &a, const TDetectAsk &b) {
        return std::make_tuple(a.Id, a.Message.has_value(), a.Message.value_or(0), a.BaseLength, a.Hybrid) <
               std::make_tuple(b.Id, b.Message.has_value(), b.Message.value_or(0), b.BaseLength, b.Hybrid);
    });
}

// A profile that cannot be used costs only a note with its name; the others are still planned.
TDetectPlan PlanDetection(const std::vector<TStreamProfile> &streams)
{
    TDetectPlan plan;
    for (const TStreamProfile &stream : streams) {
        std::string why;
        try {
            const TProfileFile loaded = LoadProfileFile(stream.Path);
            if (std::optional<TDetectStream> d = DetectStreamOf(stream, loaded.Ini(), why)) {
                plan.Streams.push_back(std::move(*d));
                continue;
            }
        } catch (const std::exception &e) {   // EDefinition, ETextEncoding
            why = std::string("it cannot be read: ") + e.what();
        }
        plan.Notes.push_back(stream.Name + ": " + why);
    }
    GroupAsks(plan);
    return plan;
}

// Tests whether a message is present, not its value, so message 0 is named: "$F4 message 0".
std::string AskText(const TDetectAsk &ask)
{
    return Hex(ask.Id) + (ask.Message ? Format(" message %d", *ask.Message) : std::string(" (no message number)"));
}

TDetectResult Detect(const TDetectPlan &plan, const TDetectLink &how)
{
    TDetectResult r;
    DetectHost host(how.Port);
    TAldl link(&host, how.Api);
    if (!link.OpenPortQuietly(r.PortError))
        return r;
    r.Opened = true;
    // Declared after `link`, so it is destroyed first and closes the port while the link still
    // exists.
    const PortClose close{link};
    // An empty StopRequested counts as no. It is polled between exchanges, so one under way is
    // finished first.
    const auto stop = [&] { return how.StopRequested && how.StopRequested(); };

    // A missing echo or a failed port concerns the line and not one module, so either ends all the
    // asks.
    for (std::size_t a = 0; a < plan.Asks.size() && !r.NotEchoed && r.PortError.empty(); ++a) {
        if (stop()) {
            r.Stopped = true;
            break;
        }
        const TDetectAsk &ask = plan.Asks[a];
        if (how.Progress)
            how.Progress("Asking " + AskText(ask) + " (" + Names(plan, ask.Streams) + ")");
        link.Hybrid = ask.Hybrid;
        TDetectHeard heard;
        heard.Ask = a;

        // What the streams send first.  A first request that gets no reply at
        // all, from a module every stream of the ask sends it to, says that
        // none of them is there.
        bool absent = false;
        for (const std::vector<uint8_t> &frame : ask.Before) {
            std::string error;
            if (Exchange(link, frame, how.Echo, ask.Id, ask.BaseLength, error))
                continue;
            // Silence after a frame that only some streams send proves nothing about the rest, so
            // the mode-1 request is still made. So it is when header bytes came, since something
            // answered.
            const bool everyOne = std::all_of(ask.Streams.begin(), ask.Streams.end(), [&](std::size_t i) {
                const auto &before = plan.Streams[i].Before;
                return std::find(before.begin(), before.end(), frame) != before.end();
            });
            if (link.PortFailed)
                r.PortError = link.SerialErrorText();
            r.NotEchoed = NothingEchoed(link, how.Echo);
            if (r.NotEchoed || link.PortFailed || (link.HeadLen <= 0 && everyOne)) {
                heard.Error = error;
                absent = true;
                break;
            }
        }
        if (!absent && !stop()) {
            heard.Asked = true;
            // The length byte is the base plus the data bytes after the mode: a base of $56 with a
            // message number gives $57.
            std::vector<uint8_t> request{ask.Id, static_cast<uint8_t>(ask.BaseLength + (ask.Message ? 1 : 0)),
                                         DataStreamMode};
            if (ask.Message)
                request.push_back(*ask.Message);
            // The reply IDs its streams answer from; a reply from another
            // of them is asked for again from that one.
            std::vector<uint8_t> replyIds;
            for (const std::size_t i : ask.Streams)
                if (std::find(replyIds.begin(), replyIds.end(), plan.Streams[i].ReplyId) == replyIds.end())
                    replyIds.push_back(plan.Streams[i].ReplyId);
            // front needs at least one stream in the ask, which GroupAsks ensures.
            uint8_t replyId = replyIds.front();
            replyIds.erase(replyIds.begin());   // each reply ID is asked for once
            int garbled = 0;
            // The loop must end: each change of reply ID uses one up, and garbled replies are
            // counted. With two reply IDs on a hybrid ECM there are at most 1 + 1 + 2 = 4
            // exchanges.
            for (;;) {
                heard.Error.clear();
                heard.Replied = Exchange(link, request, how.Echo, replyId, ask.BaseLength, heard.Error);
                heard.ReplyId.reset();
                heard.Length.reset();
                // Recorded even when the exchange failed, so that Why can tell what answered. Both
                // fields are cleared before, so a header from an earlier attempt does not linger.
                if (link.HeadLen >= 3) {
                    heard.ReplyId = link.HeadBuf[0];
                    heard.Length = link.HeadBuf[1];
                }
                if (heard.Replied || link.PortFailed || stop())
                    break;
                const bool other = heard.ReplyId && *heard.ReplyId != replyId &&
                                   std::find(replyIds.begin(), replyIds.end(), *heard.ReplyId) != replyIds.end();
                if (other) {
                    replyId = *heard.ReplyId;
                    // Taken off the list, so two modules answering in turn cannot keep the loop
                    // going.
                    std::erase(replyIds, replyId);
                    continue;
                }
                // A hybrid ECM's 160-baud list may have met the request: it is
                // asked again in the list's next quiet.
                if (ask.Hybrid && Garbled(link) && ++garbled < HybridAttempts)
                    continue;
                break;
            }
            if (link.PortFailed)
                r.PortError = link.SerialErrorText();
            // Judged by the last exchange alone; a failed port is not taken for a missing echo.
            r.NotEchoed = NothingEchoed(link, how.Echo);
            if (heard.Replied)
                for (const std::size_t i : ask.Streams)
                    if (plan.Streams[i].ReplyId == *heard.ReplyId && plan.Streams[i].Length == *heard.Length) {
                        // Reply ID and length must both match, and several streams may. This list
                        // holds indexes into the plan, while the result's own list holds copies of
                        // the profiles.
                        heard.Fits.push_back(i);
                        r.Fits.push_back(plan.Streams[i].Stream);
                    }
        }
        // Also kept for an ask given up before its mode-1 request; Asked is then false.
        r.Heard.push_back(std::move(heard));
    }
    SortBySide(r.Fits);
    return r;
}

// The causes are tested from the port outwards, and the first that applies is the answer. With any
// fit the text is empty.
std::string TDetectResult::Why(const TDetectPlan &plan) const
{
    if (!Fits.empty())
        return {};
    // Comes before the next test because PortError is filled in both cases; only Opened tells them
    // apart.
    if (!Opened)
        return "the port did not open: " + PortError;
    if (!PortError.empty())
        return "the port failed: " + PortError;
    if (plan.Asks.empty())
        return "no stream profile says how its module is asked";
    if (NotEchoed)
        return "nothing echoed the request: no interface seems to be on the line (or it does not echo "
               "requests: turn Echo off in the settings)";
    std::string heard, silent;
    for (const TDetectHeard &h : Heard) {
        const TDetectAsk &ask = plan.Asks[h.Ask];
        // No reply ID means that no header of three bytes came, and the ask counts as silent.
        if (!h.ReplyId) {
            silent += (silent.empty() ? "" : ", ") + AskText(ask);
            continue;
        }
        std::string stated;
        for (const std::size_t i : ask.Streams) {
            const TDetectStream &s = plan.Streams[i];
            stated += (stated.empty() ? "" : ", ") + s.Stream.Name + " " + Hex(s.ReplyId) + " length " + Hex(s.Length);
        }
        // The error appears only for a failed exchange; a reply that passed but had another length
        // shows just the numbers. Length is set together with ReplyId, so the 0 is only a
        // fallback.
        heard += (heard.empty() ? "" : "; ") + AskText(ask) + " was answered from " + Hex(*h.ReplyId) +
                 " with length " + Hex(h.Length.value_or(0)) + (h.Replied ? "" : " (" + h.Error + ")") +
                 ", but its streams state " + stated;
    }
    const std::string stopped = Stopped ? "stopped before every request was made; " : "";
    // One answer outweighs any silence: the silent asks are then not listed.
    if (!heard.empty())
        return stopped + "a module answered, but as no stream profile states: " + heard;
    // Every ask heard goes into one of the two texts, so both are empty only when Heard is, as
    // after a stop before the first ask.
    if (silent.empty())
        return stopped + "nothing was asked";
    return stopped + "no module answered (" + silent +
           "): is the ignition on and the interface plugged into the car's ALDL connector?";
}
