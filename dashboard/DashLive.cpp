// The window: a live run, from Connect to its end, and the link's health.

#include "DashWindow.h"
#include "DashWindowParts.h"
#include "DeskViews.h"

#include "Definition.h"
#include "Gui.h"
#include "Plot.h"
#include "Tiles.h"

#include <QLabel>
#include <QPushButton>
#include <QVariant>

using namespace DashParts;

namespace {

// The macro every stream profile has: the endless data stream.
constexpr const char *StreamMacro = "Data_Stream";

} // namespace

// Everything that can fail, such as loading the setup or compiling the value and code lines, comes
// before Run->Begin inside the guard. A bad profile therefore ends with a message and false, with
// no run started and the screen unchanged. An empty macro stands for StreamMacro.
bool TDashWindow::Connect(const std::string &macro)
{
    if (Running())
        return false;
    if (ProfilePath.empty()) {
        Gui::ShowError(this, QStringLiteral("Choose a profile to connect with"));
        return false;
    }
    return Gui::Guard(this, [this, &macro] {
        TLiveRun::TStart start;
        start.Setup = Settings.Load(ProfilePath);
        start.Setup.Port = Port.Port;
        start.Macro = macro.empty() ? StreamMacro : macro;
        start.Values.Compile(ValueLines);
        start.Codes.Compile(CodeLines);
        start.Lengths = ReadReplyLengths(LoadProfileFile(ProfilePath).Ini());
        start.Record = RecordNext;
        start.Api = Api;
        start.Clock = RunClock;
        // What is on screen (a session, a drive) stays until the port opens.
        Opening = std::make_unique<TSession>(Named->Size(), Troubles.get());
        LiveOpened = false;
        Run->Begin(std::move(start));
        // The files went into the start record as a copy, so RecordNext still holds them here.
        // Clearing it only after Begin means a Connect that failed earlier keeps the request,
        // while the run after this one does not record again.
        Recorded = RecordNext;
        RecordNext.reset();
        LastError.clear();
        RateSamples.clear();
        Dirty = true;
        ShowIdle();
        RefreshViews();
    });
}

void TDashWindow::Stop() { Run->Stop(); }

void TDashWindow::Arrive()
{
    // One batch can hold both the opening and the first rows, so the session is swapped in before
    // any row is added; otherwise those rows would land in the old session.
    TLiveRun::TBatch batch = Run->Take();
    if (batch.Opened && Opening) {
        LeaveDrive();
        Session = std::move(Opening);
        Plots->SetSource(&Session->Series(), TPlotArea::TMode::Live);
        Desk->LiveStarted();
        LiveOpened = true;
        Elapsed.start();
        RateSamples.clear();
    }
    if (Session)
        for (const TDecodedRow &row : batch.Rows)
            Session->Add(row);
    Desk->LiveRows(batch.Rows);
    // Only the newest error of the batch is kept. A batch without errors leaves the earlier one
    // standing.
    if (!batch.Errors.empty())
        LastError = batch.Errors.back();
    Dirty = true;
}

void TDashWindow::Ended(bool opened, const QString &message)
{
    // The wait comes first so that the last Arrive collects whatever the run left behind. That
    // batch may even be the one that reports the opening, which is why LiveOpened is tested only
    // afterwards.
    Run->wait();
    Arrive();
    if (LiveOpened)
        RunMs = Elapsed.elapsed();
    Opening.reset();
    RefreshViews();
    Recorded.reset();
    if (btnRecord->isChecked()) {
        // Signals are held back so that only the look of the button changes and nothing connected
        // to it runs.
        const QSignalBlocker quiet(btnRecord);
        btnRecord->setChecked(false);
    }
    ShowIdle();
    if (!message.isEmpty())
        Gui::ShowError(this, opened ? message : Gui::MessageText(Local(PortWords(message))));
    emit RunEnded();
}

// A tile is live while the run that fills it goes on, its replies pass and
// its own message still comes; else it is greyed.
std::vector<bool> TDashWindow::Greyed() const
{
    // A session must exist before this is called. The same moment is used for the link and for
    // each tile, so they are judged against one clock reading.
    const TBoard &board = Session->Board();
    const double now = Run->Now();
    const bool live = Running() && LiveOpened && Run->LinkState().State(now) == TLinkState::TState::Live;
    std::vector<bool> greyed(board.Tiles().size(), !live);
    if (live)
        for (std::size_t i = 0; i < greyed.size(); ++i)
            greyed[i] = board.Ages().Freshness(i, now) == TFreshness::Stale;
    return greyed;
}

void TDashWindow::ShowLink()
{
    QString text;
    bool lost = false;
    if (Running() && LiveOpened && !Drive) {
        const double now = Run->Now();
        const TLinkState link = Run->LinkState();
        switch (link.State(now)) {
        case TLinkState::TState::Live:
            break;
        case TLinkState::TState::Waiting:
            text = QStringLiteral("Waiting for a reply from the module on port %1").arg(Gui::FromStd(Port.Port));
            break;
        case TLinkState::TState::Lost:
            lost = true;
            text = QStringLiteral("Connection lost: %1").arg(Gui::MessageText(link.Why(now)));
            if (link.PortDown())
                text += QStringLiteral(" (opening port %1 again every %2 s)")
                            .arg(Gui::FromStd(Port.Port))
                            .arg(LiveReconnectMs / 1000.0);
            break;
        }
    }
    // Text and style are touched only when they change. The empty style sheet marks the first
    // call: the "lost" property is then unset and reads as false, so without that test a link that
    // is not lost would never get its first style.
    if (lblLink->text() != text)
        lblLink->setText(text);
    if (lblLink->property("lost").toBool() != lost || lblLink->styleSheet().isEmpty()) {
        lblLink->setProperty("lost", lost);
        lblLink->setStyleSheet(lost ? QStringLiteral("QLabel { background: #b3261e; color: white; font-weight: bold; "
                                                     "padding: 4px; }")
                                    : QStringLiteral("QLabel { background: palette(midlight); padding: 4px; }"));
    }
    lblLink->setVisible(!text.isEmpty());
}
