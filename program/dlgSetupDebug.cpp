// Macro debugger: shows every frame a macro would send, without the port.
#include "dlgSetup.h"
#include "Gui.h"
#include "TrafficPane.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <stdexcept>

namespace {

const QColor Silver(192, 192, 192);

constexpr int LineLimit = 1024;

}   // namespace

void TFSetup::btnDummyTestClick()
{
    if (!CompileMacros())
        return;

    DialogControls(false);
    btnDummyTest->setEnabled(false);
    btnDummySkip->setEnabled(true);
    btnDummyStop->setEnabled(true);

    // However the run ends, the sequencer is let go, the controls are back to
    // idle and the last lines are on screen.
    struct EndOfRun {
        TFSetup *w;
        TFSetup::RunFrame frame;
        ~EndOfRun()
        {
            w->AldlLink->EndMacro();
            w->reDebug->Flush();
            w->txtWaitMsg->hide();
            w->btnDummyTest->setEnabled(true);
            w->btnDummySkip->setEnabled(false);
            w->btnDummyStop->setEnabled(false);
        }
    } endOfRun{this, RunFrame(*this)};

    // The wait as typed, not as read.
    txtWaitMsg->setText(QStringLiteral("Waiting ") + txtWait->text() + QStringLiteral(" ms"));
    txtWaitMsg->show();

    const int32_t chosen = cbDummyMacro->currentIndex();
    reDebug->Clear();
    TAldl &link = *AldlLink;
    link.SelectMacro(chosen);
    StopRequested = false;

    // The run's own frame: a dry run leaves the link's request as it was.
    // Its item and iteration are read as soon as it is built: a live run
    // started within the pass takes the sequencer over.  Widened so that an
    // endless item's count cannot overflow on the way.
    uint8_t frame[AldlBufSize] = {};
    long long item = 0;
    long long iter = 0;
    const auto built = [&](int32_t count) {
        item = static_cast<long long>(link.Macro->CurItem) + 1;
        iter = static_cast<long long>(link.Macro->CurIter) + 1;
        return count;
    };
    int32_t n = built(link.FirstFrame(frame));
    while (!StopRequested && n > 0) {
        ProcessMessages();
        if (n >= AldlBufSize)
            throw std::length_error("Frame too long for its checksum");
        n = TAldl::AddChecksum(frame, n);
        const std::string heading = Format("Item:%-2lld Iter:%-3lld ", item, iter);
        reDebug->AppendLine(QString::fromStdString(heading + link.BytesToText(frame, n)), Silver);
        if (reDebug->LineCount() > LineLimit)
            reDebug->Clear();
        // The pause blocks the window: the pane is put on screen first.
        const int32_t wait = IntOrDefault(txtWait->text().toStdString(), 0);
        if (wait > 0)
            reDebug->Show();
        Pause(wait);
        n = built(link.NextFrame(frame));
    }
}

void TFSetup::btnDummySkipClick() { AldlLink->Macro->SkipRequested = true; }

void TFSetup::btnDummyStopClick() { StopRequested = true; }
