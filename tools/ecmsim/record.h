// --record FILE: one text line per data stream reply sent, with the values
// the stream carried as the module made them, so that a test can hold what a
// client read against what the module sent, reply by reply.
#pragma once

#include "faults.h"
#include "unique_fd.h"

#include <string>

namespace ecmsim {

class Recorder {
public:
    // Creates or empties the file and writes `header` (a whole line, the
    // names of the fields). Throws std::runtime_error when the file cannot
    // be created.
    Recorder(const std::string& path, const std::string& header, char separator = ' ');

    // "<seconds> <fields> <faults>" for one reply: the engine's age with
    // microseconds, the reply's fields as its source wrote them, and the
    // faults that spoiled the reply ("-": none). Written at once, in one write.
    void write(double seconds, const std::string& fields, const FaultSet& faults);

    // The line `write` would write.
    static std::string line(double seconds, const std::string& fields, const FaultSet& faults, char separator = ' ');

private:
    void put(const std::string& text);

    std::string path_;
    char separator_;
    UniqueFd fd_;
};

}  // namespace ecmsim
