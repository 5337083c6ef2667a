// The files a run writes: the traffic log, the named values as CSV and the
// memory image.  They are looked at before the port opens (against each
// other and the files the run reads), created only once it has opened, so
// that a run that does not start changes no file, and closed or written
// when it ends.
#pragma once

#include "AldlRun.h"
#include "ValueOutput.h"
#include "options.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

namespace brivano_run {

class ValueOutputs;

// Throws RunRefused when an output is the same file as another or as the
// profile or settings, exists (without --force) or cannot be written.
void checkOutputs(const Options &o);

class RunOutputs {
public:
    // The log is the link's own (its host answers whether to replace it).
    RunOutputs(const Options &o, TAldl &link) : o_(o), link_(link) {}
    ~RunOutputs();
    RunOutputs(const RunOutputs &) = delete;
    RunOutputs &operator=(const RunOutputs &) = delete;

    // Once the port is open: creates the log and the CSV file (its heading
    // from `values`).  Throws RunRefused, leaving no file it created.
    void open(ValueOutputs &values);
    // Closes the log and the CSV file; false when either failed (said on `err`).
    bool close(std::ostream &err);

private:
    const Options &o_;
    TAldl &link_;
    TCsvFile csv_;
};

// How many frames macro `index` sends from its first to its end; none for
// one that has no end (an endless item, a macro that starts again).
std::optional<long long> macroFrames(const TMacro &macro, int32_t index);

// Writes --image from the run's replies (as a .alb log holds them) when the
// run read every block: no failed exchange (`failed`: nor any other error)
// and the macro ran to its end, every one of its `frames` made (a Skip
// leaves blocks out), whatever ended the run after that.  False when it was
// not written (said on `err`).
bool writeImage(const Options &o, const std::vector<std::uint8_t> &replies, const RunStats &stats, bool failed,
                std::optional<long long> frames, const RunValues &values, std::ostream &err);

}  // namespace brivano_run
