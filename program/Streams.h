#pragma once
// Stream profiles: ready-made profiles of GM data streams (streams/*.ald in
// the source tree), installed to <prefix>/share/brivano/streams.  Each has a
// section "STREAM" saying what it is for:
//
//   [STREAM]
//   Name=A274
//   Engines=5.7 L LT1 SFI ...
//   Years=1994-95
//
// A program finds them relative to its own file: in the build tree's copy
// when it runs from the build tree, and in <exe>/../share/brivano/streams.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The section's name in a stream profile.
inline constexpr const char *StreamSection = "STREAM";

struct TStreamProfile {
    std::string Name;      // [STREAM] Name, else the file's name less ".ald"
    std::string Engines;
    std::string Years;
    std::string Path;      // the profile file
};

// The folders searched for the running program, first first (only those
// that exist).
std::vector<std::string> StreamFolders();
// The same for a program file at `exePath`.
std::vector<std::string> StreamFolders(const std::string &exePath);

// The profiles ("*.ald") of the folders, sorted by name; a name found in an
// earlier folder hides the same name in a later one.
std::vector<TStreamProfile> ListStreams(const std::vector<std::string> &folders);
inline std::vector<TStreamProfile> ListStreams() { return ListStreams(StreamFolders()); }

// The profile called `name` (letter case ignored; the [STREAM] Name or the
// file's name less ".ald"), or none.
std::optional<TStreamProfile> FindStream(std::string_view name, const std::vector<std::string> &folders);
inline std::optional<TStreamProfile> FindStream(std::string_view name) { return FindStream(name, StreamFolders()); }
