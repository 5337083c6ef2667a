/*
 * Checks, creates, closes and, after a failed start, removes the files a run writes. checkOutputs
 * goes first, then RunOutputs::open creates the log and the CSV file, and close reports what went
 * wrong with them. The image takes another path: writeImage builds it from the collected replies
 * after the run, and compares the exchanges made with the count from macroFrames to tell whether
 * it is whole.
 */
#include "outputs.h"

#include "OutputFile.h"
#include "extract.h"
#include "value_outputs.h"

#include "Platform.h"

#include <cstring>

namespace brivano_run {

namespace {

constexpr const char *Me = "brivano-run: ";
constexpr const char *Log = "the log";
constexpr const char *Csv = "the CSV file";
constexpr const char *ImageFile = "the image";

bool exists(const std::string &path)
{
    platform::FileInfo st;
    return platform::LinkStat(path, st);
}

// Why `path` cannot be written as `what`, or "".
std::string outputProblem(const char *what, const std::string &path, bool replace, TOutputKind kind)
{
    const TOutputCheck check = CheckOutputPath(path, replace, kind);
    const std::string named = std::string(what) + " " + path;
    switch (check.Problem) {
    case TOutputProblem::None:
        return {};
    case TOutputProblem::Exists:
        return named + " already exists; --force replaces it";
    case TOutputProblem::NotAFile:
        // For a stream output, or when nothing exists at the path, the same problem is worded as a
        // folder name.
        return kind == TOutputKind::WholeFile && exists(path) ? named + " exists and is not a regular file; it is left alone"
                                                               : named + " names a folder, not a file";
    case TOutputProblem::CannotWrite:
        // exists() only picks the verb. The reason comes from the errno kept in the check, which
        // this further file call cannot disturb.
        return std::string(exists(path) ? "cannot write " : "cannot create ") + named + ": " +
               std::strerror(check.Errno);
    }
    return {};
}

// Removes a file this run created, when the run does not start after all.
class NewFile {
public:
    // Must be constructed before the file is opened, since it records whether the path was free at
    // that moment. A file replaced under --force counts as old and is never removed here.
    explicit NewFile(const std::string &path) : path_(path), isNew_(!path.empty() && !exists(path)) {}
    void remove() const
    {
        if (isNew_)
            platform::Remove(path_);
    }

private:
    std::string path_;
    bool isNew_;
};

}  // namespace

void checkOutputs(const Options &o)
{
    const std::vector<TRunFile> files = {
        {"the profile", o.profile, false}, {"the settings", o.settings, false}, {"the decoded log", o.from, false},
        {Log, o.log, true},
        {Csv, o.csv, true},                {ImageFile, o.image, true},
    };
    // Comes before the single checks because --force lifts the refusal of existing files, and an
    // input named as an output could then be overwritten.
    if (const auto same = FirstSameFile(files)) {
        const TRunFile &a = files[same->first];
        const TRunFile &b = files[same->second];
        throw RunRefused(Me + a.What + " " + a.Path + " and " + b.What + " " + b.Path +
                         " are the same file; choose another for " + b.What + "\n");
    }
    const struct {
        const char *what;
        const std::string &path;
        TOutputKind kind;
    } outputs[] = {{Log, o.log, TOutputKind::Stream},
                   {Csv, o.csv, TOutputKind::Stream},
                   {ImageFile, o.image, TOutputKind::WholeFile}};
    // Stops at the first problem, in the order log, CSV, image.
    for (const auto &out : outputs)
        if (!out.path.empty())
            if (const std::string problem = outputProblem(out.what, out.path, o.force, out.kind); !problem.empty())
                throw RunRefused(Me + problem + "\n");
}

RunOutputs::~RunOutputs()
{
    // CloseLog can throw, and an exception leaving a destructor ends the program. Call close()
    // first when a failure has to be reported.
    try {
        link_.CloseLog();
    } catch (...) {
    }
}

void RunOutputs::open(ValueOutputs &values)
{
    const NewFile log(o_.log);
    const NewFile csv(o_.csv);
    try {
        // The checks were made before the port opened; a file made since is
        // still not replaced without --force (the host's answer).
        if (!o_.log.empty() && !link_.OpenLog(o_.log))
            throw RunRefused(exists(o_.log) && !o_.force
                                 ? std::string(Me) + "the log " + o_.log + " already exists; --force replaces it\n"
                                 : std::string());   // the host has shown the window's message
        if (!o_.csv.empty()) {
            const TCsvOpen opened = csv_.Open(o_.csv, o_.force);
            if (opened != TCsvOpen::Ok)
                throw RunRefused(Me + csvOpenError(o_.csv, csv_, opened) + "\n");
            // A log read back can be read again: one wait for the disk at the end, not one a row.
            csv_.SyncEachRow(o_.mode != Mode::Decode);
            try {
                // Turned into RunRefused so that the handler below also cleans up after a heading
                // that could not be set.
                values.csvTo(&csv_);
            } catch (const std::runtime_error &e) {
                throw RunRefused(ErrorText(e.what()) + "\n");
            }
        }
    } catch (const RunRefused &) {
        // Both files are closed before they are removed, because Windows normally refuses to
        // delete an open file. An error from closing the log is dropped so that the original
        // refusal reaches the caller.
        csv_.Close();
        try {
            link_.CloseLog();
        } catch (...) {
        }
        log.remove();
        csv.remove();
        throw;
    }
}

// A CSV failure does not stop the log from being closed; each is reported by itself and either
// makes the result false.
bool RunOutputs::close(std::ostream &err)
{
    bool ok = true;
    if (!csv_.Close()) {
        err << Me << "Can't write CSV file " << o_.csv << ": " << std::strerror(csv_.Error()) << '\n';
        ok = false;
    }
    try {
        link_.CloseLog();
    } catch (const std::exception &e) {
        err << ErrorText(e.what()) << '\n';
        ok = false;
    }
    return ok;
}

std::optional<long long> macroFrames(const TMacro &macro, int32_t index)
{
    if (index < 0 || index >= MacroSlots || macro.Repeats[index])
        return std::nullopt;
    long long frames = 0;
    // Adds up the repeat counts as far as the first clear item: 3, 1, clear gives 4. A macro
    // without items gives 0, which is not the same as no value. The sum is a long long so that
    // large counts do not overflow.
    for (const TItem &item : macro.Items[index]) {
        if (item.IsClear())
            break;
        // A count of 0 marks a step without an end, so no total exists.
        if (item.Iters == 0)
            return std::nullopt;
        frames += item.Iters;
    }
    return frames;
}

bool writeImage(const Options &o, const std::vector<std::uint8_t> &replies, const RunStats &stats, bool failed,
                std::optional<long long> frames, const RunValues &values, std::ostream &err)
{
    try {
        // The refusals are thrown to the handler at the end, which adds the file's name and the
        // closing line to each of them.
        if (stats.Errors > 0 || failed)
            throw alb2bin::LogError("a failed exchange leaves a gap");
        // Whatever ended the run after the last block (--count, --seconds, a
        // signal in the last pause), every block has been read.
        if (!stats.MacroEnded)
            throw alb2bin::LogError("the run was ended before the macro's end");
        // A Skip ends the macro early too: blocks left out, not an image.
        if (!frames)
            throw alb2bin::LogError("the macro has an endless step, which only a skip ends: it reads no whole image");
        // With 10 frames expected and 7 exchanges made the image is refused, even though none of
        // the 7 failed.
        if (stats.Exchanges < *frames)
            throw alb2bin::LogError("steps of the macro were skipped: " + std::to_string(stats.Exchanges) + " of its " +
                                    std::to_string(*frames) + " exchanges made, so blocks are missing");
        alb2bin::Framing framing;
        framing.messageId = static_cast<std::uint8_t>(values.ReplyId);
        framing.baseLength = static_cast<std::uint8_t>(values.BaseLength);
        framing.skipOtherModes = true;
        // Extraction comes before the write, so replies that cannot be decoded throw while the
        // target file is still untouched.
        const alb2bin::Image image = alb2bin::extractImage(replies, framing);
        WriteWholeFile(o.image, image.bytes, o.force, o.log);
        err << Me << image.bytes.size() << " bytes written to " << o.image << "\n";
        return true;
    } catch (const EOutputElsewhere &e) {   // the read is kept, under another name
        // Stands before the general handler, whose closing line would be untrue here. The result
        // is still false, as o.image itself was not written.
        err << Me << e.what() << "\n";
        return false;
    } catch (const std::exception &e) {
        err << Me << o.image << ": " << e.what() << "\nNo image written.\n";
        return false;
    }
}

}  // namespace brivano_run
