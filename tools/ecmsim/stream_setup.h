// Which source answers mode $01, from the command line: a stream profile by
// name or file (--stream), a logged drive (--replay), or the built-in engine.
#pragma once

#include "options.h"
#include "stream_source.h"

#include <memory>
#include <ostream>
#include <string>

namespace ecmsim {

// The stream profile file `name` means: a path when it has a "/" or ends in
// ".ald", else the installed (or built) profile of that name. Throws
// UsageError naming the profiles there are when there is none.
std::string streamProfilePath(const std::string& name);

// The source for `options` (null: the built-in engine). A stream profile's
// message ID, reply ID and base length go into `options` unless --id,
// --reply-id or --base were given. Throws UsageError for a stream or code that does not exist, and
// ProfileError or ReplayError when a file cannot be used. Told to `log`:
// a damaged replay's damage, and with --verbose the values the engine model
// has nothing for.
std::unique_ptr<StreamSource> makeStreamSource(Options& options, std::ostream& log);

}  // namespace ecmsim
