// brivano-run's answers to "which stream is my car?": the stream profiles
// listed by the cars they are for (--streams), and the module on the port
// asked which of them it speaks (--detect).
#pragma once

#include "Streams.h"
#include "options.h"

#include <ostream>
#include <vector>

namespace brivano_run {

// --streams: one line per car of GM's engine index, grouped by engine and
// year, each naming its stream and side; then the streams that list no
// cars, with their years and engines.  Throws RunRefused when none is found.
int listStreams(std::ostream &out);

// --detect: the module on the port asked with read-only requests; the
// streams that fit its answers on standard output with their cars, what
// each request heard on standard error.  0: some stream fits; 1: none does
// (the reason on standard error); RunRefused (2) when the port cannot be
// used or no stream profile can be asked.
int detectStreams(const Options &o, std::ostream &out, std::ostream &err);

// Each stream with its side, years and engines, then its cars indented.
void printFits(const std::vector<TStreamProfile> &fits, std::ostream &out);

}  // namespace brivano_run
