// The window: the status line and the table of trouble codes.

#include "DashWindow.h"
#include "DashWindowParts.h"

#include "Gui.h"
#include "Plot.h"

#include <QFileInfo>
#include <QLabel>
#include <QTableWidget>

#include <algorithm>

using namespace DashParts;

namespace {

// Exchanges per second over this many milliseconds.
constexpr qint64 RateWindowMs = 3000;

} // namespace

// Fills the status bar in one of two ways. A drive being played back shows its log's totals and
// returns early; otherwise the labels come from the runner's counters. ShowIdle calls this from
// the constructor, so it has to work before any run has started.
void TDashWindow::ShowStatus()
{
    if (Drive) {
        const TLogSummary &sum = Drive->Summary();
        lblRate->setText(QStringLiteral("%1: %2 replies of %3 exchanges")
                             .arg(QFileInfo(DrivePath).fileName())
                             .arg(Drive->Rows().size())
                             .arg(sum.Entries));
        lblErrors->setText(sum.Failed == 0 ? QStringLiteral("No failed exchanges")
                                           : QStringLiteral("Failed exchanges: %1").arg(sum.Failed));
        // A drive has no port or running clock, so both labels are emptied; otherwise they would
        // keep the text of an earlier run.
        lblPort->clear();
        lblElapsed->clear();
        lblRecording->setText(sum.Damage ? QStringLiteral("Damaged at %1").arg(Gui::MessageText(sum.Damage->Text()))
                                         : QStringLiteral("Played back"));
        return;
    }
    // Until the port opens the clock and the rate are the last run's.
    const bool running = Running() && LiveOpened;
    // An Elapsed that was never started has no usable reading, so 0 stands in for it.
    const qint64 now = Elapsed.isValid() ? Elapsed.elapsed() : 0;
    const int exchanges = Run->Exchanges();
    if (running) {
        // Each call during a run adds a sample, then old ones leave from the front. With samples
        // at 0, 1000 and 3100 ms, the first is 3100 ms old and goes. Two are kept however old they
        // are, since a rate needs two.
        RateSamples.emplace_back(now, exchanges);
        while (RateSamples.size() > 2 && now - RateSamples.front().first > RateWindowMs)
            RateSamples.pop_front();
    }
    double rate = 0;
    // Two calls can fall in the same millisecond, so the times are compared before dividing. From
    // (1000, 40) to (3100, 82) the rate is 1000 * 42 / 2100 = 20.0 exchanges a second.
    if (running && RateSamples.size() >= 2 && RateSamples.back().first > RateSamples.front().first)
        rate = 1000.0 * (RateSamples.back().second - RateSamples.front().second) /
               static_cast<double>(RateSamples.back().first - RateSamples.front().first);
    // After a run the rate stays 0, so the label reads 0.0 exchanges/s as long as the runner's
    // count is above zero.
    lblRate->setText(running || exchanges > 0 ? QStringLiteral("%1 exchanges/s").arg(rate, 0, 'f', 1)
                                              : QStringLiteral("Not connected"));
    const int errors = Run->Failures();
    QString errorText = errors == 0 ? QStringLiteral("No errors") : QStringLiteral("Errors: %1").arg(errors);
    if (errors > 0 && !LastError.empty())
        errorText += QStringLiteral(" (last: %1)").arg(Gui::MessageText(LastError));
    lblErrors->setText(errorText);
    lblPort->setText(QStringLiteral("Port %1").arg(Gui::FromStd(Port.Port)));
    // The clock moves during a run and then stands at RunMs.
    lblElapsed->setText(Elapsed.isValid() ? Clock(running ? now : RunMs) : QString());
    if (Recorded && Run->Recording())
        lblRecording->setText(QStringLiteral("Recording %1").arg(QFileInfo(FromLocal(Recorded->Trace)).fileName()));
    else if (RecordNext)
        lblRecording->setText(QStringLiteral("Records %1 on Connect").arg(QFileInfo(FromLocal(RecordNext->Trace)).fileName()));
    else
        lblRecording->setText(QStringLiteral("Not recording"));
}

// The codes set now, then those seen set before and cleared since, greyed.
void TDashWindow::ShowCodes(const TBoard &board)
{
    if (!Troubles)
        return;
    const auto &states = board.Codes().States();
    const bool anySet = std::any_of(states.begin(), states.end(), [](const auto &s) { return s.Set; });
    // Not having read the codes comes before finding none set, so an empty table is not taken for
    // a good result too early.
    const QString said = !board.CodesRead() ? QStringLiteral("Not read yet: no reply with the codes has come.")
                         : anySet           ? QString()
                                            : QStringLiteral("None set.");
    if (lblCodes->text() != said)
        lblCodes->setText(said);
    lblCodes->setVisible(!said.isEmpty());
    std::vector<std::size_t> order;
    // Two passes, set codes first, keep the definitions' order within each group. If 0 and 3 are
    // set, 1 is cleared and 2 was never seen, the order is 0, 3, 1.
    for (bool set : {true, false})
        for (std::size_t i = 0; i < states.size(); ++i)
            if (states[i].FirstSeen && states[i].Set == set)
                order.push_back(i);
    tblCodes->setRowCount(static_cast<int>(order.size()));
    const QColor cleared = palette().color(QPalette::Disabled, QPalette::Text);
    for (std::size_t r = 0; r < order.size(); ++r) {
        // One index serves both lists, so the board's states must stand in the same order as the
        // definitions.
        const TCodeDef &def = Troubles->Defs()[order[r]];
        const auto &state = states[order[r]];
        const QString seen = Plots->Where(*state.FirstSeen) + (state.Set ? QString() : QStringLiteral(", cleared"));
        const QString cells[] = {Gui::FromStd(def.Name()), Gui::FromStd(def.Text), seen};
        for (int c = 0; c < 3; ++c) {
            QTableWidgetItem *item = tblCodes->item(static_cast<int>(r), c);
            // A new row has no items yet. Each is made once, owned by the table, and reused by
            // later refreshes.
            if (!item) {
                item = new QTableWidgetItem;
                tblCodes->setItem(static_cast<int>(r), c, item);
            }
            if (item->text() != cells[c])
                item->setText(cells[c]);
            // The colour is set every time, because a row can pass to another code when the order
            // changes.
            item->setForeground(state.Set ? palette().color(QPalette::Text) : cleared);
        }
    }
}
