#pragma once
// A scripted stand-in for the serial library: bytes queued by the test arrive
// at the next reads, writes are recorded, and any call can be made to fail.
// One global instance, like the library it replaces.

#include "SerialApi.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace fakeserial {

struct State {
    bool open = false;
    int initResult = 0;       // scInit result
    int timeoutResult = 0;    // scTimeOut result
    int writeResult = 0;      // 0: write all; negative: fail
    int failReadNumber = 0;   // the Nth scRead (1-based) fails with -1; 0: never
    int errCode = 0;          // what scErrCode reports
    std::string errText;      // what scErrText reports
    // Bytes waiting to be read, in chunks: a read never spans two chunks, so a
    // chunk's end acts as a time-out.
    std::vector<std::vector<uint8_t>> incoming;
    // How each chunk of `incoming` arrived, for scPurge and scDrain: bytes
    // already waiting before the next request (a purge throws them away),
    // bytes still coming after a reply (the rest of a broken or late one:
    // a drain throws them away), or the answer to what is written (neither).
    // A chunk read in part is trailing from then on: the rest of a reply
    // whose start was read.  Silence makes one read time out with nothing.
    enum class Arrival { AfterWrite, Waiting, Trailing, Silence };
    std::vector<Arrival> arrivals;   // parallel to incoming
    std::vector<std::string> lineCalls;   // "scPurge", "scDrain 300 1000"
    std::vector<uint8_t> written;       // every byte written
    std::vector<int> readSizes;         // count asked by each scRead
    std::vector<std::string> calls;     // "scInit 1 Baud=...", "scTimeOut 20 10 50", "scDone", ...
    int initPort = 0;
    std::string initMode;
    // What scPortPath gives for a port; a port not listed resolves as the
    // real library resolves it (which opens and records nothing).
    std::map<int, std::string> portPaths;
};

State &S();
void Reset();
// Adds one chunk of incoming bytes: the answer to what is written.
void Queue(const std::vector<uint8_t> &bytes);
// Bytes in the input queue before the next request is written.
void QueueWaiting(const std::vector<uint8_t> &bytes);
// Bytes that follow the exchange that reads up to them (a late or broken reply's rest).
void QueueTrailing(const std::vector<uint8_t> &bytes);
// One read that times out with nothing, where the queue would otherwise go on.
void QueueSilence();
const SerialApi &Api();

} // namespace fakeserial
