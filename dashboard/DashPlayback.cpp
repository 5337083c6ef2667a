// The window: a logged drive played back on the time line.

#include "DashWindow.h"
#include "DashWindowParts.h"
#include "DeskViews.h"

#include "Definition.h"
#include "Gui.h"
#include "Plot.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProgressDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include <algorithm>
#include <climits>

using namespace DashParts;

// A live run is refused silently. A profile is needed as well, because its compiled values are
// what the logged replies are decoded with.
bool TDashWindow::OpenLog(const QString &path)
{
    if (Running())
        return false;
    if (!Named) {
        Gui::ShowError(this, QStringLiteral("Choose the profile the drive was logged with, then open %1").arg(path));
        return false;
    }
    return LoadDrive(path);
}

// Changes nothing the window shows. Null means no profile, a setup or log that failed to load, or
// a cancelled read, and the caller can keep what is on screen.
std::unique_ptr<TDrive> TDashWindow::ReadDrive(const QString &path)
{
    TSetupValues setup;
    if (!Named || !Gui::Guard(this, [&] { setup = Settings.Load(ProfilePath); }))
        return nullptr;
    const RunValues values = ReadRunValues(setup);
    // The replies carry the reply ID (the message ID unless the profile names another).
    const TFraming framing{static_cast<uint8_t>(values.ReplyId), static_cast<uint8_t>(values.BaseLength)};
    std::unique_ptr<TDrive> drive;
    // A long drive says how far it has come and can be left unread.
    QProgressDialog progress(QStringLiteral("Reading %1…").arg(QFileInfo(path).fileName()), QStringLiteral("Cancel"), 0,
                             1000, this);
    progress.setObjectName(QStringLiteral("dlgReading"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(400);
    // Reaching the maximum would otherwise reset and hide the dialog while the reader may still be
    // at work.
    progress.setAutoReset(false);
    const auto tell = [&](uint64_t done, uint64_t total) {
        // Progress is counted in thousandths: 5000 done of 20000 gives 250. An unknown total of 0
        // skips the division, and the minimum holds the bar at 1000 if more is done than was
        // announced.
        if (total > 0)
            progress.setValue(static_cast<int>(std::min<uint64_t>(1000, done * 1000 / total)));
        // The reading happens on the window's own thread, so events must be handled here for a
        // click on Cancel to be noticed.
        QCoreApplication::processEvents();
        return !progress.wasCanceled();
    };
    bool cancelled = false;
    if (!Gui::Guard(this, [&] {
            // A cancel is caught inside the guard so that it does not come up as an error. The
            // flag then tells it apart from a drive that was read.
            try {
                drive = std::make_unique<TDrive>(Local(path), *Named, *Troubles, framing,
                                                 ReadReplyLengths(LoadProfileFile(ProfilePath).Ini()), tell);
            } catch (const EDriveCancelled &) {
                cancelled = true;
            }
        }) ||
        cancelled)
        return nullptr;
    return drive;
}

// The new drive is read completely before the old view is taken down, so a failed or cancelled
// read costs nothing. A damaged or empty log still counts as loaded and returns true, with a
// message.
bool TDashWindow::LoadDrive(const QString &path)
{
    std::unique_ptr<TDrive> drive = ReadDrive(path);
    if (!drive)
        return false;
    // This clears DrivePath and the cursor and takes the plots off the old drive's series, so it
    // must run before the new drive is put in place.
    LeaveDrive();
    Session.reset();
    Drive = std::move(drive);
    DrivePath = path;
    // The board starts blank and CursorRow unset, so that SetCursor(0) below builds the first
    // position from nothing instead of from a row of the previous drive.
    CursorBoard = TBoard(Named->Size(), Troubles.get());
    CursorRow.reset();
    Plots->SetSource(&Drive->Series(), TPlotArea::TMode::Drive);
    Plots->SetTimed(Drive->Timed());
    txtGoTo->clear();
    txtGoTo->setPlaceholderText(Drive->Timed() ? QStringLiteral("Go to m:ss") : QStringLiteral("Go to exchange"));
    Plots->Refresh(Drive->End());
    {
        // Setting the range and value would signal cursor moves halfway through the setup;
        // SetCursor(0) does the one move needed. An empty drive gives max(0, -1), a range of just
        // 0.
        const QSignalBlocker quiet(sldCursor);
        sldCursor->setRange(0, std::max(0, static_cast<int>(Drive->Rows().size()) - 1));
        sldCursor->setSingleStep(1);
        sldCursor->setPageStep(100);
        sldCursor->setValue(0);
    }
    timeLine->setVisible(true);
    Desk->DriveOpened(path);
    setWindowTitle(QStringLiteral("%1 - %2 - Brivano Dashboard").arg(QFileInfo(path).fileName(), ProfileLabel));
    SetCursor(0);
    ShowIdle();
    sldCursor->setFocus();
    if (const auto &damage = Drive->Summary().Damage)
        Gui::ShowError(this, QStringLiteral("%1 is damaged; the drive is shown up to %2")
                                 .arg(QFileInfo(path).fileName(), Gui::MessageText(damage->Text())));
    else if (Drive->Rows().empty())
        Gui::ShowPlain(this, QStringLiteral("%1 holds no reply with this profile's values or codes")
                                 .arg(QFileInfo(path).fileName()));
    return true;
}

// Without a drive this does nothing, so callers need not check first. The plots hold a pointer to
// the drive's series, so they are detached before the drive is freed.
void TDashWindow::LeaveDrive()
{
    if (!Drive)
        return;
    Plots->SetSource(nullptr, TPlotArea::TMode::Live);
    Desk->DriveLeft();
    Plots->SetCursor(std::nullopt);
    Drive.reset();
    DrivePath.clear();
    CursorRow.reset();
    timeLine->hide();
    if (Named)
        setWindowTitle(QStringLiteral("%1 - Brivano Dashboard").arg(ProfileLabel));
}

// The one place where the cursor moves: board, slider, plots, desk and label all follow from here.
// A row past the end is taken as the last one, and a drive without rows leaves CursorRow unset.
void TDashWindow::SetCursor(std::size_t row)
{
    if (!Drive || Drive->Rows().empty())
        return;
    row = std::min(row, Drive->Rows().size() - 1);
    // CursorRow still names the row the board stands at, and Advance needs both ends of the move,
    // so it is updated only afterwards.
    Drive->Advance(CursorBoard, CursorRow, row);
    CursorRow = row;
    // When the slider itself made the move it already has this value. Otherwise it is set with its
    // signals held back, so that it does not report a second move.
    if (sldCursor->value() != static_cast<int>(row)) {
        const QSignalBlocker quiet(sldCursor);
        sldCursor->setValue(static_cast<int>(row));
    }
    const TDecodedRow &at = Drive->Rows()[row];
    Plots->SetCursor(at.At);
    Desk->CursorMoved(row);
    // A timed drive shows the cursor's time against the end time; an untimed one shows the
    // exchange against the number of log entries.
    if (Drive->Timed())
        lblCursor->setText(QStringLiteral("reply %1 of %2 (%3 of %4)")
                               .arg(row + 1)
                               .arg(Drive->Rows().size())
                               .arg(Plots->Where(at.At), Plots->Where(Drive->End())));
    else
        lblCursor->setText(QStringLiteral("reply %1 of %2 (%3 of %4)")
                               .arg(row + 1)
                               .arg(Drive->Rows().size())
                               .arg(Plots->Where(at.At))
                               .arg(Drive->Summary().Entries));
    Dirty = true;
    RefreshViews();
}

bool TDashWindow::GoToTime(const QString &text)
{
    if (!Drive || Drive->Rows().empty())
        return false;
    std::optional<double> at;
    if (Drive->Timed()) {
        at = ParseClock(Gui::ToStd(text));
    } else {
        // Without times the position is an exchange counted from 0, so typing 12 looks for 11.
        // Zero, negative numbers and text that is no number leave the position unset and lead to
        // the message below.
        bool number = false;
        const qlonglong exchange = text.trimmed().toLongLong(&number);
        if (number && exchange >= 1)
            at = static_cast<double>(exchange - 1);   // exchanges count from 1 on screen
    }
    if (!at) {
        Gui::ShowError(this, Drive->Timed()
                                 ? QStringLiteral("\"%1\" is not a time of the drive: give m:ss, h:mm:ss or seconds, "
                                                  "such as 2:37").arg(text)
                                 : QStringLiteral("\"%1\" is not an exchange: give its number, from 1").arg(text));
        return false;
    }
    // RowAt's result is used without a check, which relies on drives without rows having been
    // turned away at the top.
    SetCursor(*Drive->RowAt(*at));
    return true;
}

// An open drive goes before a session, and its board is the one at the cursor, not at the end of
// the log. Null means there is nothing to show, so callers must test for it.
const TBoard *TDashWindow::Shown() const
{
    if (Drive)
        return &CursorBoard;
    return Session ? &Session->Board() : nullptr;
}

// Play back: the arrow keys step reply by reply wherever the focus is
// (the window's event filter hands them here from any of its widgets).
bool TDashWindow::StepCursor(int key)
{
    // Steps in rows: a reply, a hundred, and (far enough) the ends.
    static const std::pair<int, long long> Steps[] = {{Qt::Key_Left, -1},      {Qt::Key_Right, 1},
                                                      {Qt::Key_PageUp, -100},  {Qt::Key_PageDown, 100},
                                                      {Qt::Key_Home, LLONG_MIN}, {Qt::Key_End, LLONG_MAX}};
    // CursorRow is unset for a drive without rows, so the keys then go on to their usual use.
    if (Drive && CursorRow)
        for (const auto &[k, step] : Steps)
            if (key == k) {
                const auto last = static_cast<long long>(Drive->Rows().size()) - 1;
                const auto at = static_cast<long long>(*CursorRow);
                // Home and End are resolved before any adding, since adding LLONG_MAX to a row
                // would overflow. Other steps may overshoot and are clamped: PageUp from row 40
                // gives -60 and lands on row 0.
                const long long to = step == LLONG_MIN ? 0 : step == LLONG_MAX ? last : at + step;
                SetCursor(static_cast<std::size_t>(std::clamp(to, 0LL, last)));
                return true;
            }
    return false;
}

void TDashWindow::keyPressEvent(QKeyEvent *event)
{
    if (StepCursor(event->key()))
        return;
    QMainWindow::keyPressEvent(event);
}
