// The profile's trouble codes during a run: read from each passed exchange,
// kept as set or not with the second each was first seen, and shown where
// the options ask (rows below the watch grid, the CSV's last column, the
// lines of --codes).
#pragma once

#include "Aldl.h"
#include "Codes.h"
#include "ReplyParts.h"

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace brivano_run {

// A request whose reply carries code bits: its mode and message (none: the
// request names none).
using CodeRequest = std::pair<int, std::optional<int>>;

// The requests that carry the codes' bits, in the order the definitions
// first name them; a code of any message of a mode asks for none of its
// own when another request of that mode is made.
std::vector<CodeRequest> codeRequests(const TCodes &codes);

class CodeOutputs {
public:
    using Clock = std::chrono::steady_clock;

    // `start`: the moment the seconds count from.
    CodeOutputs(TCodes codes, Clock::time_point start);

    const TCodes &codes() const { return codes_; }
    const TCodeTrack &track() const { return track_; }

    // A passed exchange; chatter packets answer no request and are left out.
    void observe(const TAldl &link);
    // A reply's parts (a log read back: `seconds` as the caller counts them).
    void observe(const TReplyParts &parts, double seconds);

    // The rows below the watch grid for a screen `cols` wide: a heading and
    // the codes set now, each with the second it was first seen; none when
    // the profile names no codes.
    std::vector<std::string> watchRows(int cols) const;

    // Those of codeRequests() no reply has answered with the codes' bits.
    std::vector<CodeRequest> unanswered() const;

private:
    TCodes codes_;
    Clock::time_point start_;
    TCodeTrack track_;
};

// One line per set code, its number first and then its description
// ("14 COOLANT SENSOR HIGH TEMPERATURE"), control characters shown escaped.
void printCodes(const TCodes &codes, const std::vector<std::size_t> &set, std::ostream &out);

// One item of the profile's data stream macro, with the mode and message of
// the frame it builds.
struct StreamItem {
    std::string text;                // as the macro line has it, without an iteration count
    int iterations = 1;              // 0: endless
    int mode = 0;
    std::optional<int> message;      // the frame's first data byte, when it has one
};

// The items of the profile's macro `streamMacro` up to its restart mark;
// none when there is no such macro or it does not compile.
std::vector<StreamItem> streamItems(const Lines &macros, const Lines &words, const std::string &streamMacro);

// The macro --codes runs ("Codes=Silence,(ALDL,Msg0)"): first what the
// stream sends before its first request of a mode that carries codes (A274
// quiets the other modules with Silence), then once each request of
// `requests`: the stream's own item for it when it has one (its request may
// carry a message number the codes do not name), else (Mode[,Message]).
std::string codesMacro(const std::vector<StreamItem> &stream, const std::vector<CodeRequest> &requests);

// One item of that macro: its text, and the request for codes it makes
// (none: an item of the stream sent before them).
struct CodesStep {
    std::string text;
    std::optional<CodeRequest> request;
};
std::vector<CodesStep> codesSteps(const std::vector<StreamItem> &stream, const std::vector<CodeRequest> &requests);

// --codes only reads (ReadOnlyRequests.h): why the `compiled` macro (slot 0,
// made of `steps`) would send a request that may change the module, naming
// the step, where it comes from and its mode; "" when every frame only reads.
std::string codesChangeTheModule(TMacro &compiled, const std::vector<CodesStep> &steps, const TCodes &codes,
                                 const std::string &streamMacro);

// "mode $01 message 2" or "mode $01".
std::string requestText(const CodeRequest &request);

}  // namespace brivano_run
