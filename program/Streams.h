#pragma once
// Stream profiles: ready-made profiles of GM data streams (streams/*.ald in
// the source tree), installed to <prefix>/share/brivano/streams.  Each has a
// section "STREAM" saying what it is for:
//
//   [STREAM]
//   Name=A217
//   Engines=4.3 L LB4 TBI, ...           a one-line summary
//   Years=1994-95
//   Side=engine                          or transmission
//   Car1=LB4; 4.3 L TBI; Z; 1994-95; G,M,L,S,T,C,K
//   Car2=...                             one per row of GM's engine index
//
// A car line's five fields, separated by ";": the engine's RPO code, its
// displacement and fuel system, the VIN letter, the years and GM's body
// letters, each as GM prints it and any of them empty.
//
// A program finds them relative to its own file: in the build tree's copy
// when it runs from the build tree, and in <exe>/../share/brivano/streams.
//
// The section is the file's own: a profile that builds on another ([STREAM]
// Base=) takes every other section from its base, never this one (see
// Definition.h), so it is read from the file itself here.  What a stream
// asks and answers ([ALDL], [LENGTHS], [MACROS]) is read through
// LoadProfileFile, whole.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The section's name in a stream profile.
inline constexpr const char *StreamSection = "STREAM";

// Which controller of a PCM the stream speaks for.
enum class TStreamSide { Unstated, Engine, Transmission };

// One row of GM's engine index for a stream.
struct TCar {
    std::string Code;     // engine RPO code, "LB4"
    std::string Engine;   // displacement and fuel system, "4.3 L TBI"
    std::string Vin;      // the VIN's engine letter, "Z"
    std::string Years;    // "1994-95"
    std::string Bodies;   // GM's body letters as printed, "C,K,G"
    bool operator==(const TCar &) const = default;
};

struct TStreamProfile {
    std::string Name;      // [STREAM] Name, else the file's name less ".ald"
    std::string Engines;
    std::string Years;
    std::string Path;      // the profile file
    TStreamSide Side = TStreamSide::Unstated;
    std::vector<TCar> Cars;   // in the order of their numbers (Car1, Car2, ...)
};

// "engine", "transmission"; empty when unstated.
const char *SideName(TStreamSide side);
// The side a [STREAM] Side value names (letter case ignored); Unstated for
// anything else.
TStreamSide ReadStreamSide(std::string_view text);
// A car line's value: its fields trimmed of blanks; fields it lacks are
// empty, and a sixth or later field stays with the bodies.
TCar ReadCar(std::string_view text);
// The first year a car's years text names ("1994-95" and "94" give 1994);
// 0 when it names none.
int FirstYear(std::string_view years);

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

// What a user looks for: each car row of `streams` with its stream, grouped
// by engine (displacement, then RPO code) and, within an engine, by year;
// the engine side before the transmission side of the same car.  Streams
// without car lines are left out (see StreamsWithoutCars).
struct TCarRow {
    const TStreamProfile *Stream;
    const TCar *Car;
};
std::vector<TCarRow> CarRows(const std::vector<TStreamProfile> &streams);
// Whether two cars have one engine (its code and displacement), for a
// heading or a gap between groups.
bool SameEngine(const TCar &a, const TCar &b);
std::vector<const TStreamProfile *> StreamsWithoutCars(const std::vector<TStreamProfile> &streams);

// Streams ordered as a detection gives them: the engine side first, then the
// transmission side, then those that state none; by name within each.
void SortBySide(std::vector<TStreamProfile> &streams);
