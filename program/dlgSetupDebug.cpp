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
    // idle and the last lines are on screen.  A Stop that was pending when
    // Test was pressed is set again: a live run whose tab was left to come
    // here, within one of its passes, has not seen it yet.
    struct EndOfRun {
        TFSetup *w;
        bool StopWasPending;
        ~EndOfRun()
        {
            if (StopWasPending)
                w->StopRequested = true;
            w->AldlLink->EndMacro();
            w->reDebug->Flush();
            w->txtWaitMsg->hide();
            w->DialogControls(true);
            w->btnDummyTest->setEnabled(true);
            w->btnDummySkip->setEnabled(false);
            w->btnDummyStop->setEnabled(false);
        }
    } endOfRun{this, StopRequested};

    // The wait as typed, not as read.
    txtWaitMsg->setText(QStringLiteral("Waiting ") + txtWait->text() + QStringLiteral(" ms"));
    txtWaitMsg->show();

    const int32_t chosen = cbDummyMacro->currentIndex();
    reDebug->Clear();
    TAldl &link = *AldlLink;
    link.SelectMacro(chosen);
    StopRequested = false;

    // The run's own frame: a dry run leaves the link's request as it was.
    uint8_t frame[AldlBufSize] = {};
    int32_t n = link.FirstFrame(frame);
    while (!StopRequested && n > 0) {
        ProcessMessages();
        if (n >= AldlBufSize)
            throw std::length_error("Frame too long for its checksum");
        n = TAldl::AddChecksum(frame, n);
        // Read now: the item and iteration of the frame in the buffer.  Widened
        // so that an endless item's count cannot overflow on the way.
        const std::string heading = Format("Item:%-2lld Iter:%-3lld ", static_cast<long long>(link.Macro->CurItem) + 1,
                                           static_cast<long long>(link.Macro->CurIter) + 1);
        reDebug->AppendLine(QString::fromStdString(heading + link.BytesToText(frame, n)), Silver);
        if (reDebug->LineCount() > LineLimit)
            reDebug->Clear();
        Pause(IntOrDefault(txtWait->text().toStdString(), 0));
        n = link.NextFrame(frame);
    }
}

void TFSetup::btnDummySkipClick() { AldlLink->Macro->SkipRequested = true; }

void TFSetup::btnDummyStopClick() { StopRequested = true; }
