// --record FILE: one text line per data stream reply sent, with the values
// the stream carried as the engine model made them, so that a test can hold
// what a client read against what the module sent, reply by reply.
#pragma once

#include "engine_model.h"
#include "faults.h"
#include "unique_fd.h"

#include <span>
#include <string>

namespace ecmsim {

class Recorder {
public:
    // Creates or empties the file and writes the header line:
    // "# seconds Counter EngineSpeed ... ChatterOff faults". Throws
    // std::runtime_error when the file cannot be created.
    explicit Recorder(const std::string& path);

    // "<seconds> <value>... <faults>" for one reply: the engine's age with
    // microseconds, each field of streamFields() as the shortest text that
    // reads back exactly, and the faults that spoiled the reply ("-": none).
    // Written at once, in one write.
    void write(double seconds, std::span<const std::uint8_t, DataStreamBytes> stream, const FaultSet& faults);

    // The line `write` would write.
    static std::string line(double seconds, std::span<const std::uint8_t, DataStreamBytes> stream,
                            const FaultSet& faults);
    static std::string header();

private:
    void put(const std::string& text);

    std::string path_;
    UniqueFd fd_;
};

}  // namespace ecmsim
