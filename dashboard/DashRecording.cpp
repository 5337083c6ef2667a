// The window: recording a trace and a CSV, now or from the next Connect.

#include "DashWindow.h"
#include "DashWindowParts.h"

#include "Gui.h"
#include "OutputFile.h"
#include "PortAccess.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>

#include <cstring>

using namespace DashParts;

// Brings the button and the status in line with whether a recording is going on. The error is
// shown last, so the window is already up to date behind the message box.
void TDashWindow::RecordingChanged(bool on, const QString &error)
{
    if (!on) {
        Recorded.reset();
        if (btnRecord->isChecked()) {
            const QSignalBlocker quiet(btnRecord);
            btnRecord->setChecked(false);
        }
    }
    ShowStatus();
    if (!error.isEmpty())
        Gui::ShowError(this, error);
}

// Only picks and checks the names. Nothing is returned when the user cancels, declines to replace
// files, or chooses a path that is refused.
std::optional<TRecording> TDashWindow::AskRecordingFiles()
{
    QFileDialog dialog(this, QStringLiteral("Record a trace and a CSV"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({QStringLiteral("Traces (*.alt)")});
    dialog.setDefaultSuffix(QStringLiteral("alt"));
    std::optional<QString> chosen = Gui::RunSaveDialog(dialog);
    if (!chosen)
        return std::nullopt;
    QString trace = *chosen;
    if (!trace.endsWith(QStringLiteral(".alt")))
        trace += QStringLiteral(".alt");   // only a trace name: the profile is never written over
    // The four characters cut off are ".alt", which the lines above made sure of: "run.alt" gives
    // "run.csv".
    const QString csv = trace.left(trace.size() - 4) + QStringLiteral(".csv");
    QStringList there;
    for (const QString &f : {trace, csv})
        if (QFileInfo::exists(f))
            there << QFileInfo(f).fileName();
    // The CSV name is derived and never passed through the dialog, so its replacement has to be
    // asked about here; one question covers both files.
    if (!there.isEmpty() &&
        !Gui::AskYesNo(this, QStringLiteral("Record"),
                       QStringLiteral("%1 already exists. Do you want to replace it?").arg(there.join(QStringLiteral(" and ")))))
        return std::nullopt;
    // Without values in the profile the CSV path stays empty, which means no CSV, and the loop
    // below skips it.
    TRecording files{Local(trace), Named && !Named->Empty() ? Local(csv) : std::string()};
    // Looked at before anything is opened: what could not be written, or
    // would eat a file the dashboard reads, is refused with the reason.
    for (const auto &[what, path] : {std::pair("trace", files.Trace), std::pair("CSV file", files.Csv)}) {
        if (path.empty())
            continue;
        QString why;
        // The profile and the settings file are ruled out before the output check, because both
        // may well be writable and would pass it. The error text comes from the number kept in the
        // check's result, not from errno, which a later call could change.
        if (SameFile(path, ProfilePath) || SameFile(path, Local(Settings.Path())))
            why = QStringLiteral("it is a file the dashboard reads");
        else if (const TOutputCheck c = CheckOutputPath(path, true, TOutputKind::Stream);
                 c.Problem == TOutputProblem::NotAFile)
            why = QStringLiteral("it is not a file");
        else if (c.Problem == TOutputProblem::CannotWrite)
            why = QString::fromLocal8Bit(std::strerror(c.Errno));
        if (!why.isEmpty()) {
            Gui::ShowError(this, QStringLiteral("Cannot record the %1 %2: %3").arg(QLatin1String(what), FromLocal(path), why));
            return std::nullopt;
        }
    }
    return files;
}

// Off drops a request waiting for the next Connect and also ends a recording in progress; Recorded
// is left for RecordingChanged or Ended to clear. On takes effect at once during a run and
// otherwise waits in RecordNext.
void TDashWindow::SetRecording(bool on)
{
    if (!on) {
        RecordNext.reset();
        if (Running())
            Run->EndRecording();
        ShowStatus();
        return;
    }
    std::optional<TRecording> files = AskRecordingFiles();
    if (!files) {
        // The button was already pressed in when the user backed out, so it is released without
        // signals, which would otherwise report a switch to off.
        const QSignalBlocker quiet(btnRecord);
        btnRecord->setChecked(false);
        return;
    }
    if (Running()) {
        // This copy must come before the move on the next line, which empties the files' names.
        Recorded = files;
        Run->StartRecording(std::move(*files));
    } else {
        RecordNext = std::move(files);
    }
    ShowStatus();
}
