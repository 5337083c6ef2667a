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
// Adds one chunk of incoming bytes.
void Queue(const std::vector<uint8_t> &bytes);
const SerialApi &Api();

} // namespace fakeserial
