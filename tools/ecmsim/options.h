// The command line of brivano-ecmsim.
#pragma once

#include "faults.h"

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace ecmsim {

struct Options {
    std::uint8_t id = 0xF4;
    std::uint8_t base = 0x56;
    bool idGiven = false;    // --id or --base on the command line: a stream
    bool baseGiven = false;  // profile's own are not taken then
    std::optional<std::uint8_t> replyId;  // the ID replies carry; none: id (or the stream profile's ReplyID)
    bool hybrid = false;     // a 160/8192-baud hybrid ECM: its 160-baud list until a request comes in time
    std::string imagePath;  // empty: the generated pattern
    std::string dumpPath;   // empty: no dump
    std::string recordPath; // empty: no record of the data stream replies
    std::string streamName; // empty: the built-in data stream; else a stream profile's name or file
    std::vector<std::string> codes; // trouble codes set, as written: 14, $0E, P0155 (with streamName)
    std::string replayPath; // empty: no replay; else a trace whose mode 1 replies are sent again
    int port = 0;           // 0: no port-map entry
    bool force = false;
    std::uint32_t baud = 8192;
    double turnaroundMs = 2;
    double chatterMs = 0;  // 0: no chatter
    double gapMs = 5;
    double durationS = 0;  // 0: until a signal
    double adapterLatencyMs = 0;  // 0: no USB adapter holding bytes
    bool echo = true;
    bool flood = false;     // load test: send a counting stream instead of answering
    bool verbose = false;
    bool help = false;
    std::vector<FaultRule> faults;
};

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// `args` without the program name. Throws UsageError.
Options parseOptions(std::span<const char* const> args);
std::string usageText();

// Wire time of one byte: start bit, 8 data bits and a stop bit.
std::int64_t byteTimeNanos(std::uint32_t baud);

}  // namespace ecmsim
