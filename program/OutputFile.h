#pragma once
// Files a front end writes for the user: looked at before anything is opened
// (is it there, may it be written, is it one of the run's other files), and
// whole files written so that they appear complete or not at all.
//
//   if (SameFile(csvPath, profilePath)) ...            // refuse: it would eat the profile
//   const TOutputCheck c = CheckOutputPath(csvPath, replace, TOutputKind::Stream);
//   if (c.Problem != TOutputProblem::None) ...         // say why, in the front end's words
//   WriteWholeFile(imagePath, bytes, replace, logPath);

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// An output file that exists and may not be replaced; no system error behind it.
class EOutputRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An output written under another name because its own file could not be
// replaced (another program holds it open); Path names where the bytes are.
class EOutputElsewhere : public std::runtime_error {
public:
    EOutputElsewhere(const std::string &what, std::string path) : std::runtime_error(what), Path(std::move(path)) {}
    std::string Path;
};

// Writes bytes to a temporary file beside `path` and renames it into place,
// so a failure leaves no partial file and no temporary behind.  An existing
// `path` is replaced only when `replace` is set, and never when it is not a
// regular file (a device, a folder, a link) or is the file `keep` names; a
// replaced file keeps its mode (and its owner and group as far as the
// process may keep them), a new one gets the mode the process's mask gives.
// A `path` that another program holds open is waited for for two seconds,
// then the bytes are kept beside it as "NAME (2).EXT" (EOutputElsewhere).
// Throws EOutputRefused, or std::system_error for a failed system call.
void WriteWholeFile(const std::string &path, std::span<const std::uint8_t> bytes, bool replace,
                    const std::string &keep = {});

// The whole contents of a file ("-": standard input); throws std::system_error.
std::vector<std::uint8_t> ReadWholeFile(const std::string &path);

// True when the two names reach one file: the same device and inode when
// both exist, else the same path once links and "." and ".." are resolved
// (a file not there yet, or a link to one).
bool SameFile(const std::string &a, const std::string &b);

// A file a run reads or writes, with the words that name it ("the log").
struct TRunFile {
    std::string What;
    std::string Path;
    bool Output = false;
};

// The first two of `files` that are one file where at least one of them is
// written (two inputs may well be one file); none when there are none.
std::optional<std::pair<std::size_t, std::size_t>> FirstSameFile(std::span<const TRunFile> files);

// How an output is written: a stream opened in place (a log, CSV rows; an
// existing device or pipe is written into), or a whole file renamed into
// place (an existing file must be a regular one).
enum class TOutputKind { Stream, WholeFile };

enum class TOutputProblem {
    None,
    Exists,       // there, and replacing was not asked for
    NotAFile,     // a folder, or (whole files) anything but a regular file
    CannotWrite,  // the file or its folder cannot be written: Errno says why
};

struct TOutputCheck {
    TOutputProblem Problem = TOutputProblem::None;
    int Errno = 0;
};

// Whether `path` could be created, or replaced when `replace`, as this
// process may write it now.  Opens and changes nothing.
TOutputCheck CheckOutputPath(const std::string &path, bool replace, TOutputKind kind);
