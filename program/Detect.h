#pragma once
// Which stream is my car: the module on the port is asked, with requests
// that only read, for its data stream, and the stream profiles whose
// requests it answers as they state are the ones that fit.
//
//   const TDetectPlan plan = PlanDetection(ListStreams());   // each profile read whole
//   TDetectLink how{setup.PortSettings(), setup.Echo, &RealSerialApi()};
//   const TDetectResult r = Detect(plan, how);
//   for (const TStreamProfile &s : r.Fits) ...              // engine side first
//   if (r.Fits.empty()) err << r.Why();
//
// The streams are asked in groups, one request for all those that frame
// theirs alike (device ID, base length, the message asked or none, a
// hybrid ECM or not): mode 1 message 0 (or the first message the stream
// asks for when it never asks for 0), or mode 1 alone where the stream's
// requests carry no message number.  Before it goes what the streams'
// Data_Stream sends before its first mode-1 request (the silence request
// of a module that chatters).  Nothing that is not read-only
// (ReadOnlyRequests.h) is ever sent: a stream whose Data_Stream would send
// such a request first is left out with a note.
//
// A reply fits a stream of its group when it carries the stream's reply ID
// ([ALDL] ReplyID, else its MessageID) and the length byte its [LENGTHS]
// states for that request.  A module that answers nothing, or answers as no
// profile states, fits none; Why() then says what was heard.

#include "Aldl.h"
#include "SerialApi.h"
#include "Streams.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class TIniFile;

// One stream as a detection asks for it.
struct TDetectStream {
    TStreamProfile Stream;
    uint8_t RequestId = 0;   // [ALDL] MessageID
    uint8_t ReplyId = 0;     // [ALDL] ReplyID, else MessageID
    uint8_t BaseLength = 0;
    bool Hybrid = false;     // [ALDL] Hybrid: a 160/8192-baud ECM
    std::optional<uint8_t> Message;   // the message asked; none: its requests carry none
    uint8_t Length = 0;      // the reply's length byte [LENGTHS] states for it
    // The frames (without checksum) its Data_Stream sends before its first
    // mode-1 request, each read-only.
    std::vector<std::vector<uint8_t>> Before;
};

// One request of a detection and the streams that would answer it.
struct TDetectAsk {
    uint8_t Id = 0;
    uint8_t BaseLength = 0;
    bool Hybrid = false;
    std::optional<uint8_t> Message;
    // Every frame any of its streams sends first, each once, in order.
    std::vector<std::vector<uint8_t>> Before;
    std::vector<std::size_t> Streams;   // into TDetectPlan::Streams
};

struct TDetectPlan {
    std::vector<TDetectStream> Streams;
    std::vector<TDetectAsk> Asks;
    // Streams left out and why: "A999: ...".
    std::vector<std::string> Notes;
};

// How `profile` (read whole: LoadProfileFile) is asked; none, with why not
// in `why`, when it cannot be (no Data_Stream, a request first that is not
// read-only, no reply length stated for the request, a bad ID).
std::optional<TDetectStream> DetectStreamOf(const TStreamProfile &stream, const TIniFile &profile,
                                            std::string &why);

// The plan for `streams`: each read through LoadProfileFile, so that a
// profile built on another is whole; asks ordered by device ID.
TDetectPlan PlanDetection(const std::vector<TStreamProfile> &streams);
// The asks of plan.Streams (PlanDetection does it).
void GroupAsks(TDetectPlan &plan);

// The port and how to stop.
struct TDetectLink {
    AldlPortSettings Port;
    bool Echo = true;
    const SerialApi *Api = nullptr;
    // Asked between exchanges; true ends the detection there.
    std::function<bool()> StopRequested;
    // Before each ask: "Asking $F4 for message 0 (A100, A217, A274)".
    std::function<void(const std::string &)> Progress;
};

// What one ask heard.
struct TDetectHeard {
    std::size_t Ask = 0;
    bool Asked = false;      // false: left out (its streams' first request got no reply)
    bool Replied = false;    // a whole reply passed
    // The reply's header, when one came (whole or not).
    std::optional<uint8_t> ReplyId;
    std::optional<uint8_t> Length;
    std::string Error;       // why no whole reply: the exchange's message
    std::vector<std::size_t> Fits;   // into TDetectPlan::Streams
};

struct TDetectResult {
    bool Opened = false;
    std::string PortError;   // the port did not open, or failed: the library's text
    bool NotEchoed = false;  // nothing echoed a request: no interface on the line
    bool Stopped = false;
    std::vector<TDetectHeard> Heard;
    // The streams that fit: the engine side first, then the transmission side.
    std::vector<TStreamProfile> Fits;

    // Why nothing fits, for the user, in a line or two (no full stop at the
    // end); empty when something does.
    std::string Why(const TDetectPlan &plan) const;
};

// "$F4 message 0", "$F0 (no message number)".
std::string AskText(const TDetectAsk &ask);

// Asks the module every ask of `plan` in turn.  Opens and closes the port.
TDetectResult Detect(const TDetectPlan &plan, const TDetectLink &link);
